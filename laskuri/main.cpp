// laskuri: makes runs of Finnish bank-transfer reference numbers.
//
// The command line (--help, --version) is answered before the terminal is
// touched; --run, --check and --paid are the script runs, which never touch
// it; with
// no argument the dialogue runs on the terminal.
#include <string_view>
#include <vector>

#include "laskuri/dialogue.h"
#include "laskuri/script.h"
#include "kit/terminal/command_line.h"
#include "kit/terminal/terminal.h"

namespace {

// The delimiter "help" is needed: the text holds a bracket followed by a quote, as in "Ok ?
// (k/e)", which would end a plain raw string there. Backslashes, as in Ctrl+\, stand unescaped for
// the same reason the text is raw. The examples can be checked by hand: base 1000 weighs 1 x 7 =
// 7, so its check digit is 10 - 7 = 3 and the reference 10003.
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

From a script (no terminal needed, no screen):
  --run FIRST LAST  write the references of the base numbers FIRST to LAST
                    (1 to 19 digits each, no limit on the count) as the
                    file run writes them: code page 437, CR LF a line
  --output FILE     write the run to FILE, replacing it as the shell's >
                    does (no question asked), instead of standard output
  --rf              write the RF creditor reference (ISO 11649) of each
  --check REF...    check Finnish and RF references: one line each, the
                    reference in groups, a tab, then "ok" or the reason
  --paid LIST BANKFILE...
                    tell which references of the list LIST the bank's files
                    paid: reference payment files (viitesiirtoaineisto) or
                    camt.054 notifications, told apart by their content;
                    - is standard input. The list is found by its name in
                    any case; an RF reference and its Finnish one are one,
                    and a payer's message that names one reference of the
                    list pays it. A line each reference: the reference, a
                    tab, paid/unpaid/invalid, the sum, the number of
                    payments, the last date and payer; then the payments
                    "unknown" to the list. A summary on stderr.
  --unpaid OUT      with --paid: write the unpaid references to OUT as a
                    reference list file for kirjuri (reminders), replacing
                    OUT only when every bank file was read whole and every
                    line written; OUT may not be one of the inputs

Examples:
  laskuri --run 1000 1099 --output refs.txt    100 lines, 10003 to 10993
  laskuri --run 999 1000 --rf                  RF049991 and RF6810003
  laskuri --check 1234561 "RF18 5390 0754 7034"
  laskuri --paid refs.txt bank.txt camt.xml --unpaid remind.txt
)help";

// A new script option has to be added here as well as in kHelp, since neither text is made from
// the other.
constexpr std::string_view kMoreUsage =
    "--run FIRST LAST [--output FILE] [--rf]\n"
    "--check REF...\n"
    "--paid LIST BANKFILE... [--unpaid OUT]\n";

// Status 1 doesn't always mean an empty output: when --paid has written its lines and then fails
// to write the --unpaid file, the lines stay on standard output. Status 2 also covers an --unpaid
// file that is one of the inputs.
constexpr std::string_view kExitStatuses =
    "Exit status: 0 when the program ends, or when a script run is written or\n"
    "every reference checked is valid or every bank file read; 1 when there is\n"
    "no usable terminal, a write fails (the one line tells why; a reader that\n"
    "has gone says nothing), a reference is not valid, or a bank file cannot be\n"
    "read or is not whole (nothing is written then); 2 for a bad argument.\n";

}  // namespace

// The order of the steps is the rule here: script runs first, then the command line's own answers,
// and the terminal last, so that the first two work where there is no terminal.
int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // Script arguments return here and so never reach answer_command_line below.
  if (laskuri::is_script(args)) return laskuri::script_main(args);
  // The fields are filled by position, and swapping two of the texts would still compile.
  const kit::ProgramAbout about{"laskuri", "viitenumero", VIITENUMERO_VERSION, kHelp, kMoreUsage,
                                kExitStatuses};
  // The test is whether there is a status, not its value: a status of 0 ends the program too.
  if (const auto status = kit::answer_command_line(argc, argv, about)) return *status;
  // What went wrong with the destination file is told below the last screen.
  kit::FailureCauses causes;
  // The causes are declared outside the callback and shared by reference, so what the dialogue
  // notes in them outlives it.
  return kit::run_on_terminal("laskuri", causes, [&](kit::Console& console) {
    // The dialogue lives only inside the callback, so it is destroyed before the callback returns.
    laskuri::Dialogue dialogue(console, causes);
    dialogue.run();
  });
}
