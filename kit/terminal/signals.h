// The signal handling of a program on the terminal.
//
// Handlers only set flags: the break signals (every signal whose
// default ends the process) raise the break flag with their number, which the
// console looks at between steps; after the terminal is restored the program
// ends as that signal (die_of). The crash signals put the terminal's modes
// back with async-signal-safe calls and go on to what was there before (the
// default action, or a sanitizer's report). SIGPIPE and SIGXFSZ are ignored,
// so the write fails instead.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

#include "kit/model/break.h"

namespace kit::signals {

// The program's handlers, from install() until the object goes. Only one
// exists at a time: a handler's state is the process's (see signals.cpp).
class Handlers {
 public:
  // Keeps the dispositions from before; made before curses starts, which
  // puts handlers of its own on SIGINT and SIGTERM that must not outlive it.
  Handlers();
  // Puts back what was there before.
  ~Handlers();
  Handlers(const Handlers&) = delete;
  Handlers& operator=(const Handlers&) = delete;

  // From now on the break signals raise `brk` (SIGQUIT as the keyboard
  // break, SIGHUP as the hang-up, the others as a signal from outside); a
  // crash signal sets `modes` (when given) back on stdin and writes `reset`
  // (copied, at most 512 bytes) to stdout first. SIGPIPE and SIGXFSZ are
  // ignored.
  void install(BreakFlag& brk, const termios* modes, std::string_view reset);
};

// Ends the process as `sig` does by default (stdio flushed, the default
// action put back, the signal unblocked and raised), so that a caller sees
// the program died of it (a shell's $? is 128 + sig).
[[noreturn]] void die_of(int sig);

// Holds the break signals and SIGWINCH back while it lives, so that none can
// slip in between a look at the flags and the wait that follows; the wait
// lets them in with before() (ppoll's mask).
class Held {
 public:
  Held();
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  const sigset_t* before() const { return &before_; }

 private:
  sigset_t before_;
};

}  // namespace kit::signals
