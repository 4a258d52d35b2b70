// The camt.054 reader over any bytes, through libxml2's streaming reader:
// it takes the document or refuses it with one line that begins with its
// line, never more; every payment it hands is sound and the lines of the
// ledger it goes into are text (fuzz/payment_rules.h);
// read in pieces of another size (from the input's length) a document it
// takes gives the same payments; and a document that asks for an external
// entity is refused without the entity ever being read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/payment_rules.h"
#include "laskuri/camt054.h"

namespace {

using fuzz::require;

class Pieces final : public laskuri::ByteSource {
 public:
  Pieces(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  long read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, piece_, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

struct Reading {
  std::string payments;
  std::optional<std::string> refusal;
};

Reading read(std::string_view bytes, std::size_t piece) {
  fuzz::CheckedPayments sink;
  Pieces source(bytes, piece);
  Reading r;
  try {
    laskuri::read_camt054(source, sink);
    fuzz::check_lines(sink.ledger);
  } catch (const laskuri::Refusal& refusal) {
    r.refusal = refusal.what();
  }
  r.payments = sink.got;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::text_of(data, size);
  const Reading whole = read(bytes, 1 << 16);
  // The reader never fetches: what a SYSTEM entity names (the seed's
  // file:///etc/passwd) is no part of what it hands or says.
  constexpr std::string_view kFetched = "root:x:";
  if (bytes.find(kFetched) == std::string_view::npos)
    require(whole.payments.find(kFetched) == std::string::npos &&
                (!whole.refusal || whole.refusal->find(kFetched) == std::string::npos),
            "no external entity is read", bytes.substr(0, 200));
  if (whole.refusal) {
    fuzz::check_refusal(*whole.refusal, "line ");
    return 0;
  }
  const Reading pieces = read(bytes, 1 + size % 61);
  require(!pieces.refusal && pieces.payments == whole.payments, "the pieces the document comes in change nothing",
          bytes.substr(0, 200));
  return 0;
}
