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

// The checks below walk many cells. They read them as the one row-major
// array the screen keeps them in (kit/model/screen.cpp), from the first cell's
// address, and are left out of the coverage tracing: cell by cell through
// at() they would cost far more than the operations under test.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

// Every cell's colours in range.
FUZZ_UNTRACED inline void require_cell_colours(const kit::Screen& s) {
  const kit::Cell* cells = &s.at(1, 1);
  for (int i = 0; i < kit::Screen::kRows * kit::Screen::kCols; ++i)
    if (cells[i].fg > 31 || cells[i].bg > 15)
      require(false, "every cell's colours are in range", "cell " + std::to_string(i));
}

// Rows first..last of screen a hold the cells of rows first + shift..last +
// shift of screen b (three bytes a cell, no padding).
FUZZ_UNTRACED inline bool same_rows(const kit::Screen& a, const kit::Screen& b, int first, int last,
                                    int shift = 0) {
  static_assert(sizeof(kit::Cell) == 3);
  if (first > last) return true;
  const std::size_t count = static_cast<std::size_t>(last - first + 1) * kit::Screen::kCols;
  return std::memcmp(&a.at(first, 1), &b.at(first + shift, 1), count * sizeof(kit::Cell)) == 0;
}

// Every cell of columns from..80 of row `row` is `cell`.
FUZZ_UNTRACED inline bool row_of(const kit::Screen& s, int row, kit::Cell cell, int from = 1) {
  const kit::Cell* cells = &s.at(row, 1);
  for (int i = from - 1; i < kit::Screen::kCols; ++i)
    if (cells[i].ch != cell.ch || cells[i].fg != cell.fg || cells[i].bg != cell.bg) return false;
  return true;
}

}  // namespace fuzz
