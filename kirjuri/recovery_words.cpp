// The recovery screen's notice and the printer side's line.
#include "kirjuri/recovery_words.h"

#include <vector>

#include "kit/model/cp437.h"
#include "kit/model/failure.h"

namespace kirjuri {

using kit::FormOnPrinter;
using kit::FormOutcome;
using kit::StopCause;

namespace {

// The words of a cause, in UTF-8 (at most 24 characters on the screen).
const char* cause_words(StopCause cause) {
  switch (cause) {
    case StopCause::kPaperOut: return "Paperi on loppu";
    case StopCause::kQueueStopped: return "Tulostusjono pysäytetty";
    case StopCause::kPrinterSilent: return "Tulostin ei vastaa";
    case StopCause::kServerGone: return "Tulostuspalvelin poissa";
    case StopCause::kCancelledOnServer: return "Työ peruttu palvelimella";
    case StopCause::kRefused: return "Tulostin hylkäsi työn";
    case StopCause::kNotAllowed: return "Ei lupaa tulostimeen";
    case StopCause::kUnknown: break;
  }
  // Null tells recovery_notice() to choose the words by the failure number instead.
  return nullptr;
}

// A printer's failure by its number alone.
const char* number_words(int number) {
  switch (number) {
    case kit::kOutOfPaper: return "Paperi on loppu";
    case kit::kDeviceTimeout: return "Tulostin ei vastaa";
    case kit::kDeviceFault: return "Tulostimen vika";
    case kit::kDeviceUnavailable: return "Tulostinta ei tavoiteta";
    case kit::kPermissionDenied: return "Ei lupaa tulostimeen";
    case kit::kOverflow: return "Luku on liian suuri";
    default: return "Tulostusvirhe";
  }
}

// A form as the line names it: its reference, the alignment page, or an
// empty line; control characters shown as '?', cut to `width`.
std::string form_name(const FormOnPrinter& form, std::size_t width) {
  std::string name = form.alignment           ? kit::cp437("kohdistussivu")
                     : form.reference.empty() ? kit::cp437("(tyhjä rivi)")
                                              : form.reference;
  // The cast matters where char is signed: the ä of "(tyhjä rivi)" is 132 in code page 437, which
  // would be negative there, so below 32, and turn into '?'.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  // The dots count towards the width: at width 8 a reference of ten characters keeps its first
  // five and ends in "..."; one of exactly eight stays whole.
  if (name.size() > width) name = name.substr(0, width > 3 ? width - 3 : 0) + "...";
  return name;
}

// The width holds for each form, not for the list, which grows with the number of forms;
// printer_side_line() measures the finished line.
std::string names(const std::vector<const FormOnPrinter*>& forms, std::size_t width) {
  std::string all;
  for (const FormOnPrinter* f : forms) all += (all.empty() ? "" : ", ") + form_name(*f, width);
  return all;
}

// Sorts the forms by outcome, then tells only the most pressing group: those that may still print,
// else those being taken back, else the last one printed with the doubtful ones. The pointers
// refer into side.forms and hold only while it is unchanged.
std::string line_with(const kit::PrinterSide& side, std::size_t width) {
  std::vector<const FormOnPrinter*> coming, held, unknown;
  for (const FormOnPrinter& f : side.forms) {
    if (f.outcome == FormOutcome::kMayStillPrint) coming.push_back(&f);
    if (f.outcome == FormOutcome::kBeingTakenBack) held.push_back(&f);
    // The last form printed, if twice, is told with it.
    const bool the_last = side.any_printed && f == side.last_printed;
    if ((f.outcome == FormOutcome::kMayHavePrinted || f.outcome == FormOutcome::kMayBeTwice) && !the_last)
      unknown.push_back(&f);
  }
  if (!coming.empty())
    return coming.size() == 1 ? kit::cp437("Odota: lomake ") + names(coming, width) + kit::cp437(" voi vielä tulostua")
                              : kit::cp437("Odota: lomakkeet ") + names(coming, width) +
                                    kit::cp437(" voivat vielä tulostua");
  if (!held.empty())
    return held.size() == 1 ? kit::cp437("Odota: peruutan lomakkeen ") + names(held, width) + kit::cp437(" tulostuksen")
                            : kit::cp437("Odota: peruutan lomakkeiden ") + names(held, width) +
                                  kit::cp437(" tulostuksen");
  std::string line;
  if (side.any_printed) {
    line = kit::cp437("Viimeinen tulostunut lomake: ") + form_name(side.last_printed, width);
    if (side.last_printed.outcome == FormOutcome::kMayBeTwice) line += kit::cp437(", ehkä kahdesti");
    if (!unknown.empty()) line += kit::cp437(", ehkä myös ") + names(unknown, width);
    return line;
  }
  // With nothing printed, the_last was false for each form, so unknown holds every doubtful one.
  if (unknown.empty()) return kit::cp437("Tulostin ei ole vahvistanut yhtään lomaketta");
  return kit::cp437("Yhtään lomaketta ei vahvistettu, ehkä tulostui ") + names(unknown, width);
}

}  // namespace

std::string recovery_notice(StopOrigin origin, int number, StopCause cause) {
  // The first match wins, so a list-file failure is not hidden by a printer cause settled at the
  // same time. The number of a timeout gives "Paperi on loppu" when the cause is kPaperOut, and
  // "Tulostin ei vastaa" when it is kUnknown.
  const char* words = number == kit::kUserStop        ? "Keskeytetty Esc:llä"
                      : origin == StopOrigin::kListFile ? "Viitetiedostovirhe"
                      : cause_words(cause)              ? cause_words(cause)
                                                        : number_words(number);
  std::string line = "    " + kit::cp437(words);
  // Counted after the conversion, when each character is one byte: 4 blanks and the 24 of "Työ
  // peruttu palvelimella" fill the 28 exactly, while "Paperi on loppu" gets 9 blanks behind it.
  line.resize(kNoticeWidth, ' ');
  return line;
}

std::string printer_side_line(const kit::PrinterSide& side) {
  if (!side.confirms) return {};
  // Each reference whole where they fit, else cut shorter and shorter.
  for (std::size_t width : {25, 20, 16, 12, 8}) {
    // Two references of 30 characters, one last printed and one doubtful, give 29 + 25 + 12 + 25 =
    // 91 at width 25, then 81 and 73, and fit at width 12 with exactly 65.
    const std::string line = line_with(side, width);
    if (line.size() <= kPrinterSideWidth) return line;
  }
  // With many forms even width 8 can be too long; the cut then loses the end of the line.
  return line_with(side, 8).substr(0, kPrinterSideWidth);
}

}  // namespace kirjuri
