// The rules every screen must keep, whatever was done to it: the screen
// target checks them after each operation, the program targets after each
// change the console hands to its presenter.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "kit/model/screen.h"

namespace fuzz {

// The viewport lies within rows 1-25; the cursor stands on a viewport row or
// on row 25, in columns 1-80 or the pending column 81, and "the cursor
// column" reads 1 in the pending state; the colours are in range.
inline void require_cursor_rules(const kit::Screen& s) {
  require(s.view_top() >= 1 && s.view_top() <= s.view_bottom() &&
              s.view_bottom() <= kit::Screen::kRows,
          "the viewport lies within rows 1 to 25, top not below bottom");
  const int row = s.cursor_row();
  require(row == kit::Screen::kRows || (row >= s.view_top() && row <= s.view_bottom()),
          "the cursor stands on a viewport row or on row 25");
  const int raw = s.cursor_raw_column();
  require(raw >= 1 && raw <= kit::Screen::kCols + 1, "the cursor column is 1 to 81");
  require(s.cursor_column() == (raw == kit::Screen::kCols + 1 ? 1 : raw),
          "the cursor column reads 1 in the pending state and the column otherwise");
  require(s.fg() >= 0 && s.fg() <= 31 && s.bg() >= 0 && s.bg() <= 15,
          "the colours are foreground 0-31 and background 0-15");
}

// The checks below walk many cells. They read each cell through the
// screen's inline at(), and are left out of the coverage tracing: traced
// cell by cell they would cost far more than the operations under test.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

// Every cell's colours in range.
FUZZ_UNTRACED inline void require_cell_colours(const kit::Screen& s) {
  for (int row = 1; row <= kit::Screen::kRows; ++row)
    for (int col = 1; col <= kit::Screen::kCols; ++col) {
      const kit::Cell cell = s.at(row, col);
      if (cell.fg > 31 || cell.bg > 15)
        require(false, "every cell's colours are in range",
                "row " + std::to_string(row) + " column " + std::to_string(col));
    }
}

// Rows first..last of screen a hold the cells of rows first + shift..last +
// shift of screen b.
FUZZ_UNTRACED inline bool same_rows(const kit::Screen& a, const kit::Screen& b, int first, int last,
                                    int shift = 0) {
  for (int row = first; row <= last; ++row)
    for (int col = 1; col <= kit::Screen::kCols; ++col)
      if (a.at(row, col) != b.at(row + shift, col)) return false;
  return true;
}

// Every cell of columns from..80 of row `row` is `cell`.
FUZZ_UNTRACED inline bool row_of(const kit::Screen& s, int row, kit::Cell cell, int from = 1) {
  for (int col = from; col <= kit::Screen::kCols; ++col)
    if (s.at(row, col) != cell) return false;
  return true;
}

}  // namespace fuzz
