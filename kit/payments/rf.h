// The RF creditor reference (ISO 11649): "RF", two check digits and a body
// of 1 to 21 letters and digits, checked by ISO 7064 MOD 97-10 with the first
// four characters moved to the end and every letter read as two digits
// (A = 10 ... Z = 35). Pure functions on texts.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// The longest body an RF reference carries.
inline constexpr std::size_t kRfLongestBody = 21;

// The remainder mod 97 of `text` (digits and upper-case letters A to Z) read
// as one number, each letter as its two digits, continued from `remainder`
// as if the text stood behind the number it is the remainder of. Any other
// character is a programmer's error.
unsigned mod97(std::string_view text, unsigned remainder = 0);

// The two check digits of a body of digits and upper-case letters: 98 minus
// the remainder of the body followed by "RF00", as two digits ("02" to "98").
std::string rf_check_digits(std::string_view body);

// The check digits of a body whose remainder mod 97 is `body_remainder`, as
// a number from 2 to 98: a run that knows the remainder of each body needs
// no pass over its digits.
unsigned rf_check_of_remainder(unsigned body_remainder);

// True when a compact RF reference (upper case, no spaces, "RF", two check
// digits, a body of digits and letters) has the remainder 1.
bool rf_checks(std::string_view compact);

// The RF reference of a Finnish reference (its digits, check digit
// included): the body is the reference without its leading zeros ("0" for a
// reference of zeros), with no spaces: 9991 gives RF049991, 13 gives RF4113.
std::string rf_of_finnish(std::string_view reference);
// The same written at `out`, which has room for the reference's size + 4
// characters; returns the end of what was written.
char* write_rf_of_finnish(char* out, std::string_view reference);

}  // namespace kit
