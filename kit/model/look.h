// How the terminal shows the screen model: the colours of a cell on a
// terminal of some depth, plain stand-ins for glyphs a terminal cannot show,
// the last screen as it is left on the normal screen when a program ends, and
// the notice for a window too small for the screen. Pure: no curses, no I/O.
//
// Coordinates are the model's (rows 1-25, columns 1-80).
#pragma once

#include <string>
#include <vector>

#include "kit/model/screen.h"

namespace kit::terminal {

// How many colours the terminal can show us.
enum class Depth {
  kMonochrome,  // no colours, or NO_COLOR set
  kEight,       // 8 colours: bright foregrounds are bold
  kSixteen,     // 16 colours and pairs for 16 x 8 combinations
};

// The depth for a terminal with `colours` colours and `pairs` colour pairs.
Depth depth_of(bool has_colours, int colours, int pairs, bool no_colour);

// How one cell's colours are drawn. Colour numbers are the terminal's (ANSI
// order: 1 red, 4 blue), -1 in monochrome.
struct Look {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool dim = false;    // dark grey on an 8-colour terminal with no pair for it
  bool blank = false;  // the glyph is invisible (same colour on itself): draw a blank
  friend bool operator==(const Look&, const Look&) = default;
};

// The look of PC foreground fg (0-31, 16-31 blinking) on background bg (0-15).
Look look_of(int fg, int bg, Depth depth);

// The colour pair that draws a look: distinct for distinct (fg, bg), from 1
// up, within the 63 usable pairs of an 8-colour terminal; 0 in monochrome.
int pair_of(const Look& look, Depth depth);

// The SGR sequence that sets a look from scratch (it starts with a reset).
std::string sgr_of(const Look& look);

// A plain ASCII stand-in for a code page 437 glyph, for a terminal that cannot
// show it.
char plain_substitute(unsigned char byte);

// The last screen as text for the normal screen after the program ends: its
// rows in their colours, trailing blank rows and blanks at the right end of a
// row left out, every row ended with an attribute reset and CR LF, except
// that a full 80-column row is not followed by CR LF where the terminal moves
// to the next row by itself (`full_row_wraps`). Glyphs in UTF-8, or plain
// substitutes when `utf8` is false.
std::string exit_screen(const Screen& screen, Depth depth, bool utf8, bool full_row_wraps);

// The notice shown in a window of `rows` x `cols` that is smaller than the
// screen, in code page 437, as the lines of a window `cols` wide: broken
// between words (a size such as "80 x 25" stays on one line where it fits),
// a word longer than a line cut, at most `rows` lines.
std::vector<std::string> small_window_notice(int rows, int cols);

}  // namespace kit::terminal
