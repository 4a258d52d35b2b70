// The quit question both programs ask when their first question is left
// with Esc or Enter: "Lopetetaanko (k/e) ? ", answered with the line editor.
#pragma once

#include <string>

namespace kit {

class Console;

// Where a program asks it: a stretch of its row blanked first, then the
// question from `column`.
struct QuitPlace {
  int row;
  int blank_column;
  int blank_count;
  int column;
};

// Asks the quit question; the answer is left in `answer`. True when the
// answer ends the program ("Esc", or a single k or K): the print viewport is
// then cleared, and closing the files and ending are the caller's.
bool ask_to_quit(Console& console, const QuitPlace& place, std::string& answer);

}  // namespace kit
