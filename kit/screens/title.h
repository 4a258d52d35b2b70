// The title screen both programs open their screens with; what differs
// between them is the variant each program passes (laskuri/title.h,
// kirjuri/title.h).
#pragma once

#include <string>

namespace kit {

class Console;

// What differs between the programs' title screens: data, not code paths.
struct TitleVariant {
  std::string subtitle;  // row 5, code page 437, 33 characters
  int lower_rule_row;    // 21 or 22
};

// The notice line on row 8 (four leading blanks, at most 28 characters).
const std::string& notice_line();

// Draw the title on a cleared print viewport. With the colour mode flag at 1
// the box is bright white on blue and the rest white on blue, and 7 on 1 is
// in force afterwards; otherwise no colour is set.
void draw_title(Console& console, int colour_flag, const TitleVariant& variant);

}  // namespace kit
