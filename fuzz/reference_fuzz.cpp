// The check digit and the successor over any typed base text of up to 60
// bytes.
//
// The check digit is recomputed the long way (fuzz/list_file_rules.h). The
// successor must give a non-empty text without blanks; a base that holds a
// whole number must step by exactly one, and agree with the single-precision
// rule wherever that rule is exact.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/check.h"
#include "fuzz/list_file_rules.h"
#include "kit/payments/reference.h"
#include "kit/model/failure.h"
#include "kit/model/numbers.h"

namespace {

using fuzz::expected_check_digit;
using fuzz::require;

constexpr std::size_t kLongest = 60;

// The value the lenient conversion gives, or nothing for failure 6.
std::optional<double> lenient_value(std::string_view text) {
  try {
    return kit::lenient(text);
  } catch (const kit::Failure& f) {
    require(f.number == 6, "the lenient conversion fails only with failure 6", text);
    return std::nullopt;
  }
}

// The single-precision rule: the value plus one, rounded to single precision,
// as its number text without the leading blank; nothing when the rounding
// overflows, from the halfway point between the largest float and 2^128 on.
std::optional<std::string> single_precision_successor(double value) {
  const double overflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
  const double next = value + 1.0;
  if (std::fabs(next) >= overflow) return std::nullopt;
  std::string text = kit::number_text(static_cast<float>(next));
  return text[0] == ' ' ? text.substr(1) : text;
}

void check_reference(std::string_view base) {
  const std::string reference = kit::reference_of(base);
  require(reference.size() == base.size() + 1 && reference.compare(0, base.size(), base) == 0,
          "the reference is the base followed by one character", base);
  require(reference.back() == expected_check_digit(base), "the check digit is the 7-3-1 digit",
          base);

  // The same into an existing text, and into the base text itself.
  std::string into = "stale content";
  const std::string base_text(base);
  kit::check_digit(base_text, into);
  require(into == reference, "check_digit into a text gives the reference", base);
  std::string in_place(base);
  kit::check_digit(in_place, in_place);
  require(in_place == reference, "check_digit in place gives the reference", base);
}

void check_successor(std::string_view base) {
  const std::optional<double> value = lenient_value(base);
  std::string next;
  try {
    next = kit::successor(base);
  } catch (const kit::Failure& f) {
    require(f.number == 6 && (!value || !single_precision_successor(*value)),
            "the successor fails only with failure 6 for a value beyond single precision", base);
    return;
  }
  require(!next.empty(), "the successor is not empty", base);
  require(next.find_first_of(" \t\n\r") == std::string::npos, "the successor holds no blanks", base);

  const std::optional<kit::WholeNumber> whole = kit::exact_whole(base);
  if (whole) {
    require(!whole->digits.empty() && (whole->digits == "0" || whole->digits[0] != '0') &&
                whole->digits.find_first_not_of("0123456789") == std::string::npos,
            "a whole number is its digits without leading zeros", base);
    // Up to 15 digits a double holds the whole number exactly.
    if (whole->digits.size() <= 15) {
      const std::string signed_digits = (whole->negative ? "-" : "") + whole->digits;
      require(value && *value == std::strtod(signed_digits.c_str(), nullptr),
              "the whole number is the lenient value of the base", base);
      require(kit::lenient(next) == *value + 1, "a whole number steps by exactly one", base);
      require(next.find_first_not_of("-0123456789") == std::string::npos,
              "a whole number steps in plain digits", base);
    }
  }
  // Below 10,000,000 the single-precision rule itself is exact; beyond it only
  // a whole number steps differently.
  if (value && (!whole || std::fabs(*value + 1) < 1e7)) {
    const std::optional<std::string> rule = single_precision_successor(*value);
    require(rule && next == *rule, "the successor follows the single-precision rule", base);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view base = fuzz::text_of(data, size < kLongest ? size : kLongest);
  check_reference(base);
  check_successor(base);
  return 0;
}
