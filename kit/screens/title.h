// The title screen of both programs, and laskuri's colour detection.
#pragma once

#include <string>

namespace kit {

class Console;

// What differs between the programs' title screens: data, not code paths.
struct TitleVariant {
  std::string subtitle;  // row 5, code page 437, 33 characters
  int lower_rule_row;    // 21 or 22
};

const TitleVariant& laskuri_title();
const TitleVariant& kirjuri_title();

// The notice line on row 8 (four leading blanks, at most 28 characters).
const std::string& notice_line();

// Draw the title on a cleared print viewport. With the colour mode flag at 1
// the box is bright white on blue and the rest white on blue, and 7 on 1 is
// in force afterwards; otherwise no colour is set.
void draw_title(Console& console, int colour_flag, const TitleVariant& variant);

// laskuri's colour detection: 1 when the console takes foreground 7 on
// background 1, else 0; then clears the print viewport.
int detect_colours(Console& console);

}  // namespace kit
