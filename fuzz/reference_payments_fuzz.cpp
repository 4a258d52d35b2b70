// The reader of the reference payment file over any bytes: fed whole and fed
// in small pieces (their size from the input's length) it hands the same
// payments and gives the same refusal, a refusal names its record, every
// payment is sound and the lines of the ledger it goes into are text
// (fuzz/payment_rules.h), and a file it takes agrees with its own records 9: the payments less the
// corrections it handed are what the records 9 say, recounted here from the
// lines themselves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/payment_rules.h"
#include "laskuri/reference_payments.h"

namespace {

using fuzz::require;

struct Reading {
  std::string payments;
  std::optional<std::string> refusal;
  laskuri::Cents net = 0;  // the payments less the corrections
};

class Summing final : public laskuri::PaymentSink {
 public:
  const char* take(const laskuri::Payment& p) override {
    net += p.takes_off ? -p.amount : p.amount;
    return checked.take(p);
  }
  fuzz::CheckedPayments checked;
  laskuri::Cents net = 0;
};

Reading read(std::string_view bytes, std::size_t piece) {
  Summing sink;
  laskuri::ReferencePaymentReader reader(sink);
  Reading r;
  try {
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.feed(bytes.substr(at, piece));
    reader.finish();
    fuzz::check_lines(sink.checked.ledger);
  } catch (const laskuri::Refusal& refusal) {
    r.refusal = refusal.what();
  }
  r.payments = sink.checked.got;
  r.net = sink.net;
  return r;
}

// The payments less the corrections that the records 9 of a taken file
// say: each record's 8-18 less its 25-35.
laskuri::Cents record_nines(std::string_view bytes) {
  laskuri::Cents net = 0;
  // A character 26 at the start of a line ends the data.
  while (!bytes.empty() && bytes.front() != '\x1a') {
    const std::size_t eol = bytes.find('\n');
    std::string_view line = bytes.substr(0, eol);
    bytes = eol == std::string_view::npos ? std::string_view{} : bytes.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() != laskuri::kRecordLength || line[0] != '9') continue;
    const auto number = [&](std::size_t from, std::size_t to) {
      laskuri::Cents n = 0;
      for (std::size_t i = from - 1; i < to; ++i) n = n * 10 + (line[i] - '0');
      return n;
    };
    net += number(8, 18) - number(25, 35);
  }
  return net;
}

void check_refusal(const std::string& why) {
  if (why.rfind("record ", 0) == 0) return fuzz::check_refusal(why, "record ");
  require(why.rfind("the file ends inside the batch that record ", 0) == 0 || why == "no records: the file is empty",
          "a refusal at the end names the batch's record", why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::text_of(data, size);
  const Reading whole = read(bytes, bytes.size() + 1);
  const Reading pieces = read(bytes, 1 + size % 7);
  require(whole.payments == pieces.payments && whole.refusal == pieces.refusal,
          "the pieces the file comes in change nothing", bytes.substr(0, 200));
  if (whole.refusal) {
    check_refusal(*whole.refusal);
  } else {
    require(whole.net == record_nines(bytes), "a file taken agrees with its records 9", bytes.substr(0, 200));
  }
  return 0;
}
