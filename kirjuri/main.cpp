// kirjuri: prints a reference list file onto bank transfer forms.
//
// The printer is the one KIRJURI_PRINTER names, read once here and made by
// the factory of kirjuri/destinations/sink_factory.h (a device, a
// file, a PDF file, a CUPS queue, an IPP printer, or |command; unset: the
// first of /dev/usb/lp0 and /dev/lp0, else the CUPS default destination). A
// setting that does not work is no error at the start: its first use fails
// and the recovery screen shows it. What went wrong with the printer and the
// list file is told on stderr below the last screen, after the terminal is
// restored.
// The command line (--help, --version) is answered before anything else.
// The page settings (KIRJURI_OFFSET, KIRJURI_ACCOUNT) are checked next: one
// that cannot be right is one line on stderr and exit status 1, before the
// screen is touched.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "kit/model/failure_causes.h"
#include "kit/terminal/command_line.h"
#include "kirjuri/destinations/module_sink.h"
#include "kirjuri/destinations/sink_factory.h"
#include "kit/terminal/terminal.h"
#include "kirjuri/dialogue.h"
#include "kirjuri/pages/page_settings.h"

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
  KIRJURI_PRINTER=forms.pdf             a PDF file, one exact page per form
                                        (for laser and inkjet printers, with
                                        no scaling; complete after each form)
  KIRJURI_PRINTER=cups:forms            a CUPS queue (of CUPS_SERVER, or this
                                        computer's), one job per form: a raw
                                        queue gets the text, one with a
                                        driver exact pages
  KIRJURI_PRINTER=cups:                 CUPS's default destination
  KIRJURI_PRINTER=ipp://HOST/ipp/print  an IPP printer: raw text where it
                                        takes it, else exact pages (PDF or
                                        PWG raster, unscaled)
  KIRJURI_PRINTER='|lpr -P forms'       a command, for another spooler
  unset                                 the first of /dev/usb/lp0, /dev/lp0,
                                        else CUPS's default destination
What went wrong with the printer is told below the last screen at the end.

Pages (a PDF file, a CUPS queue with a driver, an IPP printer):
  KIRJURI_OFFSET="X,Y"     millimetres added to every position on the page,
                           right and down (decimal point or comma, negative
                           allowed: "1.5,-2" or "1,5;-2"); measure them on
                           the printed alignment page
  KIRJURI_ACCOUNT="IBAN"   the payee's Finnish IBAN (FI and 16 digits, blanks
                           allowed): every form then carries the bank barcode
                           of the account and its reference
A setting that cannot be right is told on stderr before the screen is used,
and kirjuri ends with exit status 1.
)help";

constexpr std::string_view kExitStatuses =
    "Exit status: 0 when the program ends, 1 when there is no usable terminal or\n"
    "a setting cannot be right (told on stderr before the screen), 2 for a bad\n"
    "argument.\n";

}  // namespace

int main(int argc, char** argv) {
  const kit::ProgramAbout about{"kirjuri", "viitenumero", VIITENUMERO_VERSION, kHelp, {}, kExitStatuses};
  if (const auto status = kit::answer_command_line(argc, argv, about)) return *status;
  const auto pages = kirjuri::page_settings(std::getenv("KIRJURI_OFFSET"), std::getenv("KIRJURI_ACCOUNT"));
  if (!pages.error.empty()) {
    std::fprintf(stderr, "kirjuri: %s\n", pages.error.c_str());
    return 1;
  }
  const kirjuri::Destination destination = kirjuri::destination_of(std::getenv("KIRJURI_PRINTER"));
  kit::FailureCauses causes;
  // The print server's destinations and the PDF file come from the print
  // module, loaded at their first use. A PDF file's font is loaded now, with
  // the module, so that one that cannot be is told before the screen.
  kirjuri::PrintModule module(pages.settings, &causes);
  if (std::string refusal;
      destination.kind == kirjuri::Destination::Kind::kPdfFile && !module.load_pages(refusal)) {
    std::fprintf(stderr, "kirjuri: %s\n", kit::printable(refusal).c_str());
    return 1;
  }
  return kit::run_on_terminal("kirjuri", causes, [&](kit::Console& console) {
    // A break while the printer takes nothing ends the program the usual way.
    const kirjuri::SinkContext context{.brk = &console.break_flag(), .causes = &causes, .stop = &console,
                                       .libraries = &module};
    const std::unique_ptr<kirjuri::PrinterSink> printer = kirjuri::printer_sink(destination, context);
    kirjuri::Dialogue dialogue(console, *printer, causes);
    // A printer that is the list file would feed itself.
    printer->keep_off(dialogue.list_file());
    dialogue.run();
  });
}
