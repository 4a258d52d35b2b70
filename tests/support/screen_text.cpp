/*
 * Converts screen rows to text, cutting columns before conversion, while one byte is still one
 * column.
 */
#include "support/screen_text.h"

#include "kit/model/cp437.h"

namespace testing_support {

std::string row_utf8(const kit::Screen& screen, int row) {
  return kit::to_utf8(screen.row_text(row));
}

std::string cells_text(const kit::Screen& screen, int row, int col, int len) {
  return screen.row_text(row).substr(col - 1, len);
}

std::string trimmed_row(const kit::Screen& screen, int row, int col) {
  std::string s = kit::to_utf8(screen.row_text(row).substr(col - 1));
  // On a blank row find_last_not_of() gives npos, and npos + 1 is 0, which erases everything.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace testing_support
