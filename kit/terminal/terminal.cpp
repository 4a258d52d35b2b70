// The Linux terminal over ncursesw: the program run on it. The curses and
// terminfo calls of the opening are in kit/terminal/terminal_setup.cpp, the
// drawing and the keys while the program runs in
// kit/terminal/curses_terminal.cpp; these are the only files that know
// curses.
//
//   key codes        curses key codes -> key texts
//   run_on_terminal  opens, runs the body on the Terminal, and restores at
//                    every ending
//
// How a cell looks is kit/model/look.*, the signal handlers are
// kit/terminal/signals.*, the locale, modes and colours set up at the opening
// kit/terminal/terminal_setup.*.
#define NCURSES_NOMACROS 1
#include "kit/terminal/terminal.h"

#include <curses.h>

#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/model/keys.h"
#include "kit/model/program_end.h"
#include "kit/terminal/curses_terminal.h"
#include "kit/terminal/signals.h"
#include "kit/terminal/terminal_setup.h"

namespace kit {
namespace terminal {

std::string key_text_of_code(int code) {
  using namespace keys;
  if (code > KEY_F0 && code <= KEY_F0 + 60) {
    // curses numbers F13-F24 Shift+Fn, F25-F36 Ctrl+Fn, F37-F48 Ctrl+Shift+Fn
    // (no PC code) and F49-F60 Alt+Fn.
    const int n = code - KEY_F0 - 1;
    const int group = n / 12, key = n % 12;  // key 0-11 is F1-F12
    static constexpr int kFirstOfTen[] = {kF1, 84, 94, 0, 104};
    static constexpr int kFirstOfTwo[] = {kF11, 135, 137, 0, 139};
    const int first = key < 10 ? kFirstOfTen[group] : kFirstOfTwo[group];
    const int scan = first ? first + (key < 10 ? key : key - 10) : 0;
    return scan ? extended(static_cast<unsigned char>(scan)) : std::string();
  }
  switch (code) {
    case KEY_UP: return extended(kUp);
    case KEY_DOWN: return extended(kDown);
    case KEY_LEFT: return extended(kLeft);
    case KEY_RIGHT: return extended(kRight);
    case KEY_HOME:
    case KEY_A1:    // keypad upper left
    case KEY_FIND:  // the Home place on a VT220 editing keypad
      return extended(kHome);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return extended(kEnd);
    case KEY_PPAGE:
    case KEY_A3:
      return extended(kPageUp);
    case KEY_NPAGE:
    case KEY_C3:
      return extended(kPageDown);
    case KEY_IC: return extended(kInsert);
    case KEY_DC: return extended(kDelete);
    case KEY_BTAB: return extended(kShiftTab);
    case KEY_ENTER: return ordinary(kEnter);
    case KEY_BACKSPACE: return ordinary(kBackspace);
    default: return {};
  }
}

}  // namespace terminal

namespace {

using terminal::Depth;
using terminal::Terminal;

// How the body ended: the exit status, and for an uncaught exception what
// to say about it.
struct Ending {
  int status = 0;
  std::string error;
};

Ending run_body(Console& console, const std::function<void(Console&)>& body) {
  try {
    body(console);
  } catch (const ProgramEnd&) {
  } catch (const BreakOutcome&) {
    // A break outside the dialogue loop (before it runs, say): the same
    // ending as the loop's.
    console.break_ending();
  } catch (const Failure& f) {
    return {70, "failure " + std::to_string(f.number) + " with no handler"};
  } catch (const std::exception& e) {
    return {70, e.what()};
  } catch (...) {
    return {70, "unknown exception"};
  }
  return {};
}

}  // namespace

int run_on_terminal(const char* program, const FailureCauses& causes,
                    const std::function<void(Console&)>& body) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal\n", program);
    return 1;
  }
  const bool utf8 = terminal::set_up_locale();
  if (const std::string why = terminal::wrong_terminal_size(); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return 1;
  }
  termios before;
  const bool have_modes = tcgetattr(STDIN_FILENO, &before) == 0;

  BreakFlag brk;
  Ending ending;
  {
    signals::Handlers handlers;  // from before curses until after it
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
      const char* term = std::getenv("TERM");
      std::fprintf(stderr, "%s: cannot use the terminal type \"%s\"\n", program, term ? term : "");
      return 1;
    }
    if (const std::string why = terminal::unusable_terminal_type(); !why.empty()) {
      // Nothing drawn yet: the modes newterm set are put back, nothing written.
      delscreen(screen);
      if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &before);
      std::fprintf(stderr, "%s: %s\n", program, why.c_str());
      return 1;
    }
    terminal::write_frames_whole();
    if (!std::getenv("ESCDELAY")) set_escdelay(50);
    terminal::set_key_modes();
    const Depth depth = terminal::set_up_colours();

    handlers.install(brk, have_modes ? &before : nullptr, terminal::crash_reset());
    Terminal term(screen, brk, depth, utf8);
    Console console(term, term, brk);
    ending = run_body(console, body);
    term.close(console.screen(), before);
  }
  if (!ending.error.empty()) std::fprintf(stderr, "%s: %s\n", program, ending.error.c_str());
  // A signal from outside: the terminal is restored and the dispositions
  // from before are back, so the program now ends as that signal.
  if (brk.get() >= BreakKind::kSignal && brk.signal() != 0) signals::die_of(brk.signal());
  if (brk.get() != BreakKind::kHangup) {
    // Broken between words at the terminal's width, which the terminal
    // would break anywhere; whole when stderr is no terminal (a log).
    winsize size{};
    const std::size_t width =
        isatty(STDERR_FILENO) && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    const std::string lead = std::string(program) + ": ";
    for (const std::string& line : causes.lines())
      for (const std::string& row : wrapped(lead, line, width)) std::fprintf(stderr, "%s\n", row.c_str());
  }
  return ending.status;
}

}  // namespace kit

