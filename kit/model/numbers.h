// Number texts and conversions of single-precision numbers. The lenient
// conversion reads to double; laskuri's whole base numbers step exactly in
// decimal digits instead (kit/payments/reference.h). None of these looks at
// the C locale: a decimal comma in force changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "kit/model/number_scan.h"

namespace kit {

// The number text of a single-precision value: a blank or "-", then at most
// seven significant digits (the exact value rounded half up on the eighth),
// plain up to seven digits, else the exponent form: " 1E+07", " 1.677722E+07",
// " .5", "-1.5", " 0" (also for -0).
std::string number_text(float value);

// The print form: the number text and one blank.
std::string print_form(float value);

// The lenient conversion of a text to double: the number that scan_number
// (kit/model/number_scan.h) finds at its start; no digit gives 0; beyond the double
// range failure 6, an underflow 0.
double lenient(std::string_view text);
// The same of a number already scanned.
double lenient(const NumberScan& scan);

// Round to single precision (to nearest); failure 6 exactly when the result
// would be infinite.
float to_single(double value);

// Upper-case conversion of the letters a to z only.
std::string upper(std::string_view text);

// The number text with its leading blanks removed.
std::string trimmed_number_text(float value);

}  // namespace kit
