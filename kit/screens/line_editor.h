// The line editor: reads one answer at the cursor. The result is the typed
// text, the empty text (Enter alone) or exactly "Esc".
#pragma once

#include <string>

namespace kit {

class Console;

void line_editor(Console& console, std::string& result);

// Convenience: the result as a value.
std::string read_answer(Console& console);

}  // namespace kit
