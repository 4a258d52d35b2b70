// The 80 x 25 text screen as a value: cells, cursor, colours, print viewport,
// and teletype writing. Pure: no I/O.
//
// Coordinates: rows 1-25 and columns 1-80, counted from the top left. The
// cursor column may also be 81, the pending state after a glyph was written
// in column 80: the next glyph first ends the line, a line end moves down one
// row only, and "the cursor column" reads 1.
//
// Storage: 25 rows of 80 cells, and the row of storage that each screen row
// shows. Scrolling the viewport turns that ring of row indices and blanks one
// row; no cell moves. A row keeps its cells' bytes, foreground colours and
// background colours as three arrays, so a run of glyphs in one colour is
// compared and written as three blocks of memory.
//
// The cursor stands on a viewport row, or on row 25 below a viewport that
// ends higher. There a line end goes back to column 1 of row 25 and nothing
// scrolls; the cursor codes 30 and 31 leave it where it is.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <array>

namespace kit {

struct Cell {
  std::uint8_t ch = ' ';  // code page 437 byte
  std::uint8_t fg = 7;    // 0-31; 16-31 blink
  std::uint8_t bg = 0;    // 0-15
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  // Cell at (row, column), both from 1. Inline: the presenter looks at
  // every cell of every frame.
  Cell at(int row, int col) const {
    assert(row >= 1 && row <= kRows && col >= 1 && col <= kCols);
    const Row& cells = rows_[slot_[row - 1]];
    return Cell{cells.ch[col - 1], cells.fg[col - 1], cells.bg[col - 1]};
  }
  // The 80 bytes of a row.
  std::string row_text(int row) const;

  // Later writing and clearing use these; fg above 31 or bg above 15 (or
  // either below 0) is failure 5.
  void set_colours(int fg, int bg);
  int fg() const { return fg_; }
  int bg() const { return bg_; }

  // 1 <= top <= bottom <= 25, else failure 5; the cursor goes to (top, 1).
  void set_viewport(int top, int bottom);
  int view_top() const { return top_; }
  int view_bottom() const { return bottom_; }

  // Blanks in the current colours over the viewport rows; cursor to (top, 1).
  void clear_viewport();

  // Either part may be left out and is then kept. The row must lie in the
  // viewport or be 25, the column 1 to 80, else failure 5.
  void move_cursor(std::optional<int> row, std::optional<int> col);

  void show_cursor() { visible_ = true; }
  bool cursor_visible() const { return visible_; }
  int cursor_row() const { return row_; }
  // The raw column, 1 to 81 (81 is the pending state).
  int cursor_raw_column() const { return col_; }
  // "The cursor column": 1 to 80; 1 in the pending state.
  int cursor_column() const { return col_ == 81 ? 1 : col_; }

  // Teletype writing with the fit rule and the control codes 7, 9, 10, 13,
  // 11, 12 and 28-31; every other byte is shown as its glyph.
  void write(std::string_view text, bool end_line = false);

  // Beeps written (code 7) since the last take; the presenter sounds them.
  int take_beeps();

  // A count that moves on whenever a cell changes, and only then: writing a
  // text over itself leaves it. A presenter that drew this screen at the
  // same count, with the cursor where it is now, has nothing to draw. Not
  // part of the value (== ignores it).
  std::uint64_t cell_changes() const { return cell_changes_; }

  // Screens are equal when they show the same: cells, cursor, colours and
  // viewport. Beeps not yet taken do not count.
  friend bool operator==(const Screen& a, const Screen& b) {
    if (!(a.row_ == b.row_ && a.col_ == b.col_ && a.visible_ == b.visible_ && a.fg_ == b.fg_ &&
          a.bg_ == b.bg_ && a.top_ == b.top_ && a.bottom_ == b.bottom_))
      return false;
    for (int row = 0; row < kRows; ++row)
      if (a.rows_[a.slot_[row]] != b.rows_[b.slot_[row]]) return false;
    return true;
  }

 private:
  struct Row {
    std::array<std::uint8_t, kCols> ch, fg, bg;
    friend bool operator==(const Row&, const Row&) = default;
  };

  Row& row_cells(int row) { return rows_[slot_[row - 1]]; }
  void end_line();
  void scroll_up();
  void put_glyph(std::uint8_t ch);
  std::size_t put_glyphs(std::string_view text);
  void tab();
  void cursor_code(std::uint8_t code);
  void blank_row(int row);
  const Row& blank();

  std::array<Row, kRows> rows_;
  std::array<std::uint8_t, kRows> slot_;  // screen row - 1 -> row of rows_
  std::uint64_t cell_changes_ = 0;
  Row blank_;  // blanks in the colours of the last blanking (not part of the value)
  int row_ = 1, col_ = 1;
  bool visible_ = false;
  int fg_ = 7, bg_ = 0;
  int top_ = 1, bottom_ = 24;
  int beeps_ = 0;
};

}  // namespace kit
