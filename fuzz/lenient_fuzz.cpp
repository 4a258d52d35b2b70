// The lenient conversion over any typed bytes.
//
// Every input is converted as it stands, upper-cased, and with its inner
// blanks removed; the outcomes must agree. The same bytes also spell a plain
// decimal text (sign, digits, points, exponents) and an &H / &O text, whose
// values come independently from strtod and strtoull.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/check.h"
#include "kit/model/failure.h"
#include "kit/model/numbers.h"

namespace {

using fuzz::require;

// The value, or nothing for failure 6 (the only failure the conversion has).
std::optional<double> convert(std::string_view text) {
  try {
    const double value = kit::lenient(text);
    require(std::isfinite(value), "the conversion gives a finite value", text);
    return value;
  } catch (const kit::Failure& f) {
    require(f.number == 6, "the conversion fails only with failure 6", text);
    return std::nullopt;
  }
}

bool same(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

// True when the text's first character after the leading blanks, tabs and
// line feeds is a carriage return: the conversion reads nothing then, while
// further in a carriage return is ignored like a blank.
bool carriage_return_first(std::string_view text) {
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    return c == '\r';
  }
  return false;
}

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// strtod's reading of a plain decimal text; nothing beyond the double range.
std::optional<double> strtod_value(const std::string& text) {
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

// A decimal text spelt by the bytes: mostly digits, now and then a point,
// an exponent letter (E, e, D or d) or a sign. `for_strtod` is the same
// text with E for D, the only letter strtod does not know.
void decimal_text(std::string_view bytes, std::string& text, std::string& for_strtod) {
  static constexpr char kLetters[] = {'E', 'e', 'D', 'd'};
  for (unsigned char b : bytes) {
    char c;
    if (b < 200) c = static_cast<char>('0' + b % 10);
    else if (b < 215) c = '.';
    else if (b < 235) c = kLetters[b % 4];
    else c = b % 2 ? '-' : '+';
    text.push_back(c);
    for_strtod.push_back(c == 'D' || c == 'd' ? 'E' : c);
  }
}

// "&H" or "&O" or "&" followed by digits of that radix spelt by the bytes;
// strtoull gives their value while it fits in 64 bits.
void check_radix(std::string_view bytes) {
  if (bytes.empty()) return;
  const int kind = static_cast<unsigned char>(bytes[0]) % 4;
  static constexpr const char* kPrefixes[] = {"&H", "&h", "&O", "&"};
  const int radix = kind < 2 ? 16 : 8;
  std::string digits;
  for (unsigned char b : bytes.substr(1)) {
    const int d = b % radix;
    digits.push_back("0123456789abcdef"[d]);
  }
  // "&" alone must be followed by a digit to be octal; the first digit
  // then starts the number.
  if (kind == 3 && digits.empty()) digits = "0";
  const std::string text = kPrefixes[kind] + digits;

  const std::size_t significant = digits.find_first_not_of('0');
  const std::size_t length = significant == std::string::npos ? 0 : digits.size() - significant;
  const std::size_t fits = radix == 16 ? 16 : 21;
  if (length > fits) return;
  const unsigned long long exact = digits.empty() ? 0 : std::strtoull(digits.c_str(), nullptr, radix);
  const std::optional<double> value = convert(text);
  require(value && *value == static_cast<double>(exact),
          "a hexadecimal or octal text gives its value", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);

  const std::optional<double> value = convert(text);
  require(same(value, convert(kit::upper(text))),
          "the letters of a number read the same in either case", text);
  if (!carriage_return_first(text))
    require(same(value, convert(without_blanks(text))),
            "blanks, tabs, line feeds and carriage returns inside a number are ignored", text);

  std::string decimal, for_strtod;
  decimal_text(text, decimal, for_strtod);
  require(same(convert(decimal), strtod_value(for_strtod)),
          "a decimal text gives strtod's value, failure 6 beyond the double range", decimal);

  check_radix(text);
  return 0;
}
