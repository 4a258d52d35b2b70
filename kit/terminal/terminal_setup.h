// Opening the Linux terminal: what is set up before curses starts and as it
// does. Used by run_on_terminal (kit/terminal/terminal.cpp) only.
#pragma once

#include <string>

#include "kit/model/look.h"

namespace kit::terminal {

// The user's locale for characters, numbers in the C form; true when the
// characters are UTF-8.
bool set_up_locale();

// Why the size in COLUMNS or LINES cannot be used (beyond what curses can
// draw), or empty. Asked before curses starts.
std::string wrong_terminal_size();

// Why the terminal type in TERM cannot be used, or empty. Asked before
// curses starts.
std::string unusable_terminal_type();

// The key modes of a running program: cbreak, no echo, the keypad, keys
// read without waiting, Ctrl+letter keys as keys and Ctrl+\ the break.
void set_key_modes();

// The terminal's colour depth, with the colour pairs set up for it.
Depth set_up_colours();

// The bytes that put the terminal's display back after a crash, from
// terminfo.
std::string crash_reset();

}  // namespace kit::terminal
