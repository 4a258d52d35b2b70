// Number texts and conversions.
//
// number_text works on the exact decimal expansion of the float, so the
// rounding to seven digits is a rounding of the true value, never of an
// already rounded one. lenient cleans its input into a plain decimal (or
// hexadecimal) text and lets strtod do the one correctly rounded conversion.
#include "kit/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kit/failure.h"

namespace kit {
namespace {

// Enough digits for the exact decimal value of every float: the longest, the
// smallest normal and subnormal values, have a little over 110 significant digits.
constexpr int kExactDigits = 150;

struct Decimal {
  std::string digits;  // significant digits, no trailing zeros, never empty
  int exponent;        // the value is d1.d2d3... x 10^exponent
};

// The value rounded to seven significant digits, half up on the eighth.
Decimal seven_digits(float magnitude) {
  char text[kExactDigits + 16];
  std::snprintf(text, sizeof text, "%.*e", kExactDigits, static_cast<double>(magnitude));
  // text is "d.ddd...e+XX"
  std::string digits;
  digits.push_back(text[0]);
  const char* p = text + 2;
  while (*p != 'e') digits.push_back(*p++);
  int exponent = std::atoi(p + 1);

  bool up = digits[7] >= '5';
  digits.resize(7);
  if (up) {
    int i = 6;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

bool blank_inside(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool blank_leading(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the text from `pos`, skipping the blanks that may stand inside a number.
class Reader {
 public:
  Reader(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}
  // The next significant character, or 0 at the end.
  char peek() {
    while (pos_ < text_.size() && blank_inside(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void take() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_;
};

// strtod of a cleaned-up text; failure 6 when beyond the double range.
double convert(const std::string& clean) {
  errno = 0;
  double value = std::strtod(clean.c_str(), nullptr);
  if (std::isinf(value)) throw Failure{kOverflow};
  return value == 0 ? 0.0 : value;
}

// &H hex and &O / & octal digits, converted exactly (through a hex text).
double radix_number(Reader& in, int bits) {
  std::string hex = "0x0";
  if (bits == 4) {
    for (char c = in.peek(); hex_value(c) >= 0; c = in.peek()) {
      hex.push_back(c);
      in.take();
    }
    return convert(hex);
  }
  // Octal: collect the bits and regroup them by four.
  std::string bits_text;
  for (char c = in.peek(); c >= '0' && c <= '7'; c = in.peek()) {
    int d = c - '0';
    bits_text.push_back(static_cast<char>('0' + ((d >> 2) & 1)));
    bits_text.push_back(static_cast<char>('0' + ((d >> 1) & 1)));
    bits_text.push_back(static_cast<char>('0' + (d & 1)));
    in.take();
  }
  while (bits_text.size() % 4 != 0) bits_text.insert(bits_text.begin(), '0');
  for (std::size_t i = 0; i < bits_text.size(); i += 4) {
    int nibble = (bits_text[i] - '0') * 8 + (bits_text[i + 1] - '0') * 4 +
                 (bits_text[i + 2] - '0') * 2 + (bits_text[i + 3] - '0');
    hex.push_back("0123456789abcdef"[nibble]);
  }
  return convert(hex);
}

}  // namespace

std::string number_text(float value) {
  std::string text = std::signbit(value) && value != 0 ? "-" : " ";
  if (value == 0) return text + "0";
  if (std::isnan(value)) return text + "NaN";
  if (std::isinf(value)) return text + "Inf";

  Decimal d = seven_digits(std::fabs(value));
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent - (n - 1);  // value = digits x 10^e
  if (std::abs(e) <= 7 && n + e <= 7) {
    if (e >= 0) return text + d.digits + std::string(e, '0');
    const int before_point = n + e;
    if (before_point > 0)
      return text + d.digits.substr(0, before_point) + "." + d.digits.substr(before_point);
    return text + "." + std::string(-before_point, '0') + d.digits;
  }
  text += d.digits[0];
  if (n > 1) text += "." + d.digits.substr(1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", d.exponent < 0 ? '-' : '+',
                std::abs(d.exponent));
  return text + exponent;
}

std::string print_form(float value) { return number_text(value) + " "; }

std::string trimmed_number_text(float value) {
  std::string text = number_text(value);
  return text.substr(text.find_first_not_of(' '));
}

double lenient(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && blank_leading(text[start])) ++start;
  // A carriage return is ignored only inside a number; before it, it ends the text.
  if (start < text.size() && text[start] == '\r') return 0.0;
  Reader in(text, start);

  if (in.peek() == '&') {
    in.take();
    char c = in.peek();
    if (c == 'H' || c == 'h') {
      in.take();
      return radix_number(in, 4);
    }
    if (c == 'O' || c == 'o') in.take();
    return radix_number(in, 3);
  }

  std::string clean;
  char c = in.peek();
  if (c == '+' || c == '-') {
    clean.push_back(c);
    in.take();
  }
  bool any_digit = false, point = false;
  for (c = in.peek();; c = in.peek()) {
    if (c >= '0' && c <= '9') {
      any_digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    clean.push_back(c);
    in.take();
  }
  if (!any_digit) return 0.0;

  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    in.take();
    std::string exponent = "e";
    c = in.peek();
    if (c == '+' || c == '-') {
      exponent.push_back(c);
      in.take();
    }
    bool exponent_digit = false;
    for (c = in.peek(); c >= '0' && c <= '9'; c = in.peek()) {
      exponent.push_back(c);
      exponent_digit = true;
      in.take();
    }
    if (exponent_digit) clean += exponent;
  }
  return convert(clean);
}

float to_single(double value) {
  // The halfway point between the largest float and 2^128: from there on the
  // rounding to nearest (ties to even) gives infinity.
  constexpr double kBeyondSingle = 0x1.ffffffp127;
  if (std::isnan(value) || std::fabs(value) >= kBeyondSingle) throw Failure{kOverflow};
  return static_cast<float>(value);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace kit
