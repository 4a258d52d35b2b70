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

// The checks below walk many cells. They read each row as the arrays the
// screen keeps it in (kit/model/screen.h: rows behind a ring of row indices,
// each row its bytes, foregrounds and backgrounds), through row_view(), and
// are left out of the coverage
// tracing: cell by cell through at() they would cost far more than the
// operations under test.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

// Every cell's colours in range.
FUZZ_UNTRACED inline void require_cell_colours(const kit::Screen& s) {
  for (int row = 1; row <= kit::Screen::kRows; ++row) {
    const kit::Screen::RowView cells = s.row_view(row);
    for (int i = 0; i < kit::Screen::kCols; ++i)
      if (cells.fg[i] > 31 || cells.bg[i] > 15)
        require(false, "every cell's colours are in range",
                "row " + std::to_string(row) + " column " + std::to_string(i + 1));
  }
}

// Rows first..last of screen a hold the cells of rows first + shift..last +
// shift of screen b.
FUZZ_UNTRACED inline bool same_rows(const kit::Screen& a, const kit::Screen& b, int first, int last,
                                    int shift = 0) {
  constexpr std::size_t n = kit::Screen::kCols;
  for (int row = first; row <= last; ++row) {
    const kit::Screen::RowView x = a.row_view(row), y = b.row_view(row + shift);
    if (std::memcmp(x.ch, y.ch, n) != 0 || std::memcmp(x.fg, y.fg, n) != 0 || std::memcmp(x.bg, y.bg, n) != 0)
      return false;
  }
  return true;
}

// Every cell of columns from..80 of row `row` is `cell`.
FUZZ_UNTRACED inline bool row_of(const kit::Screen& s, int row, kit::Cell cell, int from = 1) {
  const kit::Screen::RowView cells = s.row_view(row);
  for (int i = from - 1; i < kit::Screen::kCols; ++i)
    if (cells.ch[i] != cell.ch || cells.fg[i] != cell.fg || cells.bg[i] != cell.bg) return false;
  return true;
}

}  // namespace fuzz
