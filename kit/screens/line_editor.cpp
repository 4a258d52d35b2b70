// The line editor. The tests run in this order: Esc, extended key,
// Backspace, Enter, echo. Backspace is governed by the cursor column alone.
#include "kit/screens/line_editor.h"

#include "kit/channels/console.h"
#include "kit/model/keys.h"

namespace kit {

void read_answer(Console& console, std::string& result) {
  result.clear();
  const int start_column = console.cursor_column();
  for (;;) {
    console.show_cursor();
    // An empty poll would go round again; next_key blocks instead of spinning.
    const std::string key = console.next_key();
    if (key == std::string(1, keys::kEsc)) {
      result = "Esc";
      return;
    }
    if (!key.empty() && key[0] == '\0') continue;
    if (key == std::string(1, keys::kBackspace)) {
      const int c = console.cursor_column();
      if (c < start_column + 1) continue;
      console.move_cursor(std::nullopt, c - 1);
      console.write(" ");
      console.move_cursor(std::nullopt, c - 1);
      if (!result.empty()) result.pop_back();
      continue;
    }
    if (key == std::string(1, keys::kEnter)) return;
    console.write(key);
    result += key;
  }
}

std::string read_answer(Console& console) {
  std::string result;
  read_answer(console, result);
  return result;
}

}  // namespace kit
