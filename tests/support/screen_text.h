// Screen rows as text, for readable assertions on the screen model.
#pragma once

#include <string>

#include "kit/model/screen.h"

namespace testing_support {

// A row of a screen as UTF-8 text, right blanks kept.
std::string row_utf8(const kit::Screen& screen, int row);
// The text of columns [col, col + len) of a row, code page 437 bytes.
std::string cells_text(const kit::Screen& screen, int row, int col, int len);
// Columns col.. of a row as UTF-8, trailing blanks removed.
std::string trimmed_row(const kit::Screen& screen, int row, int col = 1);

}  // namespace testing_support
