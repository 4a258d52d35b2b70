/*
 * Asks one yes-or-no question on a given row through the line editor, and clears the viewport only
 * when the answer is to quit.
 */
#include "kit/screens/quit_question.h"

#include "kit/channels/console.h"
#include "kit/model/answers.h"
#include "kit/model/cp437.h"
#include "kit/screens/line_editor.h"

namespace kit {

bool ask_to_quit(Console& console, const QuitPlace& place, std::string& answer) {
  static const std::string question = cp437("Lopetetaanko (k/e) ? ");
  console.move_cursor(place.row, place.blank_column);
  console.write(Console::repeat(place.blank_count, ' '), true);
  // The blanking ended its line, so the cursor must be placed again.
  console.move_cursor(place.row, place.column);
  console.write(question);
  read_answer(console, answer);
  if (answer != kEscAnswer && !is_yes(answer)) return false;
  console.clear_viewport();
  return true;
}

}  // namespace kit
