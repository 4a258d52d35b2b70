// Number texts and conversions. All numbers of the programs are single
// precision, except the lenient conversion, which reads to double.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// The number text of a single-precision value: a blank or "-", then at most
// seven significant digits (the exact value rounded half up on the eighth),
// plain up to seven digits, else the exponent form: " 1E+07", " 1.677722E+07",
// " .5", "-1.5", " 0" (also for -0).
std::string number_text(float value);

// The print form: the number text and one blank.
std::string print_form(float value);

// The lenient conversion of a text to double: leading blanks, tabs and line
// feeds skipped; blanks, tabs, line feeds and carriage returns inside the
// number ignored; sign, digits with one point, exponent E or D; &H hex, &O or
// &digit octal; the first other character ends it; no digit gives 0; beyond
// the double range failure 6, an underflow 0.
double lenient(std::string_view text);

// Round to single precision (to nearest); failure 6 exactly when the result
// would be infinite.
float to_single(double value);

// Upper-case conversion of the letters a to z only.
std::string upper(std::string_view text);

// The number text with its leading blanks removed.
std::string trimmed_number_text(float value);

}  // namespace kit
