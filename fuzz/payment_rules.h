// What both payment readers' fuzz targets hold every payment and every
// refusal to: a payment is an amount of zero or more, a booking date that is
// empty or YYYY-MM-DD, a payer in UTF-8 without control codes; a refusal is
// one line that begins with its place ("record N: " or "line N: ", N from 1).
#pragma once

#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "laskuri/ledger.h"

namespace fuzz {

// True when `text` is UTF-8 (no overlong forms, no surrogates) without C0
// control codes or DEL.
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
    i += n;
  }
  return true;
}

// The payments a reader hands, each checked, as one text each (to compare
// two readings of the same bytes).
class CheckedPayments final : public laskuri::PaymentSink {
 public:
  const char* take(const laskuri::Payment& p) override {
    require(p.amount >= 0, "an amount is zero or more", p.reference);
    const std::string_view d = p.date;
    bool date = d.empty() || (d.size() == 10 && d[4] == '-' && d[7] == '-');
    for (std::size_t i = 0; date && i < d.size(); ++i) date = i == 4 || i == 7 || (d[i] >= '0' && d[i] <= '9');
    require(date, "a booking date is empty or YYYY-MM-DD", d);
    require(clean_utf8(p.payer), "a payer is UTF-8 without control codes", p.payer);
    got += std::string(p.reference) + '|' + laskuri::euros(p.takes_off ? -p.amount : p.amount) + '|' +
           std::string(p.date) + '|' + std::string(p.payer) + '|' + std::string(p.id) + '\n';
    return nullptr;
  }
  std::string got;
};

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
