// The reference number rule. The check digit reads the base text's
// characters directly (a single character's lenient value is its digit value
// or 0); the successor and the run count take the number that the lenient
// conversion's scanner finds, step an exact whole number in decimal digits,
// and fall back to single precision for everything else.
#include "kit/payments/reference.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "kit/model/number_scan.h"
#include "kit/model/numbers.h"

namespace kit {
namespace {

// The weights string is "137" eleven times: 33 characters are weighted.
constexpr std::size_t kWeighted = 33;

// The digits of a scanned number that is an exact whole number, without
// leading zeros ("0" for zero, which is never negative), into `digits`.
// False for a number with a point or an exponent (possibly fractional), for
// &H/&O and for no digit at all. An E or D without exponent digits, or an
// ampersand after the digits, only ends the number, so it is exact then.
bool whole_digits(const kit::NumberScan& scan, bool& negative, std::string& digits) {
  if (scan.kind != kit::NumberKind::kDecimal || scan.point || !scan.exponent.empty()) return false;
  digits.clear();
  scan.append_digits(digits);
  negative = scan.negative;
  // Zeros lead only in a typed first base; every later base starts with a
  // significant digit.
  if (scan.digits.front() != '0') return true;
  const std::size_t significant = digits.find_first_not_of('0');
  if (significant == std::string::npos) {
    digits.assign(1, '0');
    negative = false;
  } else {
    digits.erase(0, significant);
  }
  return true;
}

// Subtracts one from a digit string of at least 1 without leading zeros, in
// place; the result has no leading zeros either ("0" for zero).
void decrement(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '0') {
      --*it;
      break;
    }
    *it = '9';
  }
  if (digits.size() > 1 && digits.front() == '0') digits.erase(digits.begin());
}

// -1, 0, 1 as magnitude a is below, equal to, above magnitude b.
int compare_magnitude(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return (c > 0) - (c < 0);
}

std::string add_magnitude(const std::string& a, const std::string& b) {
  std::string sum;
  sum.reserve(std::max(a.size(), b.size()) + 1);
  int carry = 0;
  for (std::size_t k = 0; k < a.size() || k < b.size() || carry; ++k) {
    int d = carry;
    if (k < a.size()) d += a[a.size() - 1 - k] - '0';
    if (k < b.size()) d += b[b.size() - 1 - k] - '0';
    sum.push_back(static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  return {sum.rbegin(), sum.rend()};
}

// a - b for magnitudes with a >= b.
std::string subtract_magnitude(const std::string& a, const std::string& b) {
  std::string difference;
  difference.reserve(a.size());
  int borrow = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    int d = (a[a.size() - 1 - k] - '0') - borrow;
    if (k < b.size()) d -= b[b.size() - 1 - k] - '0';
    borrow = d < 0;
    difference.push_back(static_cast<char>('0' + (d + 10) % 10));
  }
  while (difference.size() > 1 && difference.back() == '0') difference.pop_back();
  return {difference.rbegin(), difference.rend()};
}

WholeNumber add(const WholeNumber& a, const WholeNumber& b) {
  if (a.negative == b.negative) return {a.negative, add_magnitude(a.digits, b.digits)};
  const int c = compare_magnitude(a.digits, b.digits);
  if (c == 0) return {false, "0"};
  if (c > 0) return {a.negative, subtract_magnitude(a.digits, b.digits)};
  return {b.negative, subtract_magnitude(b.digits, a.digits)};
}

}  // namespace

void increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

char check_digit_of(std::string_view base) {
  // Only the first 33 characters are weighted. The weights string is a whole
  // number of 1-3-7 groups, so taken from the left on a longer base it
  // weighs those 33 characters exactly as when aligned to their right end:
  // the last weighted character 7, the one before it 3, then 1, and again.
  const std::string_view weighted = base.substr(0, std::min(base.size(), kWeighted));
  const auto value = [&](std::size_t i) {
    const unsigned d = static_cast<unsigned char>(weighted[i]) - unsigned{'0'};
    return d < 10 ? d : 0;
  };
  unsigned sum = 0;
  std::size_t i = weighted.size();
  for (; i >= 3; i -= 3) sum += 7 * value(i - 1) + 3 * value(i - 2) + value(i - 3);
  if (i == 2) sum += 7 * value(1) + 3 * value(0);
  if (i == 1) sum += 7 * value(0);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string reference_of(std::string_view base) {
  std::string reference;
  reference.reserve(base.size() + 1);
  reference.append(base);
  reference.push_back(check_digit_of(base));
  return reference;
}

void check_digit(const std::string& base, std::string& reference) {
  const char digit = check_digit_of(base);
  if (&reference != &base) reference.assign(base);
  reference.push_back(digit);
}

std::optional<WholeNumber> exact_whole(std::string_view base) {
  WholeNumber whole;
  if (!whole_digits(kit::scan_number(base), whole.negative, whole.digits)) return std::nullopt;
  return whole;
}

std::string successor(std::string_view base) {
  std::string next;
  successor(base, next);
  return next;
}

void successor(std::string_view base, std::string& next) {
  const kit::NumberScan scan = kit::scan_number(base);
  bool negative = false;
  if (whole_digits(scan, negative, next)) {
    if (!negative) {
      increment(next);
      return;
    }
    decrement(next);
    if (next != "0") next.insert(next.begin(), '-');
    return;
  }
  const float value = kit::to_single(kit::lenient(scan) + 1.0);
  next = kit::trimmed_number_text(value);
}

double run_count(std::string_view first, std::string_view last) {
  WholeNumber low;
  WholeNumber high;
  if (whole_digits(kit::scan_number(first), low.negative, low.digits) &&
      whole_digits(kit::scan_number(last), high.negative, high.digits)) {
    low.negative = !low.negative && low.digits != "0";  // last + (-first) + 1
    const WholeNumber count = add(add(high, low), WholeNumber{false, "1"});
    // Known exactly: a huge count is still above 32000 or below 1, and is
    // refused as such (an infinity beyond the double range).
    double value = 0;
    const char* digits = count.digits.data();
    if (std::from_chars(digits, digits + count.digits.size(), value).ec != std::errc{})
      value = std::numeric_limits<double>::infinity();
    return count.negative ? -value : value;
  }
  const float low_value = kit::to_single(kit::lenient(first));
  const float high_value = kit::to_single(kit::lenient(last));
  return kit::to_single(static_cast<double>(high_value) - static_cast<double>(low_value) + 1.0);
}

}  // namespace kit
