// The number scanner: one pass over the text by index; each part of the
// number is the run of its characters with the blanks among them, kept as
// a view.
#include "kit/model/number_scan.h"

namespace kit {
namespace {

bool decimal_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
bool octal_digit(char c) { return static_cast<unsigned char>(c - '0') < 8; }
bool hex_digit(char c) {
  return decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
// The blanks skipped before a number: those inside one but the carriage return.
bool leading_blank(char c) { return c != '\r' && blank_inside_number(c); }

// The position of the first character from `i` on that is not a blank.
std::size_t past_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && blank_inside_number(text[i])) ++i;
  return i;
}

// Takes, from `i` on, the characters that `accepts` and the blanks among
// them, up to the first other character, where `i` is left. The view from
// the first to the last character taken (empty when none); `spaced` is set
// when blanks stand inside it. `accepts` sees each character once.
template <class Accepts>
std::string_view take_part(std::string_view text, std::size_t& i, Accepts accepts, bool& spaced) {
  const std::size_t n = text.size();
  std::size_t at = past_blanks(text, i);
  const std::size_t first = at;
  std::size_t end = at;
  for (;;) {
    const std::size_t run = at;
    while (at < n && accepts(text[at])) ++at;
    if (at == run) break;
    if (run > end) spaced = true;  // blanks between this run and the one before
    end = at;
    at = past_blanks(text, at);
  }
  i = at;
  return text.substr(first, end - first);
}

// &H hex or &O / & octal digits, from just behind the ampersand.
NumberScan radix_number(std::string_view text, std::size_t i) {
  i = past_blanks(text, i);
  const char c = i < text.size() ? text[i] : '\0';
  NumberKind kind = NumberKind::kHex;
  if (c == 'H' || c == 'h') {
    ++i;
  } else {
    // Any other character after the ampersand, not only O, starts an octal
    // number; one that is not an octal digit then ends it.
    if (c == 'O' || c == 'o') ++i;
    kind = NumberKind::kOctal;
  }
  bool spaced = false;
  const std::string_view digits = kind == NumberKind::kHex
                                      ? take_part(text, i, hex_digit, spaced)
                                      : take_part(text, i, octal_digit, spaced);
  if (digits.empty()) return {};
  return {.kind = kind,
          .negative = false,
          .point = false,
          .exponent_negative = false,
          .spaced = spaced,
          .digits = digits,
          .exponent = {}};
}

}  // namespace

NumberScan scan_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && leading_blank(text[i])) ++i;
  // A carriage return is ignored only inside a number; before it, nothing is read.
  if (i == text.size() || text[i] == '\r') return {};
  if (text[i] == '&') return radix_number(text, i + 1);

  // The parts are gathered in locals and the scan built once at the end.
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  bool any_digit = false, point = false, spaced = false;
  const std::string_view digits = take_part(
      text, i,
      [&](char c) {
        if (decimal_digit(c)) return any_digit = true;
        if (c != '.' || point) return false;
        return point = true;
      },
      spaced);
  if (!any_digit) return {};

  std::string_view exponent;
  bool exponent_negative = false;
  if (i < text.size() && exponent_letter(text[i])) {
    i = past_blanks(text, i + 1);
    const bool minus = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    exponent = take_part(text, i, decimal_digit, spaced);
    exponent_negative = minus && !exponent.empty();
  }
  return {.kind = NumberKind::kDecimal,
          .negative = negative,
          .point = point,
          .exponent_negative = exponent_negative,
          .spaced = spaced,
          .digits = digits,
          .exponent = exponent};
}

void NumberScan::append_spaced(std::string_view part, std::string& out) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (!blank_inside_number(part[i])) continue;
    out.append(part.substr(from, i - from));
    from = i + 1;
  }
  out.append(part.substr(from));
}

}  // namespace kit
