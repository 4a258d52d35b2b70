// The 80 x 25 screen model: cell storage (rows of cells behind a ring of row
// indices, rows and columns from 1), the print viewport with its scrolling,
// and teletype writing.
#include "kit/model/screen.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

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
constexpr bool is_glyph_code(std::uint8_t ch) {
  return ch > kDown || !(ch == kBeep || ch == kTab || ch == kLineFeed || ch == kHome ||
                         ch == kFormFeed || ch == kReturn || ch >= kRight);
}

// The same as a table: one load a byte in the loop over a text.
constexpr std::array<bool, 256> kGlyphs = [] {
  std::array<bool, 256> table{};
  for (int ch = 0; ch < 256; ++ch) table[ch] = is_glyph_code(static_cast<std::uint8_t>(ch));
  return table;
}();

constexpr bool is_glyph(std::uint8_t ch) { return kGlyphs[ch]; }

// The texts of a run are looked at a word at a time; the last word of a
// text that is not a whole number of words overlaps the one before it.
constexpr std::uint64_t kOnes = 0x0101010101010101;

template <typename Word>
Word word_at(const std::uint8_t* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether a byte of `word` is below 32: only those can be codes.
template <typename Word>
constexpr bool has_low_byte(Word word) {
  constexpr auto ones = static_cast<Word>(kOnes);
  return ((word - ones * 32) & ~word & (ones * 0x80)) != 0;
}

// How many of the first `limit` bytes are glyphs.
std::size_t glyph_run(const std::uint8_t* bytes, std::size_t limit) {
  if (limit >= 8) {
    std::size_t n = 0;
    while (n + 8 <= limit && !has_low_byte(word_at<std::uint64_t>(bytes + n))) n += 8;
    if (n == limit || (n + 8 > limit && !has_low_byte(word_at<std::uint64_t>(bytes + limit - 8))))
      return limit;
  } else if (limit >= 4 && !has_low_byte(word_at<std::uint32_t>(bytes)) &&
             !has_low_byte(word_at<std::uint32_t>(bytes + limit - 4))) {
    return limit;
  }
  std::size_t n = 0;
  while (n < limit && is_glyph(bytes[n])) ++n;
  return n;
}

template <typename Word>
void put_word(std::uint8_t* bytes, Word word) {
  std::memcpy(bytes, &word, sizeof word);
}

// Whether the `n` bytes at `a` and at `b` differ anywhere.
bool differ(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  if (n >= 8) {
    std::uint64_t other = word_at<std::uint64_t>(a + n - 8) ^ word_at<std::uint64_t>(b + n - 8);
    for (std::size_t k = 0; k + 8 < n; k += 8) other |= word_at<std::uint64_t>(a + k) ^ word_at<std::uint64_t>(b + k);
    return other != 0;
  }
  if (n >= 4)
    return ((word_at<std::uint32_t>(a) ^ word_at<std::uint32_t>(b)) |
            (word_at<std::uint32_t>(a + n - 4) ^ word_at<std::uint32_t>(b + n - 4))) != 0;
  for (std::size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return true;
  return false;
}

// Whether a byte of the `n` at `a` is not `value`.
bool differ(const std::uint8_t* a, std::uint8_t value, std::size_t n) {
  const std::uint64_t all = kOnes * value;
  if (n >= 8) {
    std::uint64_t other = word_at<std::uint64_t>(a + n - 8) ^ all;
    for (std::size_t k = 0; k + 8 < n; k += 8) other |= word_at<std::uint64_t>(a + k) ^ all;
    return other != 0;
  }
  if (n >= 4) {
    const auto four = static_cast<std::uint32_t>(all);
    return ((word_at<std::uint32_t>(a) ^ four) | (word_at<std::uint32_t>(a + n - 4) ^ four)) != 0;
  }
  for (std::size_t k = 0; k < n; ++k)
    if (a[k] != value) return true;
  return false;
}

// The `n` bytes at `from` to `to` (apart).
void copy(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n >= 8) {
    const auto last = word_at<std::uint64_t>(from + n - 8);
    for (std::size_t k = 0; k + 8 < n; k += 8) put_word(to + k, word_at<std::uint64_t>(from + k));
    put_word(to + n - 8, last);
  } else if (n >= 4) {
    const auto first = word_at<std::uint32_t>(from), last = word_at<std::uint32_t>(from + n - 4);
    put_word(to, first);
    put_word(to + n - 4, last);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
  }
}

// `n` bytes of `value` at `to`.
void fill(std::uint8_t* to, std::uint8_t value, std::size_t n) {
  const std::uint64_t all = kOnes * value;
  if (n >= 8) {
    for (std::size_t k = 0; k + 8 < n; k += 8) put_word(to + k, all);
    put_word(to + n - 8, all);
  } else if (n >= 4) {
    put_word(to, static_cast<std::uint32_t>(all));
    put_word(to + n - 4, static_cast<std::uint32_t>(all));
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = value;
  }
}

}  // namespace

Screen::Screen() {
  blank_.ch.fill(' ');
  blank_.fg.fill(Cell{}.fg);
  blank_.bg.fill(Cell{}.bg);
  rows_.fill(blank_);
  for (int row = 0; row < kRows; ++row) slot_[row] = static_cast<std::uint8_t>(row);
}

std::string Screen::row_text(int row) const {
  const Row& cells = rows_[slot_[row - 1]];
  return std::string(cells.ch.begin(), cells.ch.end());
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
  const auto fg = static_cast<std::uint8_t>(fg_), bg = static_cast<std::uint8_t>(bg_);
  if (blank_.fg[0] != fg || blank_.bg[0] != bg) {
    blank_.fg.fill(fg);
    blank_.bg.fill(bg);
  }
  return blank_;
}

void Screen::blank_row(int row) {
  Row& cells = row_cells(row);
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
  std::uint8_t* first = slot_.data() + (top_ - 1);
  const std::uint8_t top = *first;
  std::memmove(first, first + 1, static_cast<std::size_t>(bottom_ - top_));
  slot_[bottom_ - 1] = top;
  ++cell_changes_;
  Row& cells = rows_[top];
  cells.ch.fill(' ');
  cells.fg.fill(static_cast<std::uint8_t>(fg_));
  cells.bg.fill(static_cast<std::uint8_t>(bg_));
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
  const auto fg = static_cast<std::uint8_t>(fg_), bg = static_cast<std::uint8_t>(bg_);
  Row& cells = row_cells(row_);
  const int at = col_ - 1;
  if (cells.ch[at] != ch || cells.fg[at] != fg || cells.bg[at] != bg) {
    cells.ch[at] = ch;
    cells.fg[at] = fg;
    cells.bg[at] = bg;
    ++cell_changes_;
  }
  ++col_;
}

// The glyphs at the start of `text` that fit on the cursor's row, from a
// cursor that is not pending: a run of them is compared and written as
// blocks of memory, the bytes, the foreground and the background. Returns how many were written
// (at least one).
std::size_t Screen::put_glyphs(std::string_view text) {
  assert(col_ != kPending && !text.empty());
  const std::size_t room = static_cast<std::size_t>(kCols - col_ + 1);
  const std::size_t limit = std::min(text.size(), room);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = glyph_run(bytes, limit);
  // A text written over itself, or blanks over blanks, changes nothing and
  // counts no change.
  const auto fg = static_cast<std::uint8_t>(fg_), bg = static_cast<std::uint8_t>(bg_);
  Row& cells = row_cells(row_);
  const std::size_t at = static_cast<std::size_t>(col_ - 1);
  if (differ(&cells.ch[at], bytes, n) || differ(&cells.fg[at], fg, n) || differ(&cells.bg[at], bg, n)) {
    copy(&cells.ch[at], bytes, n);
    fill(&cells.fg[at], fg, n);
    fill(&cells.bg[at], bg, n);
    ++cell_changes_;
  }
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
