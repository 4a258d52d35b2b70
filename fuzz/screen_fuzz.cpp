// The screen model under any sequence of its operations.
//
// Input: operations one after the other, each an operation byte (its value
// mod 8 chooses) and its arguments; a number argument is one byte read as
// signed (-128 to 127), so values beyond every range come up as often as
// those within.
//   0 f b      set the colours (f, b)
//   1 t b      set the print viewport (t, b)
//   2          clear the print viewport
//   3 w r c    move the cursor: the row when bit 0 of w is set, the column
//              when bit 1 is set (left out, each is kept)
//   4 n t...   write the n bytes t, ending the line when bit 3 of the
//              operation byte is set
//   5 n c      write n times the byte c, likewise (long texts cheaply)
//   6          show the cursor
//   7 n        write n bytes of glyphs only (A, B, ... in turn), likewise
//
// After every operation: the cursor rules (fuzz/screen_rules.h), and
//  - an operation out of its rules is refused with failure 5 and changes
//    nothing; one within them is not refused: colours 0-31 on 0-15, a
//    viewport 1 <= top <= bottom <= 25, a cursor row in the viewport or 25
//    and a column 1 to 80;
//  - setting colours, the viewport or the cursor, and showing the cursor,
//    change no cell; each sets what it says (a new viewport puts the cursor
//    on its top row, column 1);
//  - clearing blanks the viewport rows in the current colours and no other,
//    with the cursor on the top row, column 1;
//  - writing changes no cell outside the viewport rows, but for row 25 when
//    the cursor stood there; it sets no colours and no viewport; its beeps
//    are the text's 7s; a text that ends in a glyph leaves that glyph, in the
//    current colours, just before the cursor; a text of at most 80 glyphs
//    stands where the fit rule puts it, and where it ends the bottom row the
//    viewport has scrolled up one row.
// At the end, every cell's colours in range.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/screen_rules.h"
#include "kit/model/failure.h"
#include "kit/model/screen.h"

namespace {

using fuzz::require;
using fuzz::same_rows;
using kit::Screen;

class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return empty() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
  int number() { return static_cast<std::int8_t>(byte()); }
  std::string_view text(std::size_t n) {
    const std::string_view t = bytes_.substr(std::min(at_, bytes_.size()), n);
    at_ += t.size();
    return t;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

bool same_cursor(const Screen& a, const Screen& b) {
  return a.cursor_row() == b.cursor_row() && a.cursor_raw_column() == b.cursor_raw_column();
}
bool same_view(const Screen& a, const Screen& b) {
  return a.view_top() == b.view_top() && a.view_bottom() == b.view_bottom();
}
bool same_colours(const Screen& a, const Screen& b) { return a.fg() == b.fg() && a.bg() == b.bg(); }

// Runs a refusable operation: refused (failure 5, nothing changed) exactly
// when it is out of its rules.
template <class Operation>
bool refused(Screen& s, bool out_of_rules, Operation operation) {
  const Screen before = s;
  try {
    operation();
  } catch (const kit::Failure& f) {
    require(f.number == kit::kIllegalFunctionCall, "a refused operation is failure 5");
    require(out_of_rules, "an operation within its rules is not refused");
    require(same_rows(s, before, 1, Screen::kRows) && same_cursor(s, before) && same_view(s, before) &&
                same_colours(s, before) && s.cursor_visible() == before.cursor_visible(),
            "a refused operation changes nothing");
    return true;
  }
  require(!out_of_rules, "an operation out of its rules is refused");
  require(same_rows(s, before, 1, Screen::kRows), "setting colours, viewport or cursor changes no cell");
  require(s.cursor_visible() == before.cursor_visible(), "only showing the cursor shows it");
  return false;
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

bool acted_on(unsigned char c) {
  return c == 7 || (c >= 9 && c <= 13) || (c >= 28 && c <= 31);
}

// A text of at most 80 glyphs, no line end: behind the cursor when it fits
// the rest of the row, else (or from the pending column) from column 1 of the
// next row. On the viewport's bottom row that scrolls the viewport up one
// row, the new bottom row blank in the current colours; on row 25 below the
// viewport it stays on row 25.
void require_glyphs_placed(const Screen& before, const Screen& s, std::string_view text) {
  const int n = static_cast<int>(text.size());
  const int raw = before.cursor_raw_column();
  const int top = before.view_top(), bottom = before.view_bottom();
  int row = before.cursor_row(), col = raw;
  if (raw == Screen::kCols + 1 || n > Screen::kCols + 1 - raw) {
    const bool in_view = row >= top && row <= bottom;
    if (in_view && row == bottom) {
      require(same_rows(s, before, top, bottom - 1, 1) &&
                  fuzz::row_of(s, bottom, kit::Cell{' ', static_cast<std::uint8_t>(s.fg()),
                                                    static_cast<std::uint8_t>(s.bg())}, n + 1),
              "a line end on the bottom row scrolls the viewport up one row, the new row blank");
    }
    if (in_view && row < bottom) ++row;
    col = 1;
  }
  require(s.row_text(row).substr(col - 1, n) == text && s.cursor_row() == row &&
              s.cursor_raw_column() == col + n,
          "a short glyph text stands where the fit rule puts it, the cursor behind it", text);
}

void write(Screen& s, std::string_view text, bool end_line) {
  const Screen before = s;
  try {
    s.write(text, end_line);
  } catch (const kit::Failure&) {
    require(false, "writing is never refused");
  }
  for (int row = 1; row <= Screen::kRows; ++row) {
    const bool in_view = row >= before.view_top() && row <= before.view_bottom();
    if (in_view || (row == Screen::kRows && before.cursor_row() == Screen::kRows)) continue;
    if (!same_rows(s, before, row, row))
      require(false, "writing changes no cell outside the viewport rows", "row " + std::to_string(row));
  }
  require(same_view(s, before) && same_colours(s, before), "writing sets no viewport and no colours");
  require(s.take_beeps() == static_cast<int>(std::count(text.begin(), text.end(), '\a')),
          "the beeps of a text are its 7s");
  if (end_line || text.empty() || acted_on(static_cast<unsigned char>(text.back()))) return;
  require(s.cursor_raw_column() >= 2, "a written glyph leaves the cursor behind it");
  const kit::Cell& last = s.at(s.cursor_row(), s.cursor_raw_column() - 1);
  require(last.ch == static_cast<unsigned char>(text.back()) && last.fg == s.fg() && last.bg == s.bg(),
          "the last glyph written stands just before the cursor, in the current colours");
  if (text.size() <= static_cast<std::size_t>(Screen::kCols) &&
      std::none_of(text.begin(), text.end(), [](char c) { return acted_on(static_cast<unsigned char>(c)); }))
    require_glyphs_placed(before, s, text);
}

void clear(Screen& s) {
  const Screen before = s;
  s.clear_viewport();
  const kit::Cell blank{' ', static_cast<std::uint8_t>(s.fg()), static_cast<std::uint8_t>(s.bg())};
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (row < s.view_top() || row > s.view_bottom()) {
      require(same_rows(s, before, row, row), "clearing changes no row outside the viewport");
      continue;
    }
    require(fuzz::row_of(s, row, blank), "clearing blanks the viewport in the current colours");
  }
  require(s.cursor_row() == s.view_top() && s.cursor_raw_column() == 1,
          "clearing puts the cursor on the top row, column 1");
}

void step(Screen& s, Input& in) {
  const std::uint8_t op = in.byte();
  const bool end_line = (op & 8) != 0;
  switch (op % 8) {
    case 0: {
      const int f = in.number(), b = in.number();
      const Screen before = s;
      if (!refused(s, !(in_range(f, 0, 31) && in_range(b, 0, 15)), [&] { s.set_colours(f, b); }))
        require(s.fg() == f && s.bg() == b && same_cursor(s, before) && same_view(s, before),
                "the colours are those set, the cursor and viewport kept");
      break;
    }
    case 1: {
      const int t = in.number(), b = in.number();
      const Screen before = s;
      if (!refused(s, !(1 <= t && t <= b && b <= Screen::kRows), [&] { s.set_viewport(t, b); }))
        require(s.view_top() == t && s.view_bottom() == b && s.cursor_row() == t &&
                    s.cursor_raw_column() == 1 && same_colours(s, before),
                "a new viewport puts the cursor on its top row, column 1");
      break;
    }
    case 2: clear(s); break;
    case 3: {
      const std::uint8_t which = in.byte();
      const int r = in.number(), c = in.number();
      const std::optional<int> row = which & 1 ? std::optional<int>(r) : std::nullopt;
      const std::optional<int> col = which & 2 ? std::optional<int>(c) : std::nullopt;
      const Screen before = s;
      const bool out = (row && !(*row == Screen::kRows || in_range(*row, s.view_top(), s.view_bottom()))) ||
                       (col && !in_range(*col, 1, Screen::kCols));
      if (!refused(s, out, [&] { s.move_cursor(row, col); }))
        require(s.cursor_row() == row.value_or(before.cursor_row()) &&
                    s.cursor_raw_column() == col.value_or(before.cursor_raw_column()) &&
                    same_view(s, before) && same_colours(s, before),
                "the cursor goes where it is moved, a part left out kept");
      break;
    }
    case 4: write(s, in.text(in.byte()), end_line); break;
    case 5: {
      const std::size_t n = in.byte();
      write(s, std::string(n, static_cast<char>(in.byte())), end_line);
      break;
    }
    case 6: {
      const Screen before = s;
      s.show_cursor();
      require(s.cursor_visible() && same_rows(s, before, 1, Screen::kRows) && same_cursor(s, before),
              "showing the cursor shows it and changes nothing else");
      break;
    }
    default: {
      std::string glyphs(in.byte(), ' ');
      for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<char>('A' + i % 26);
      write(s, glyphs, end_line);
      break;
    }
  }
  fuzz::require_cursor_rules(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Screen s;
  fuzz::require_cursor_rules(s);
  Input in(fuzz::text_of(data, size));
  while (!in.empty()) step(s, in);
  fuzz::require_cell_colours(s);
  return 0;
}
