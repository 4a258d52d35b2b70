// The end of the program, as a value of its own.
#pragma once

namespace kit {

// Thrown by the dialogue when the program ends (the quit question, the last
// screen, the failure report, the ending after a break) and caught where the
// program was started, which restores the terminal and exits with status 0
// (after a signal from outside: ends as that signal).
struct ProgramEnd {};

}  // namespace kit
