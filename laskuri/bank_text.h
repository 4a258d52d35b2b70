// What the readers of the bank's files (laskuri/reference_payments.h,
// laskuri/camt054.h) and the ledger share about the texts in them: a text
// made fit to show on a line of the output or in a refusal, and a date
// checked as a day of the calendar.
//
// A payer writes the name, and a name reaches a terminal: a control code
// (C0, DEL, C1, among them U+009B, a terminal's CSI) or a bidirectional
// embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069, which
// turn the text after them around) becomes a blank, and so does a byte that
// is no part of well-formed UTF-8. Blanks at the ends are dropped.
#pragma once

#include <string>
#include <string_view>

namespace laskuri {

// A UTF-8 text fit to show, into `out`.
void shown_text(std::string_view utf8, std::string& out);
std::string shown_text(std::string_view utf8);
// The same from ISO 8859-1 (the reference payment file's names).
void shown_latin1(std::string_view latin1, std::string& out);
std::string shown_latin1(std::string_view latin1);

// True when `date` is YYYY-MM-DD and that day is in the Gregorian
// calendar: 2024-02-29 is, 2026-02-30 and 2026-13-01 are not.
bool calendar_date(std::string_view date);

}  // namespace laskuri
