// What both payment readers' fuzz targets hold every payment and every
// refusal to: a payment is an amount of zero or more, dates that are empty
// or days of the calendar, a payer of text alone (UTF-8 without control
// codes or bidirectional overrides); a refusal is one line that begins with
// its place ("record N: " or "line N: ", N from 1). The payments also go into
// a ledger of a small list, so that its matching (the RF forms, the
// references in a message, an id seen twice) meets every payment a reader
// can hand, and the ledger's lines are text of six fields.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "laskuri/bank_text.h"
#include "laskuri/ledger.h"

namespace fuzz {

// True when `text` is UTF-8 (no overlong forms, no surrogates) without
// control codes (C0, DEL, C1) or bidirectional embeddings, overrides and
// isolates.
inline bool clean_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (n == 0 || c > 0xf4 || i + n > text.size()) return false;
    char32_t code = c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      code = code << 6 | (d & 0x3f);
    }
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff))
      return false;
    if ((code >= 0x80 && code < 0xa0) || (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069))
      return false;
    i += n;
  }
  return true;
}

// The list the payments go into: Finnish and RF lines, one in both forms.
inline constexpr std::string_view kFuzzList = "11659\r\n10003\r\nRF5211552\r\n11552\r\nRF18 5390 0754 7034\r\nnot one\r\n";

// The payments a reader hands, each checked, as one text each (to compare
// two readings of the same bytes), and taken by the ledger, whose refusal
// the reader gives at its place.
class CheckedPayments final : public laskuri::PaymentSink {
 public:
  const char* take(const laskuri::Payment& p) override {
    require(p.amount >= 0, "an amount is zero or more", p.reference);
    require(p.date.empty() || laskuri::calendar_date(p.date), "a booking date is empty or a day of the calendar", p.date);
    require(p.other_date.empty() || laskuri::calendar_date(p.other_date),
            "a payment or value date is empty or a day of the calendar", p.other_date);
    require(clean_utf8(p.payer), "a payer is text alone", p.payer);
    require(p.place != 0, "a payment has its place", p.reference);
    got += std::string(p.reference) + '|' + std::string(p.message) + '|' +
           laskuri::euros(p.takes_off ? -p.amount : p.amount) + '|' + std::string(p.date) + '|' +
           std::string(p.other_date) + '|' + std::string(p.payer) + '|' + std::string(p.id) + '\n';
    return ledger.take(p);
  }
  std::string got;
  laskuri::Ledger ledger{std::string(kFuzzList)};
};

// The ledger's lines: each of six fields, tab-separated, LF-ended, text
// alone; its status one of the four.
inline void check_lines(const laskuri::Ledger& ledger) {
  std::string all;
  ledger.write_lines([&](std::string_view b) {
    all.append(b);
    return true;
  });
  require(!all.empty() && all.back() == '\n', "the lines end in a line end", all.substr(0, 200));
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\n', at);
    const std::string_view line = std::string_view(all).substr(at, end - at);
    std::size_t fields = 1;
    for (std::size_t from = 0, tab; (tab = line.find('\t', from)) != std::string_view::npos; from = tab + 1) {
      require(clean_utf8(line.substr(from, tab - from)), "a field of a line is text alone", line);
      ++fields;
    }
    require(fields == 6 && clean_utf8(line.substr(line.rfind('\t') + 1)), "a line is six fields of text", line);
    const std::string_view status = line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1);
    require(status == "paid" || status == "unpaid" || status == "invalid" || status == "unknown",
            "a line's status is paid, unpaid, invalid or unknown", line);
    at = end + 1;
  }
}

// A refusal's text: one line, its place first.
inline void check_refusal(std::string_view why, std::string_view place) {
  require(why.find_first_of("\r\n") == std::string_view::npos, "a refusal is one line", why);
  require(why.substr(0, place.size()) == place, "a refusal begins with its place", why);
  const std::string_view rest = why.substr(place.size());
  const std::size_t digits = rest.find_first_not_of("0123456789");
  require(digits != 0 && digits != std::string_view::npos && rest[0] != '0' && rest.substr(digits, 2) == ": ",
          "the place is a number from 1", why);
  require(clean_utf8(why), "a refusal is UTF-8 without control codes", why);
}

}  // namespace fuzz
