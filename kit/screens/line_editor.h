// The line editor: reads one answer at the cursor. The result is the typed
// text, the empty text (Enter alone) or exactly "Esc". (The other two line
// readers: read_plain_line, kit/screens/line_reading.h, for the "Paina
// Enter" waits; Files::read_file_line, a line of file number 1.)
#pragma once

#include <string>

namespace kit {

class Console;

// The answer into `result` (the dialogues keep their answers in their state).
void read_answer(Console& console, std::string& result);

// The answer as a value.
std::string read_answer(Console& console);

}  // namespace kit
