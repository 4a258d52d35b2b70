// The reference number rule: the 7-3-1 check digit and the successor of a
// base text. Texts in, texts out; a base travels through a run as the text
// that is written out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The check digit character of a base text ('0' to '9'): weights 1, 3, 7
// repeated, aligned to the right for up to 33 characters; a longer base is
// weighted 1, 3, 7... from its left and its characters from the 34th on
// weigh 0. Every character but a decimal digit has the value 0.
char check_digit_of(std::string_view base);

// The base text followed by its check digit.
std::string reference_of(std::string_view base);
// The same into an existing text (its storage is reused; `reference` may be
// `base` itself).
void check_digit(const std::string& base, std::string& reference);

// The next base text of a run: the value of the base plus one, rounded to
// single precision, as its number text without leading blanks. A base that
// holds an exact whole number instead steps exactly in plain decimal digits,
// so runs stay consecutive past 9,999,999 (where the single-precision text
// would turn into 1E+07 and repeat). Throws kit::Failure 6 only for a base
// whose value no single-precision number can hold (which the run count
// refuses first).
std::string successor(std::string_view base);
// The same into an existing text, whose storage is reused, so a run's loop
// allocates nothing per reference at any length. `next` must not be the
// storage `base` views; a loop keeps two texts and swaps them.
void successor(std::string_view base, std::string& next);

// Adds one to a digit string without leading zeros, in place: the successor
// of such a base, without a new text.
void increment(std::string& digits);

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
// both are exact whole numbers (an infinity beyond the double range); else
// computed in single precision, failing with Failure 6 when a value or the
// count cannot be formed.
double run_count(std::string_view first, std::string_view last);

}  // namespace kit
