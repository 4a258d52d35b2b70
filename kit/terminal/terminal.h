// The Linux terminal: the presenter and the key source of the real console,
// over ncursesw, and the entry point that runs a program on it.
//
// Coordinates are the screen model's (rows 1-25, columns 1-80); the model is
// drawn at the terminal's top left. How a cell looks is kit/model/look.h.
#pragma once

#include <functional>
#include <string>

#include "kit/channels/console.h"
#include "kit/model/failure_causes.h"
#include "kit/model/screen.h"

namespace kit {

// Runs a program body on the real terminal: checks that stdin and stdout are
// terminals (else "<program>: needs a terminal" on stderr and returns 1),
// opens the terminal, installs the signal handlers, builds the Console on it,
// runs body(console), and at every ending (return, ProgramEnd, an uncaught
// exception, a break) restores the terminal and prints the last screen
// (not after a hang-up). A break that escapes the body (BreakOutcome) gets
// the ending after a break first. Below the last screen comes one line
// "<program>: <cause>" for each of `causes` (none after a hang-up: there is
// no terminal to tell). Returns the exit status: 0, except for the
// not-a-terminal case and a terminal type that cannot be used (1) and an
// uncaught exception (70, its what() on stderr after the last screen). After
// a signal from outside it does not return: the program dies of that signal.
int run_on_terminal(const char* program, const FailureCauses& causes,
                    const std::function<void(Console&)>& body);

namespace terminal {

// The key text of a curses key code (KEY_UP, KEY_F(13), ...), or empty for a
// code that is no key of ours.
std::string key_text_of_code(int code);

}  // namespace terminal
}  // namespace kit
