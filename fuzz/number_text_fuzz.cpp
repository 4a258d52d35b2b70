// The number text of every finite single-precision value.
//
// Four bytes are read as a float. Its text must have the sign position, the
// plain or the exponent form with at most seven significant digits, hold
// exactly the seven digits that the float's exact decimal expansion (from
// printf, independent of the integer arithmetic of the number text) rounds
// to, half up on the eighth, in the form those digits call for, and read
// back through the lenient conversion and the rounding to single precision
// to a float within that rounding of the original.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "kit/model/numbers.h"

namespace {

using fuzz::require;

bool digit(char c) { return c >= '0' && c <= '9'; }

// The digits of the mantissa part (before any "E") in order, the point
// left out; checks the shape of the text on the way.
std::string mantissa_digits(const std::string& text) {
  require(text.size() >= 2 && (text[0] == ' ' || text[0] == '-'),
          "the text begins with a sign position", text);
  const std::size_t e = text.find('E');
  const std::string mantissa = text.substr(1, e == std::string::npos ? std::string::npos : e - 1);
  const std::size_t point = mantissa.find('.');
  std::string digits;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (i == point) continue;
    require(digit(mantissa[i]), "only digits and one point before the exponent", text);
    digits.push_back(mantissa[i]);
  }
  require(!digits.empty(), "the text holds a digit", text);
  if (point != std::string::npos) {
    require(point + 1 < mantissa.size() && mantissa.back() != '0',
            "a fraction has no trailing zeros", text);
    require(point == 0 || mantissa[0] != '0', "no 0 before the point", text);
  }
  if (e != std::string::npos) {
    require(point == std::string::npos || point == 1, "the exponent form has one digit before the point",
            text);
    require(mantissa[0] != '0', "the exponent form begins with a significant digit", text);
    require(e + 4 <= text.size() && (text[e + 1] == '+' || text[e + 1] == '-'),
            "the exponent has a sign and at least two digits", text);
    for (std::size_t i = e + 2; i < text.size(); ++i)
      require(digit(text[i]), "the exponent is digits", text);
  } else {
    require(mantissa.size() == 1 || mantissa[0] != '0', "a plain number has no leading zero", text);
  }
  return digits;
}

// Significant digits without trailing zeros and the power of ten of the first.
struct Decimal {
  std::string digits;
  int exponent;
  bool operator==(const Decimal&) const = default;
};

// The float's exact value rounded to seven significant digits, half up on
// the eighth. 150 digits hold every float's expansion to its end, so printf
// rounds nothing here.
Decimal expected_decimal(float magnitude) {
  char text[200];
  std::snprintf(text, sizeof text, "%.150e", static_cast<double>(magnitude));
  std::string digits(1, text[0]);
  digits.append(text + 2, 7);  // text[1] is the point
  int exponent = std::atoi(std::strchr(text, 'e') + 1);
  const bool up = digits[7] >= '5';
  digits.pop_back();
  if (up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      digits = "1000000";
      ++exponent;
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

// The digits and the power of ten that a number text shows.
Decimal shown_decimal(const std::string& text, const std::string& mantissa_digits) {
  const std::size_t e = text.find('E');
  const std::string mantissa = text.substr(1, e == std::string::npos ? std::string::npos : e - 1);
  const std::size_t point = mantissa.find('.');
  const int before_point = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
  const std::size_t first = mantissa_digits.find_first_not_of('0');
  std::string digits = mantissa_digits.substr(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  int exponent = before_point - 1 - static_cast<int>(first);
  if (e != std::string::npos) exponent += std::atoi(text.c_str() + e + 1);
  return {digits, exponent};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[4] = {};
  std::memcpy(bytes, data, size < 4 ? size : 4);
  float value;
  std::memcpy(&value, bytes, sizeof value);
  if (!std::isfinite(value)) return 0;

  const std::string text = kit::number_text(value);
  if (value == 0) {
    require(text == " 0", "zero, also -0, is \" 0\"", text);
    return 0;
  }
  require((text[0] == '-') == (value < 0), "the sign position shows the sign", text);

  const std::string digits = mantissa_digits(text);
  const std::size_t first = digits.find_first_not_of('0');
  require(first != std::string::npos, "a value other than zero has a significant digit", text);
  require(digits.size() - first <= 7, "at most seven significant digits", text);

  const Decimal expected = expected_decimal(std::fabs(value));
  require(shown_decimal(text, digits) == expected,
          "the digits are the exact value's, rounded half up on the eighth", text);
  // n digits d x 10^e are plain where |e| <= 7 and n + e <= 7.
  const int n = static_cast<int>(expected.digits.size());
  const int e = expected.exponent - (n - 1);
  require((text.find('E') == std::string::npos) == (std::abs(e) <= 7 && n + e <= 7),
          "the plain form up to seven places, else the exponent form", text);

  // Read back, in long double for the rounding check: the decimal text is
  // the value rounded to seven digits, so it lies within half a unit of the
  // seventh digit (and the double read may be half a double step off the decimal).
  const double read = kit::lenient(text);
  const long double magnitude = std::fabs(static_cast<long double>(value));
  int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
  if (std::pow(10.0L, exponent) > magnitude) --exponent;
  if (std::pow(10.0L, exponent + 1) <= magnitude) ++exponent;
  const long double half_unit = 0.5L * std::pow(10.0L, exponent - 6);
  const long double read_error = std::fabs(static_cast<long double>(read)) * 0x1p-52L;
  require(std::fabs(static_cast<long double>(read) - value) <= half_unit + read_error,
          "the text is the value rounded to seven significant digits", text);
  if (std::fabs(static_cast<long double>(read) - value) >= half_unit - read_error)
    require(std::fabs(read) > std::fabs(value), "a value halfway between rounds up", text);

  // Rounded to single precision again, it is within that rounding of the
  // value plus half a float step: seven digits alone can already be 5e-7
  // off (1.020161E+10 for 10201605120), and the float nearest the decimal
  // adds up to 2^-24 relative more; below the normal range, half the
  // smallest step.
  const float back = kit::to_single(read);
  const long double error = std::fabs(static_cast<long double>(back) - value);
  const long double bound =
      half_unit + read_error + std::fabs(static_cast<long double>(back)) * 0x1p-24L + 0x1p-150L;
  require(error <= bound, "the text reads back within rounding of the value", text);
  return 0;
}
