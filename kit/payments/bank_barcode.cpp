/*
 * Turns a payee's IBAN and a printed reference into the digit text of a bank barcode. Blanks are
 * dropped first, so lengths and positions count only the remaining characters. The 16 digits from
 * finnish_account serve as the account of bank_barcode_digits, which relies on that length and
 * picks the version from the reference alone.
 */
#include "kit/payments/bank_barcode.h"

#include <algorithm>

#include "kit/payments/reference.h"

namespace kit {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text without its blanks.
std::string compact(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s.push_back(c);
  return s;
}

// ISO 7064 mod 97-10 over a text of digits and capital letters (A = 10 ...
// Z = 35), as IBANs and RF references are checked: the remainder.
int mod97(std::string_view text) {
  // The remainder stays below 97 after each step, so even 96 * 100 + 35 fits an int, however long
  // the text.
  int r = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      r = (r * 10 + (c - '0')) % 97;
    } else {
      const int v = c - 'A' + 10;
      r = (r * 100 + v) % 97;
    }
  }
  return r;
}

// Needs digits.size() <= width, or the unsigned subtraction wraps; the callers' length checks
// ensure it.
std::string zero_padded(std::string_view digits, std::size_t width) {
  return std::string(width - digits.size(), '0') + std::string(digits);
}

}  // namespace

bool finnish_iban_shape(std::string_view iban) {
  const std::string s = compact(iban);
  return s.size() == 18 && s.compare(0, 2, "FI") == 0 && all_digits(std::string_view(s).substr(2));
}

std::optional<std::string> finnish_account(std::string_view iban) {
  if (!finnish_iban_shape(iban)) return std::nullopt;
  const std::string s = compact(iban);
  // The country and the check digits go to the end.
  if (mod97(s.substr(4) + s.substr(0, 4)) != 1) return std::nullopt;
  return s.substr(2);
}

std::optional<std::string> bank_barcode_digits(std::string_view account, std::string_view reference) {
  const std::string r = compact(reference);
  const std::string head = "4" + std::string(account) + "00000000";
  if (all_digits(r)) {
    if (r.size() < 4 || r.size() > 20) return std::nullopt;
    if (check_digit_of(std::string_view(r).substr(0, r.size() - 1)) != r.back()) return std::nullopt;
    return head + "000" + zero_padded(r, 20) + "000000";
  }
  // At least 5 characters leave a body of one, at most 25 a body of 21, the padded width below.
  if (r.size() < 5 || r.size() > 25 || r.compare(0, 2, "RF") != 0) return std::nullopt;
  const std::string check = r.substr(2, 2);
  const std::string body = r.substr(4);
  if (!all_digits(check) || !all_digits(body)) return std::nullopt;
  if (mod97(body + "RF" + check) != 1) return std::nullopt;
  // head.substr(1) drops the leading "4"; 1 + 16 + 8 + 2 + 21 + 6 makes 54 digits.
  return "5" + head.substr(1) + check + zero_padded(body, 21) + "000000";
}

}  // namespace kit
