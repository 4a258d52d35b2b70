// The numbers of the PDF writer: a length in points with three decimals,
// written without printf (which is a quarter of a page's cost) but to the
// same digits.
#pragma once

#include <string>

namespace kirjuri {

// Appends `v` rounded to three decimals exactly as printf's "%.3f" rounds
// (the exact binary value to the nearest, a tie to the even last digit),
// without trailing zeros or a lone point, "0" for whatever rounds to zero,
// then one blank: 12.5 is "12.5 ", -0.0004 is "0 ", 1e6 is "1000000 ".
void append_pdf_number(std::string& out, double v);

}  // namespace kirjuri
