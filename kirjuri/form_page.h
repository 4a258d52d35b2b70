// kirjuri's one producer of printer output: a form of page-length lines with
// the reference on the reference line, or an alignment page whose other
// lines carry their numbers. It writes through the printer channel only, so
// its byte stream is tested without a device.
#pragma once

#include <string>

#include "kirjuri/printer/form_channel.h"
#include "kirjuri/pages/form_types.h"

namespace kirjuri {

// What a form is: a normal form, or the alignment page ("Testi"), whose
// lines but the reference line carry their numbers.
enum class FormMode { kNormal, kAlignment };

// One form of the type `form`: its lines, each ended with CR LF. The reference line and
// column are converted from their texts on every call (the lenient
// conversion, then single precision): the line whose number equals the
// reference line exactly gets floor(column) blanks (none below 1) and the
// reference; on an alignment page every other line is its number's print
// form, on a normal form an empty line. Nothing comes before the first line
// or after the last line end; the form is handed to the printer at its end.
// Throws the printer's failures (the form is then not finished) and failure
// 6 for a text beyond the number range.
void form_page(FormChannel& printer, const std::string& reference,
               const std::string& line_text, const std::string& column_text,
               const FormType& form, FormMode mode);

}  // namespace kirjuri
