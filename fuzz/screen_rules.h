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

// The checks below walk many cells. They read each row as the array of 80
// cells the screen keeps it in (kit/model/screen.cpp: rows behind a ring of
// row indices, so one row's cells are together but rows are not in order),
// from the row's first cell's address, and are left out of the coverage
// tracing: cell by cell through at() they would cost far more than the
// operations under test.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

// Every cell's colours in range.
FUZZ_UNTRACED inline void require_cell_colours(const kit::Screen& s) {
  for (int row = 1; row <= kit::Screen::kRows; ++row) {
    const kit::Cell* cells = &s.at(row, 1);
    for (int i = 0; i < kit::Screen::kCols; ++i)
      if (cells[i].fg > 31 || cells[i].bg > 15)
        require(false, "every cell's colours are in range",
                "row " + std::to_string(row) + " column " + std::to_string(i + 1));
  }
}

// Rows first..last of screen a hold the cells of rows first + shift..last +
// shift of screen b (three bytes a cell, no padding).
FUZZ_UNTRACED inline bool same_rows(const kit::Screen& a, const kit::Screen& b, int first, int last,
                                    int shift = 0) {
  static_assert(sizeof(kit::Cell) == 3);
  for (int row = first; row <= last; ++row)
    if (std::memcmp(&a.at(row, 1), &b.at(row + shift, 1), kit::Screen::kCols * sizeof(kit::Cell)) != 0)
      return false;
  return true;
}

// Every cell of columns from..80 of row `row` is `cell`.
FUZZ_UNTRACED inline bool row_of(const kit::Screen& s, int row, kit::Cell cell, int from = 1) {
  const kit::Cell* cells = &s.at(row, 1);
  for (int i = from - 1; i < kit::Screen::kCols; ++i)
    if (cells[i].ch != cell.ch || cells[i].fg != cell.fg || cells[i].bg != cell.bg) return false;
  return true;
}

}  // namespace fuzz
