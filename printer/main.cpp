// kirjuri: prints a reference list file onto bank transfer forms.
//
// The printer is the one KIRJURI_PRINTER names, read once here (a device, a
// file, a CUPS queue, an IPP printer, or |command; unset: the first of
// /dev/usb/lp0 and /dev/lp0, else the CUPS default destination). A
// setting that does not work is no error at the start: its first use fails
// and the recovery screen shows it. What went wrong with the printer and the
// list file is told on stderr below the last screen, after the terminal is
// restored.
// The command line (--help, --version) is answered before anything else.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kit/platform/command_line.h"
#include "kit/platform/printer_destination.h"
#include "kit/platform/terminal.h"
#include "printer/dialogue.h"

namespace {

constexpr std::string_view kHelp = R"help(kirjuri prints a reference list file (one reference number per line, as
laskuri writes it) onto pre-printed bank transfer forms on a line printer,
one reference per form, at the line and column you give. It prints an
alignment page with numbered lines for adjusting the paper, prints form by
form or to the end of the file, and after a printer failure continues behind
the last reference that came out right. The screens are in Finnish and need
a terminal window of at least 80 x 25 characters.

Keys:
  1 to 4      the form type at "Valitse vaihtoehdon numero"
  Enter       answer a question; alone on "Valitse toiminta": the alignment
              page; alone on "Valitse tulostustapa": print this form
  Backspace   erase the last character typed
  t           on "Valitse toiminta": print the file; on "Valitse
              tulostustapa": print this form and the rest without asking
  Esc         back to the start; stops a run printing without asking; at the
              start it asks "Lopetetaanko (k/e) ?" (k: yes, e: no)
  Ctrl+\      break: stop at once (Ctrl+4 on a Finnish keyboard)

The printer: the environment variable KIRJURI_PRINTER names it.
  KIRJURI_PRINTER=/dev/usb/lp0          a USB printer (or /dev/lp0, parallel)
  KIRJURI_PRINTER=forms.prn             a file, appended to
  KIRJURI_PRINTER=cups:forms            a raw CUPS queue (of CUPS_SERVER, or
                                        this computer's), one job per form
  KIRJURI_PRINTER=cups:                 CUPS's default destination, if raw
  KIRJURI_PRINTER=ipp://HOST/ipp/print  an IPP printer that takes raw text
  KIRJURI_PRINTER='|lpr -P forms'       a command, for another spooler
  unset                                 the first of /dev/usb/lp0, /dev/lp0,
                                        else CUPS's default destination
What went wrong with the printer is told below the last screen at the end.
)help";

}  // namespace

int main(int argc, char** argv) {
  const kit::ProgramAbout about{"kirjuri", "viitenumero", VIITENUMERO_VERSION, kHelp};
  if (const auto status = kit::answer_command_line(argc, argv, about)) return *status;
  const char* setting = std::getenv("KIRJURI_PRINTER");
  kit::FailureCauses causes;
  return kit::run_on_terminal("kirjuri", causes, [&](kit::Console& console) {
    // A break while the printer takes nothing ends the program the usual way.
    const auto printer = kit::printer_sink(setting ? setting : "", {&console.break_flag(), &causes});
    kirjuri::Dialogue dialogue(console, *printer, causes);
    // A printer that is the list file would feed itself.
    printer->keep_off(dialogue.list_file());
    dialogue.run();
  });
}
