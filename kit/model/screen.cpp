// The 80 x 25 screen model: cell storage (rows of cells behind a ring of row
// indices, rows and columns from 1), the print viewport with its scrolling,
// and teletype writing.
#include "kit/model/screen.h"

#include <algorithm>
#include <cassert>

#include "kit/model/failure.h"

namespace kit {

namespace {

constexpr std::uint8_t kBeep = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kRight = 28;
constexpr std::uint8_t kLeft = 29;
constexpr std::uint8_t kUp = 30;
constexpr std::uint8_t kDown = 31;

constexpr int kPending = Screen::kCols + 1;

// Every byte but the control codes that writing obeys is shown as its glyph.
constexpr bool is_glyph(std::uint8_t ch) {
  return ch > kDown || !(ch == kBeep || ch == kTab || ch == kLineFeed || ch == kHome ||
                         ch == kFormFeed || ch == kReturn || ch >= kRight);
}

}  // namespace

Screen::Screen() {
  blank_.fill(Cell{});
  for (int row = 0; row < kRows; ++row) slot_[row] = static_cast<std::uint8_t>(row);
}

Cell& Screen::cell(int row, int col) {
  assert(row >= 1 && row <= kRows && col >= 1 && col <= kCols);
  return rows_[slot_[row - 1]][col - 1];
}

std::string Screen::row_text(int row) const {
  std::string text(kCols, ' ');
  for (int col = 1; col <= kCols; ++col) text[col - 1] = static_cast<char>(at(row, col).ch);
  return text;
}

void Screen::set_colours(int fg, int bg) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) throw Failure{kIllegalFunctionCall};
  fg_ = fg;
  bg_ = bg;
}

void Screen::set_viewport(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > kRows) throw Failure{kIllegalFunctionCall};
  top_ = top;
  bottom_ = bottom;
  row_ = top;
  col_ = 1;
}

// The row of blanks in the current colours, made again only when the
// colours changed since the last one.
const Screen::Row& Screen::blank() {
  const Cell cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  if (!(blank_[0] == cell)) blank_.fill(cell);
  return blank_;
}

void Screen::blank_row(int row) {
  Row& cells = rows_[slot_[row - 1]];
  if (cells == blank()) return;
  cells = blank_;
  ++cell_changes_;
}

void Screen::clear_viewport() {
  for (int row = top_; row <= bottom_; ++row) blank_row(row);
  row_ = top_;
  col_ = 1;
}

void Screen::move_cursor(std::optional<int> row, std::optional<int> col) {
  if (row && !(*row == kRows || (*row >= top_ && *row <= bottom_))) throw Failure{kIllegalFunctionCall};
  if (col && (*col < 1 || *col > kCols)) throw Failure{kIllegalFunctionCall};
  if (row) row_ = *row;
  if (col) col_ = *col;
}

// Rows top+1..bottom move up one; the bottom row becomes blank. The row
// indices turn: the top row's storage becomes the new bottom row.
void Screen::scroll_up() {
  std::rotate(slot_.begin() + (top_ - 1), slot_.begin() + top_, slot_.begin() + bottom_);
  ++cell_changes_;
  rows_[slot_[bottom_ - 1]] = blank();
}

// Column 1 of the next row. The viewport's bottom row scrolls instead; row 25
// below the viewport has no next row and nothing of its own to scroll.
void Screen::end_line() {
  col_ = 1;
  if (row_ == bottom_) {
    scroll_up();
  } else if (row_ >= top_ && row_ < bottom_) {
    ++row_;
  }
}

void Screen::put_glyph(std::uint8_t ch) {
  if (col_ == kPending) end_line();
  const Cell glyph{ch, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  if (Cell& at = cell(row_, col_); !(at == glyph)) {
    at = glyph;
    ++cell_changes_;
  }
  ++col_;
}

// The glyphs at the start of `text` that fit on the cursor's row, from a
// cursor that is not pending: the cells of a row are one array, so a run of
// them is compared and written in one pass. Returns how many were written
// (at least one).
std::size_t Screen::put_glyphs(std::string_view text) {
  assert(col_ != kPending && !text.empty());
  const std::size_t room = static_cast<std::size_t>(kCols - col_ + 1);
  std::size_t n = 0;
  while (n < text.size() && n < room && is_glyph(static_cast<std::uint8_t>(text[n]))) ++n;
  Cell* cells = &cell(row_, col_);
  const auto fg = static_cast<std::uint8_t>(fg_), bg = static_cast<std::uint8_t>(bg_);
  // Up to the first cell that differs, nothing needs writing: text written
  // over itself, or blanks over blanks, only compares.
  std::size_t k = 0;
  while (k < n && cells[k] == Cell{static_cast<std::uint8_t>(text[k]), fg, bg}) ++k;
  if (k < n) ++cell_changes_;
  for (; k < n; ++k) cells[k] = Cell{static_cast<std::uint8_t>(text[k]), fg, bg};
  col_ += static_cast<int>(n);
  return n;
}

// Blanks up to the next column 8k + 1, at least one; column 81 counts as
// such a column, so a tab near the end of a row stops in the pending state.
void Screen::tab() {
  do {
    put_glyph(' ');
  } while ((col_ - 1) % 8 != 0);
}

// Codes 28-31. The pending state counts as column 80 here; the cursor stays
// on its row's columns 1-80 and inside the viewport.
void Screen::cursor_code(std::uint8_t code) {
  if (col_ == kPending) col_ = kCols;
  const bool in_view = row_ >= top_ && row_ <= bottom_;
  switch (code) {
    case kRight: col_ = std::min(col_ + 1, kCols); break;
    case kLeft: col_ = std::max(col_ - 1, 1); break;
    case kUp: if (in_view && row_ > top_) --row_; break;
    case kDown: if (in_view && row_ < bottom_) ++row_; break;
    default: assert(false);
  }
}

void Screen::write(std::string_view text, bool end_line_after) {
  if (text.size() > static_cast<std::size_t>(81 - cursor_column()) && cursor_column() != 1) {
    end_line();
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    if (is_glyph(ch) && col_ != kPending) {
      i += put_glyphs(text.substr(i)) - 1;
      continue;
    }
    switch (ch) {
      case kBeep: ++beeps_; break;
      case kTab: tab(); break;
      case kLineFeed:
      case kReturn: end_line(); break;
      case kHome: row_ = top_; col_ = 1; break;
      case kFormFeed: clear_viewport(); break;
      case kRight:
      case kLeft:
      case kUp:
      case kDown: cursor_code(ch); break;
      default: put_glyph(ch); break;
    }
  }
  if (end_line_after) end_line();
}

int Screen::take_beeps() {
  int n = beeps_;
  beeps_ = 0;
  return n;
}

}  // namespace kit
