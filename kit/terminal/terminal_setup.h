// Opening the Linux terminal: what is set up before curses starts and as it
// does. Used by run_on_terminal (kit/terminal/terminal.cpp) and its
// Terminal (kit/terminal/curses_terminal.*) only.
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

// Why the terminal type of the curses screen just opened cannot be used
// (it cannot place the cursor), or empty. Asked before curses has written
// anything, from the description curses read: terminfo is read once.
std::string unusable_terminal_type();

// Makes curses hand each frame to the terminal in one write(). Right after
// newterm, curses counts its screen as not yet set up and flushes its output
// at every cursor move (about 30 writes a frame); once it has come back from
// an endwin() it does not. The short leave and return happen before the
// first frame (the terminal sees the alternate screen entered twice).
// Typeahead is not looked for in the middle of a frame either, which
// would both poll the keyboard and cut the frame short.
void write_frames_whole();

// The bytes that show or hide the cursor, from terminfo (empty where the
// terminal has none): written into curses' own output, so the change goes
// with the frame instead of in a write of its own as curs_set() does it.
std::string cursor_visibility(bool visible);

// The key modes of a running program: cbreak, no echo, the keypad, keys
// read without waiting, Ctrl+letter keys as keys and Ctrl+\ the break.
void set_key_modes();

// The terminal's colour depth, with the colour pairs set up for it.
Depth set_up_colours();

// The bytes that put the terminal's display back after a crash, from
// terminfo.
std::string crash_reset();

}  // namespace kit::terminal
