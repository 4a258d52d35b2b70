// The console's plain line reading, used where a dialogue waits for Enter
// (the "Paina Enter" waits that the line editor does not read).
#pragma once

#include <string>

namespace kit {

class Console;

// The longest line the plain line reading holds.
inline constexpr int kPlainLineMax = 255;

// Echoes at the cursor; Enter ends (the line is then ended); Backspace
// deletes; Esc erases what was typed and reading goes on; Left/Right/Home/End
// move within the text, Delete removes the character under the cursor,
// Insert toggles overwriting, Up and Down do nothing; Ctrl+C breaks. Gives
// the typed text: characters 32-255, at most kPlainLineMax of them and no more
// than the viewport holds; a key beyond that beeps.
std::string read_plain_line(Console& console);

}  // namespace kit
