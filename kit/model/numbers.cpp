// Number texts and conversions, in exact integer arithmetic and
// std::from_chars, so no C locale setting reaches them.
//
// number_text rounds the exact value of the float: its first eight
// significant digits are floor(v x 10^k) for the k that puts them before the
// point, computed exactly (in 128 bits, or in a wider integer for the
// smallest magnitudes), and the eighth decides the rounding. lenient builds
// a plain text of the scanned number and lets from_chars do the one
// correctly rounded conversion.
#include "kit/model/numbers.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "kit/model/failure.h"

namespace kit {
namespace {

using u128 = unsigned __int128;

constexpr int kFastPowers = 32;  // 10^31 x a 24-bit mantissa stays below 2^128
constexpr auto kPow10 = [] {
  std::array<u128, kFastPowers> p{};
  p[0] = 1;
  for (int i = 1; i < kFastPowers; ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// floor(m x 2^e x 10^k) for a k >= 0 too large for 128 bits (the smallest
// magnitudes): m x 10^k in 32-bit limbs, then shifted right by -e. The
// result is known to be below 2 x 10^8.
std::uint64_t scaled_wide(std::uint32_t m, int e, int k) {
  // m < 2^24 and k <= 52 (2^-149 is 1.4E-45): m x 10^k < 2^197.
  std::array<std::uint32_t, 8> limbs{};
  limbs[0] = m;
  std::size_t used = 1;
  // Multiplied by 10^9 at a time: limb x 10^9 + carry stays below 2^64.
  for (int left = k; left > 0; left -= 9) {
    const auto factor = static_cast<std::uint64_t>(kPow10[left < 9 ? left : 9]);
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < used; ++j) {
      const std::uint64_t t = std::uint64_t{limbs[j]} * factor + carry;
      limbs[j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) {
      assert(used < limbs.size());
      limbs[used++] = static_cast<std::uint32_t>(carry);
    }
  }
  const int shift = -e;
  const std::size_t word = static_cast<std::size_t>(shift / 32);
  const auto limb = [&](std::size_t i) { return i < limbs.size() ? std::uint64_t{limbs[i]} : 0; };
  return ((limb(word + 1) << 32) | limb(word)) >> (shift % 32);
}

// floor(m x 2^e x 10^k), where the result is known to lie in [10^7, 2 x 10^8).
std::uint64_t scaled(std::uint32_t m, int e, int k) {
  if (k < 0) {
    // Above 10^8 the float is a whole number, m x 2^e with e > 0.
    assert(e >= 0 && -k < kFastPowers);
    const u128 whole = u128{m} << e;
    if (whole >> 64 == 0)
      return static_cast<std::uint64_t>(whole) / static_cast<std::uint64_t>(kPow10[-k]);
    return static_cast<std::uint64_t>(whole / kPow10[-k]);
  }
  if (e >= 0) return static_cast<std::uint64_t>((u128{m} << e) * kPow10[k]);
  if (k < kFastPowers && e > -128) return static_cast<std::uint64_t>((u128{m} * kPow10[k]) >> -e);
  return scaled_wide(m, e, k);
}

// Seven significant digits of a value: digits x 10^(exponent - 6).
struct Decimal {
  std::uint32_t digits;  // 1,000,000 to 9,999,999
  int exponent;          // the power of ten of the first digit
};

// A positive finite float rounded to seven significant digits, half up on
// the eighth digit of its exact value.
Decimal seven_digits(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const int biased = static_cast<int>(bits >> 23);
  std::uint32_t m = bits & 0x7fffff;
  int e = -149;  // subnormal
  if (biased != 0) {
    m |= 1u << 23;
    e = biased - 150;
  }
  // v lies in [2^b, 2^(b+1)); 10^p <= 2^b for p = floor(b x log10 2), which
  // the multiplier 78913 / 2^18 gives exactly over the float range.
  const int b = e + static_cast<int>(std::bit_width(m)) - 1;
  int p = (b * 78913) >> 18;
  // So floor(v x 10^(7-p)) has eight or nine digits; dropping the ninth is
  // exact, as floor(floor(x) / 10) = floor(x / 10).
  std::uint64_t eight = scaled(m, e, 7 - p);
  if (eight >= 100000000) {
    eight /= 10;
    ++p;
  }
  std::uint32_t seven = static_cast<std::uint32_t>(eight / 10 + (eight % 10 >= 5 ? 1 : 0));
  if (seven == 10000000) {
    seven = 1000000;
    ++p;
  }
  return {seven, p};
}

}  // namespace

std::string number_text(float value) {
  const char sign = std::signbit(value) && value != 0 ? '-' : ' ';
  if (value == 0) return " 0";
  if (std::isnan(value)) return sign + std::string("NaN");
  if (std::isinf(value)) return sign + std::string("Inf");

  const Decimal d = seven_digits(std::fabs(value));
  // The digits without trailing zeros: n of them, value = digits x 10^e.
  std::uint32_t rest = d.digits;
  int n = 7;
  while (rest % 10 == 0) {
    rest /= 10;
    --n;
  }
  char digits[7] = {};
  for (int i = n - 1; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  const int e = d.exponent - (n - 1);

  char text[24];
  char* out = text;
  *out++ = sign;
  const auto put = [&](const char* from, int count) {
    for (int i = 0; i < count; ++i) *out++ = from[i];
  };
  const auto zeros = [&](int count) {
    for (int i = 0; i < count; ++i) *out++ = '0';
  };
  if (std::abs(e) <= 7 && n + e <= 7) {
    const int before_point = n + e;
    if (e >= 0) {
      put(digits, n);
      zeros(e);
    } else if (before_point > 0) {
      put(digits, before_point);
      *out++ = '.';
      put(digits + before_point, n - before_point);
    } else {
      *out++ = '.';
      zeros(-before_point);
      put(digits, n);
    }
  } else {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      put(digits + 1, n - 1);
    }
    *out++ = 'E';
    *out++ = d.exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(d.exponent);  // at most 45
    *out++ = static_cast<char>('0' + magnitude / 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
  }
  return std::string(text, out);
}

std::string print_form(float value) { return number_text(value) + " "; }

std::string trimmed_number_text(float value) {
  std::string text = number_text(value);
  return text.substr(text.find_first_not_of(' '));
}

namespace {

// from_chars of a plain text. Out of range is failure 6 where `beyond()`
// says the value lies beyond the double range, else an underflow to 0.
template <class Beyond>
double convert(const std::string& clean, std::chars_format format, Beyond beyond) {
  double value = 0;
  const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value, format);
  assert(result.ec != std::errc::invalid_argument && result.ptr == clean.data() + clean.size());
  if (result.ec == std::errc::result_out_of_range) {
    if (beyond()) throw Failure{kOverflow};
    return 0.0;
  }
  return value == 0 ? 0.0 : value;  // no -0
}

// Whether a decimal number's value is at least 1: its first significant
// digit stands before the point once the exponent is applied.
bool at_least_one(const NumberScan& scan) {
  long long order = 0;  // the value lies in [10^(order-1), 10^order)
  bool significant = false, after_point = false;
  for (char c : scan.digits) {
    if (blank_inside_number(c)) continue;
    if (c == '.') {
      after_point = true;
    } else if (significant || c != '0') {
      significant = true;
      if (!after_point) ++order;
    } else if (after_point) {
      --order;
    }
  }
  constexpr long long kSaturated = 1'000'000'000'000'000;  // beyond any text's length
  long long exponent = 0;
  for (char c : scan.exponent)
    if (!blank_inside_number(c) && exponent < kSaturated) exponent = exponent * 10 + (c - '0');
  return order + (scan.exponent_negative ? -exponent : exponent) > 0;
}

// The octal digits regrouped as hexadecimal ones, from the right.
std::string hex_of_octal(const NumberScan& scan) {
  std::string octal;
  scan.append_digits(octal);
  std::string hex((octal.size() * 3 + 3) / 4, '0');
  std::size_t at = hex.size();
  unsigned bits = 0, count = 0;
  for (std::size_t i = octal.size(); i-- > 0;) {
    bits |= static_cast<unsigned>(octal[i] - '0') << count;
    for (count += 3; count >= 4; count -= 4, bits >>= 4) hex[--at] = "0123456789abcdef"[bits & 15];
  }
  if (count > 0) hex[--at] = "0123456789abcdef"[bits];
  return hex;
}

}  // namespace

double lenient(const NumberScan& scan) {
  std::string clean;
  switch (scan.kind) {
    case NumberKind::kNone:
      return 0.0;
    case NumberKind::kHex:
      scan.append_digits(clean);
      return convert(clean, std::chars_format::hex, [] { return true; });
    case NumberKind::kOctal:
      return convert(hex_of_octal(scan), std::chars_format::hex, [] { return true; });
    case NumberKind::kDecimal:
      break;
  }
  if (scan.negative) clean.push_back('-');
  scan.append_digits(clean);
  if (!scan.exponent.empty()) {
    clean.push_back('e');
    if (scan.exponent_negative) clean.push_back('-');
    scan.append_exponent(clean);
  }
  // A whole number never underflows; a decimal one is beyond the range
  // where it is at least 1.
  return convert(clean, std::chars_format::general, [&] { return at_least_one(scan); });
}

double lenient(std::string_view text) { return lenient(scan_number(text)); }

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
