// laskuri: makes runs of Finnish bank-transfer reference numbers.
//
// The command line (--help, --version) is answered before the terminal is
// touched; with no argument the dialogue runs on the terminal.
#include <string_view>

#include "generator/dialogue.h"
#include "kit/platform/command_line.h"
#include "kit/platform/terminal.h"

namespace {

constexpr std::string_view kHelp = R"help(laskuri makes a run of Finnish bank-transfer reference numbers (viitenumerot).
Give the first and the last base number (at most 32000 references); laskuri
adds the 7-3-1 check digit to each one and shows the run on the screen or
writes it to a reference list file, one reference per line, ready for kirjuri
to print onto forms. The screens are in Finnish and need a terminal window of
at least 80 x 25 characters.

Keys:
  Enter       answer a question ("Anna ensimmäinen viitenumero..:")
  Backspace   erase the last character typed
  r or t      at "Tulostus Ruudulle/Tiedostoon..:": to the screen or to a file
  k or e      yes (kyllä) or no (ei) at "Ok ? (k/e)" and the other questions
  Esc         back to the start; at the start it asks "Lopetetaanko (k/e) ?"
  Ctrl+\      break: stop at once (Ctrl+4 on a Finnish keyboard)

kirjuri prints the file onto forms, on the printer that KIRJURI_PRINTER
names (see man kirjuri).
)help";

}  // namespace

int main(int argc, char** argv) {
  const kit::ProgramAbout about{"laskuri", "viitenumero", VIITENUMERO_VERSION, kHelp};
  if (const auto status = kit::answer_command_line(argc, argv, about)) return *status;
  // What went wrong with the destination file is told below the last screen.
  kit::FailureCauses causes;
  return kit::run_on_terminal("laskuri", causes, [&](kit::Console& console) {
    laskuri::Dialogue dialogue(console, causes);
    dialogue.run();
  });
}
