// The reference number rule: the 7-3-1 check digit and the successor of a
// base text. Texts in, texts out; a base travels through a run as the text
// that is written out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace laskuri {

// The base text followed by its check digit (7-3-1 weights from the right,
// the first 33 characters weighted, non-digits weighing 0).
std::string reference_of(std::string_view base);
void check_digit(const std::string& base, std::string& reference);

// The next base text of a run.
std::string successor(std::string_view base);

// The whole number a base text holds when it is written in decimal digits
// alone (blanks and a sign allowed where the lenient conversion allows them),
// as a sign and digit string; nothing when it holds a point, an exponent,
// &H/&O or no digit.
struct WholeNumber {
  bool negative = false;
  std::string digits;  // no leading zeros; "0" for zero
};
std::optional<WholeNumber> exact_whole(std::string_view base);

// The run count of a first and a last base text: last - first + 1. Exact when
// both are exact whole numbers; else computed in single precision. Fails
// with Failure 6 when the count cannot be formed.
double run_count(std::string_view first, std::string_view last);

}  // namespace laskuri
