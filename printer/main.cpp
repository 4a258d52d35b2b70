// kirjuri: prints a reference list file onto bank transfer forms.
//
// The printer is the one KIRJURI_PRINTER names, read once here (a device, a
// file, or |command; unset: the first of /dev/usb/lp0 and /dev/lp0). A
// setting that does not work is no error at the start: its first use fails
// and the recovery screen shows it. What went wrong with the printer is
// told on stderr below the last screen, after the terminal is restored.
#include <cstdio>
#include <cstdlib>

#include "kit/printer_devices.h"
#include "kit/terminal.h"
#include "printer/dialogue.h"

int main() {
  const char* setting = std::getenv("KIRJURI_PRINTER");
  const auto printer = kit::printer_sink(setting ? setting : "");
  bool hung_up = false;
  const int status = kit::run_on_terminal("kirjuri", [&](kit::Console& console) {
    // A break while the printer takes nothing ends the program the usual way.
    printer->set_break(&console.break_flag(), [&console] { console.check_break(); });
    try {
      kirjuri::Dialogue dialogue(console, *printer);
      dialogue.run();
    } catch (...) {
      hung_up = console.break_flag().get() == kit::BreakKind::kHangup;
      printer->set_break(nullptr, nullptr);
      throw;
    }
  });
  // After a hang-up there is no terminal to tell.
  if (!hung_up)
    for (const std::string& cause : printer->causes()) std::fprintf(stderr, "kirjuri: %s\n", cause.c_str());
  return status;
}
