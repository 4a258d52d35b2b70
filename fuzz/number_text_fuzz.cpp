// The number text of every finite single-precision value.
//
// Four bytes are read as a float. Its text must have the sign position, the
// plain or the exponent form with at most seven significant digits, hold
// the value rounded to seven digits, and read back through the lenient
// conversion and the rounding to single precision to a float within that
// rounding of the original.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "kit/numbers.h"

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
