// The words of the recovery screen beyond its question: the notice line
// that names what stopped the run, and the line that tells what the
// printer side knows of the forms (a print server's destination), so that
// the clerk reads the paper once nothing more can come out. Pure; the texts
// are code page 437.
#pragma once

#include <string>

#include "kit/model/printer_side.h"

namespace kirjuri {

// Where the failure that stopped the run came from.
enum class StopOrigin {
  kPrinter,   // the printer, while a form or the alignment page printed
  kListFile,  // the list file could not be opened or read
  kOther,     // anything else (a number beyond range at a prompt)
};

// The notice line of the recovery screen (the title's row 8): four blanks,
// then at most 24 characters that name the cause ("Paperi on loppu",
// "Keskeytetty Esc:llä"), blanks up to the notice line's full width, so
// that it covers the title's own notice. The user stop (99) is Esc,
// whatever the origin; the printer side's cause comes before the number.
std::string recovery_notice(StopOrigin origin, int number, kit::StopCause cause);

// The width of the notice line, and of the printer side's line (written
// from column 15, it ends before the last column).
inline constexpr std::size_t kNoticeWidth = 28;
inline constexpr std::size_t kPrinterSideWidth = 65;

// What the printer side knows, in one line of at most kPrinterSideWidth
// characters: while a form of the stopped run may still come out, which,
// and that the clerk should wait ("Odota: lomake 10045 voi vielä
// tulostua"); once nothing can, the last form it confirmed ("Viimeinen
// tulostunut lomake: 10032"), with the forms that may have printed besides.
// Empty for a destination that confirms nothing. References too long for
// the line are cut.
std::string printer_side_line(const kit::PrinterSide& side);

}  // namespace kirjuri
