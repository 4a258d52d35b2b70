// The screen model: teletype writing, control codes, the viewport, failures.
#include "kit/model/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "kit/model/failure.h"
#include "support/failure_of.h"
#include "support/screen_text.h"

namespace {

using testing_support::failure_of;

using kit::Cell;
using kit::Screen;
using testing_support::cells_text;

// Every row of the screen holds its own letter ('A' on row 1, ...) in column 1
// and the rest blank, so moved and untouched rows can be told apart.
Screen lettered() {
  Screen s;
  s.set_viewport(1, 25);
  for (int row = 1; row <= 25; ++row) {
    s.move_cursor(row, 1);
    s.write(std::string(1, static_cast<char>('A' + row - 1)));
  }
  // Setting a viewport also sends the cursor to its first row, so the caller gets the starting
  // rows 1-24, the cursor at (1, 1) and the colours still 7 on 0.
  s.set_viewport(1, 24);
  return s;
}

// Row r starts out with 'A' + r - 1, so row 25 holds 'Y'. After one scroll a row inside the
// viewport holds the letter of the row below it.
char first_of(const Screen& s, int row) { return static_cast<char>(s.at(row, 1).ch); }

// The raw column runs from 1 to 81. 81 is the pending state after a glyph in column 80, which
// cursor_column() reports as 1, so only the raw value tells the two apart.
void expect_cursor(const Screen& s, int row, int raw_col) {
  EXPECT_EQ(s.cursor_row(), row);
  EXPECT_EQ(s.cursor_raw_column(), raw_col);
}

TEST(Screen, StartsBlankWithHiddenCursorAtTopLeftInSevenOnZero) {
  Screen s;
  EXPECT_FALSE(s.cursor_visible());
  expect_cursor(s, 1, 1);
  EXPECT_EQ(s.fg(), 7);
  EXPECT_EQ(s.bg(), 0);
  EXPECT_EQ(s.view_top(), 1);
  EXPECT_EQ(s.view_bottom(), 24);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row_text(row), std::string(80, ' '));
  // Row 25 lies below the starting viewport 1-24 but is a row of the screen all the same, blank in
  // the same colours.
  EXPECT_EQ(s.at(25, 80), (Cell{' ', 7, 0}));
  s.show_cursor();
  EXPECT_TRUE(s.cursor_visible());
}

// A cell keeps the colours that were set when it was written. The later change to 12 leaves the
// 'a' at 30 on 1, and the cell nobody wrote stays 7 on 0.
TEST(Screen, GlyphsTakeTheColoursOfTheirWriting) {
  Screen s;
  s.set_colours(30, 1);  // blinking 14 on blue
  s.write("a");
  s.set_colours(12, 1);
  s.write("b");
  EXPECT_EQ(s.at(1, 1), (Cell{'a', 30, 1}));
  EXPECT_EQ(s.at(1, 2), (Cell{'b', 12, 1}));
  EXPECT_EQ(s.at(1, 3), (Cell{' ', 7, 0}));
}

// Where writing a text from a starting column leaves the text and the cursor.
struct FitCase {
  const char* name;
  int start_col;
  std::string text;
  // Asks for a line end after the text. From the pending column this costs one row, not two: 80
  // glyphs and a line end leave the cursor at (2, 1).
  bool end_line;
  int text_row, text_col;  // where the text's first glyph lands
  int cursor_row, cursor_raw_col;
};

// A text that starts past column 1 and has more bytes than there are columns left ends the line
// first. From column 71 there are 10 left: 10 glyphs stay and leave raw column 81, 11 move to row
// 2 and leave column 12. From 78 the four bytes of "a\r\rb" exceed the three columns left, so 'a'
// lands on row 2, the two codes lead to row 4 and 'b' leaves column 2.
TEST(Screen, WritingFollowsTheFitRuleAndThePendingColumn) {
  const FitCase cases[] = {
      {"full row stays pending", 1, std::string(80, 'x'), false, 1, 1, 1, 81},
      {"full row then line end moves down one row", 1, std::string(80, 'x'), true, 1, 1, 2, 1},
      {"exact fit from column 71", 71, std::string(10, 'x'), false, 1, 71, 1, 81},
      {"one too many from column 71 ends the line first", 71, std::string(11, 'x'), false,
       2, 1, 2, 12},
      {"column 1 never ends the line first", 1, std::string(100, 'x'), false, 1, 1, 2, 21},
      {"short text with a line end", 5, "abc", true, 1, 5, 2, 1},
      {"empty text with a line end", 40, "", true, 1, 40, 2, 1},
      {"control codes count for the fit", 78, "a\r\rb", false, 2, 1, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.move_cursor(1, c.start_col);
    s.write(c.text, c.end_line);
    // An empty text has no first glyph to look for, so only its cursor is checked.
    if (!c.text.empty()) {
      EXPECT_EQ(s.at(c.text_row, c.text_col).ch, static_cast<std::uint8_t>(c.text[0]));
    }
    expect_cursor(s, c.cursor_row, c.cursor_raw_col);
  }
}

TEST(Screen, PendingColumnReadsOneAndTheNextGlyphEndsTheLine) {
  Screen s;
  s.write(std::string(80, 'x'));
  EXPECT_EQ(s.cursor_raw_column(), 81);
  EXPECT_EQ(s.cursor_column(), 1);
  s.write("abc");  // the cursor column reads 1: no extra line end before the text
  EXPECT_EQ(cells_text(s, 2, 1, 4), "abc ");
  // A blank row 3 shows that one line end took place between the two writes, not two.
  EXPECT_EQ(s.row_text(3), std::string(80, ' '));
  expect_cursor(s, 2, 4);
}

// 161 bytes from column 1 fill two rows, and the last one lands on row 3. Each row is left only
// when the next glyph arrives, so no blank row appears between them.
TEST(Screen, LongTextWrapsRowByRow) {
  Screen s;
  s.write(std::string(80, 'a') + std::string(80, 'b') + "c");
  EXPECT_EQ(s.row_text(1), std::string(80, 'a'));
  EXPECT_EQ(s.row_text(2), std::string(80, 'b'));
  EXPECT_EQ(cells_text(s, 3, 1, 2), "c ");
  expect_cursor(s, 3, 2);
}

// One control code written at a starting point.
struct CodeCase {
  const char* name;
  // The viewport is part of each case because home, clear, up and down depend on it, while the
  // sideways codes do not.
  int top, bottom;
  int row, col;  // start; col 81 is the pending state, reached by writing
  std::string text;
  int cursor_row, cursor_raw_col;
};

// Tab stops are columns 1, 9, 17 and so on, and a tab writes 8 - (col - 1) % 8 blanks: seven from
// column 10, one from 16, eight from 73, which ends at raw column 81. From pending the line ends
// first, and eight blanks on row 6 lead to column 9. Left and right take pending as column 80,
// hence 79 and 80.
TEST(Screen, ControlCodesMoveTheCursor) {
  const CodeCase cases[] = {
      {"beep", 1, 24, 5, 10, "\a", 5, 10},
      {"line feed", 1, 24, 5, 10, "\n", 6, 1},
      {"carriage return", 1, 24, 5, 10, "\r", 6, 1},
      {"line end from pending", 1, 24, 5, 81, "\r", 6, 1},
      {"home to the viewport top", 12, 21, 15, 30, "\v", 12, 1},
      {"clear sends the cursor to the top", 12, 21, 15, 30, "\f", 12, 1},
      {"right", 1, 24, 5, 10, "\x1c", 5, 11},
      {"right stops at column 80", 1, 24, 5, 80, "\x1c", 5, 80},
      {"right from pending", 1, 24, 5, 81, "\x1c", 5, 80},
      {"left", 1, 24, 5, 10, "\x1d", 5, 9},
      {"left stops at column 1", 1, 24, 5, 1, "\x1d", 5, 1},
      {"left from pending", 1, 24, 5, 81, "\x1d", 5, 79},
      {"up", 12, 21, 15, 10, "\x1e", 14, 10},
      {"up stops at the viewport top", 12, 21, 12, 10, "\x1e", 12, 10},
      {"down", 12, 21, 15, 10, "\x1f", 16, 10},
      {"down stops at the viewport bottom", 12, 21, 21, 10, "\x1f", 21, 10},
      {"up stays on row 25 below the viewport", 12, 21, 25, 10, "\x1e", 25, 10},
      {"down stays on row 25 below the viewport", 12, 21, 25, 10, "\x1f", 25, 10},
      {"tab from 10", 1, 24, 5, 10, "\t", 5, 17},
      {"tab from 9 gives eight blanks", 1, 24, 5, 9, "\t", 5, 17},
      {"tab from 16 gives one blank", 1, 24, 5, 16, "\t", 5, 17},
      {"tab from 1", 1, 24, 5, 1, "\t", 5, 9},
      {"tab from 73 reaches the pending column", 1, 24, 5, 73, "\t", 5, 81},
      {"tab from 80", 1, 24, 5, 80, "\t", 5, 81},
      {"tab from pending starts the next row", 1, 24, 5, 81, "\t", 6, 9},
      {"two tabs", 1, 24, 5, 3, "\t\t", 5, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s = lettered();
    // The viewport has to come before the cursor: setting it moves the cursor to its top row, and
    // move_cursor refuses rows outside it other than 25.
    s.set_viewport(c.top, c.bottom);
    // move_cursor refuses column 81, so the pending state needs a real glyph in column 80.
    if (c.col == 81) {
      s.move_cursor(c.row, 80);
      s.write("z");
    } else {
      s.move_cursor(c.row, c.col);
    }
    // Taken after the 'z' of the pending cases, so that the comparison below sees only what the
    // code itself did.
    Screen before = s;
    s.write(c.text);
    expect_cursor(s, c.cursor_row, c.cursor_raw_col);
    // Only the clear and the tab's blanks touch cells.
    if (c.text != "\f" && c.text[0] != '\t') {
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row_text(row), before.row_text(row));
    }
  }
}

TEST(Screen, BeepsAreCountedUntilTakenAndShowNothing) {
  Screen s;
  s.write("\a\ax\a");
  EXPECT_EQ(cells_text(s, 1, 1, 2), "x ");
  Screen shown;
  shown.write("x");
  EXPECT_EQ(s, shown);  // beeps not yet taken are not part of what is shown
  // Taking the beeps also sets their count back, so the second call gives 0. The 'x' between them
  // stands in column 1 because a beep uses no column.
  EXPECT_EQ(s.take_beeps(), 3);
  EXPECT_EQ(s.take_beeps(), 0);
}

// From column 3 the next stop is 9, so the tab overwrites the six cells 3 to 8 in 14 on 1. The 'i'
// in column 9 keeps its glyph and its old colours.
TEST(Screen, TabWritesBlanksInTheCurrentColours) {
  Screen s;
  s.write("abcdefghijkl");
  s.move_cursor(1, 3);
  s.set_colours(14, 1);
  s.write("\t");
  EXPECT_EQ(cells_text(s, 1, 1, 12), "ab      ijkl");
  for (int col = 3; col <= 8; ++col) EXPECT_EQ(s.at(1, col), (Cell{' ', 14, 1}));
  EXPECT_EQ(s.at(1, 9), (Cell{'i', 7, 0}));
}

TEST(Screen, BytesOtherThanTheControlCodesAreGlyphs) {
  // The length 13 is needed because the text begins with a zero byte, at which a string made from
  // a plain literal would end. The bytes left out between 7 and 31 are the control codes.
  const std::string glyphs = std::string("\0\1\2\3\4\5\6\x08\x0e\x0f\x10\x1a\x1b", 13) +
                             "\x7f\x80\xb3\xc4\xff";
  Screen s;
  s.write(glyphs);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // Without the cast a byte such as 0x80 would be negative where char is signed and would not
    // equal the cell's unsigned value.
    EXPECT_EQ(s.at(1, static_cast<int>(i) + 1).ch, static_cast<std::uint8_t>(glyphs[i])) << i;
  }
  expect_cursor(s, 1, static_cast<int>(glyphs.size()) + 1);
}

// The line end on row 21 moves rows 13-21 up by one and opens a blank row 21. Rows 1-11 and 22-25
// must keep their letters, which a scroll of the whole screen would not leave.
TEST(Screen, LineEndOnTheViewportBottomScrollsTheViewportOnly) {
  Screen s = lettered();
  s.set_viewport(12, 21);
  s.set_colours(3, 4);
  s.move_cursor(21, 5);
  s.write("x", true);
  for (int row = 1; row <= 11; ++row) EXPECT_EQ(first_of(s, row), 'A' + row - 1) << row;
  // Row 12 now shows 'M', the letter row 13 had, so the expected letter is one further than in the
  // untouched rows.
  for (int row = 12; row <= 20; ++row) EXPECT_EQ(first_of(s, row), 'A' + row) << row;
  EXPECT_EQ(cells_text(s, 20, 1, 6), "U   x ");  // the written row moved up with the rest
  // The row that a scroll opens takes the colours set at that moment, 3 on 4, not the starting 7
  // on 0.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.at(21, col), (Cell{' ', 3, 4})) << col;
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(first_of(s, row), 'A' + row - 1) << row;
  expect_cursor(s, 21, 1);
}

// Scrolling turns the rows' storage; the value is what the rows show. A
// viewport scrolled past all its rows several times equals the same screen
// written without scrolling, and a second scroll region keeps both right.
TEST(Screen, ScreensThatShowTheSameAreEqualHoweverTheyScrolled) {
  Screen scrolled = lettered();
  scrolled.set_viewport(12, 21);
  // The first nine line ends walk from row 12 to row 21 and the other 28 scroll. Rows 12-20 are
  // left with 28 to 36 and row 21 is blank.
  for (int k = 0; k < 37; ++k) scrolled.write(std::to_string(k), true);
  scrolled.set_viewport(3, 5);
  scrolled.write("q", true);
  scrolled.write("r", true);
  scrolled.write("s", true);
  scrolled.write("t", true);

  Screen written = lettered();
  written.set_viewport(12, 21);
  // The same end state written in place: row 12 gets 28 and row 20 gets 36, each over the letter
  // that stood there.
  for (int row = 12; row <= 20; ++row) {
    written.move_cursor(row, 1);
    written.write(std::to_string(row - 12 + 28) + " ");
  }
  written.move_cursor(21, 1);
  written.write(" ");
  written.set_viewport(3, 5);
  for (int row = 3; row <= 5; ++row) {
    // Indexing the literal gives 's' for row 3, 't' for row 4 and a blank for row 5. That is what
    // "q", "r", "s" and "t" leave in three rows after two scrolls.
    written.move_cursor(row, 1);
    written.write(std::string(1, "st "[row - 3]) + " ");
  }
  // Puts the cursor where the last scroll left it on the other screen.
  written.move_cursor(5, 1);
  EXPECT_EQ(cells_text(scrolled, 12, 1, 3), "28 ");
  EXPECT_EQ(cells_text(scrolled, 20, 1, 3), "36 ");
  EXPECT_EQ(first_of(scrolled, 22), 'V');
  EXPECT_EQ(scrolled, written);
}

// The cells' change count moves on with every change of a cell (written,
// blanked, scrolled), stays where nothing in a cell changes, and is not
// part of the value.
TEST(Screen, CellChangeCountMovesOnWithEveryChangedCellOnly) {
  Screen s;
  const Screen before = s;
  struct Step {
    const char* what;
    std::function<void(Screen&)> step;
    bool changes_a_cell;
  };
  // The steps run in order on one screen and build on each other: the blanks change cells because
  // the colours step came before them. The scroll must move the count on even though clearing has
  // left rows 2-10 all alike.
  const Step steps[] = {
      {"a glyph", [](Screen& s) { s.write("a"); }, true},
      {"the same glyph over itself", [](Screen& s) { s.move_cursor(1, 1); s.write("a"); }, false},
      {"a line end", [](Screen& s) { s.write("", true); }, false},
      {"a cursor move", [](Screen& s) { s.move_cursor(3, 4); }, false},
      {"colours", [](Screen& s) { s.set_colours(1, 2); }, false},
      {"blanks in new colours", [](Screen& s) { s.write("  "); }, true},
      {"the same blanks again", [](Screen& s) { s.move_cursor(3, 4); s.write("  "); }, false},
      {"a viewport", [](Screen& s) { s.set_viewport(2, 10); }, false},
      {"clearing it", [](Screen& s) { s.clear_viewport(); }, true},
      {"clearing it again", [](Screen& s) { s.clear_viewport(); }, false},
      {"a scroll", [](Screen& s) { s.move_cursor(10, 1); s.write("", true); }, true},
      {"the cursor shown", [](Screen& s) { s.show_cursor(); }, false},
  };
  for (const Step& step : steps) {
    const auto count = s.cell_changes();
    step.step(s);
    // Only whether the count moved is checked, not by how much, so one write may count once or
    // once for each cell.
    EXPECT_EQ(s.cell_changes() != count, step.changes_a_cell) << step.what;
  }
  // An 'x' replaced by a blank in the starting colours leaves the cells as they began, but each of
  // the two writes changed a cell.
  Screen other;
  other.write("x");
  other.move_cursor(1, 1);
  other.write(" ");
  other.move_cursor(1, 1);
  EXPECT_EQ(other, before);  // a different count, the same screen
  EXPECT_NE(other.cell_changes(), before.cell_changes());
}

// A text is written a run of glyphs at a time, looked at in words of
// several bytes: whatever its length and wherever in it a code or a changed
// cell lies, it shows what its bytes written one by one show, and the
// change count moves exactly when a cell changed.
TEST(Screen, RunsOfEveryLengthShowWhatTheirBytesOneByOneShow) {
  for (std::size_t length = 1; length <= 80; ++length) {
    // The first, middle and last byte, where a run begins, is split or ends. For length 1 all
    // three are position 0.
    for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      // '\0' stands for no code at all here: the text then stays letters only, and the overwriting
      // checks further down run.
      for (const char code : {'\0', '\t', '\r', '\x1d'}) {
        std::string text;
        // Neighbouring letters differ, so a glyph that is lost or shifted by one shows up in the
        // row.
        for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('a' + k % 26);
        if (code != '\0') text[at] = code;
        Screen whole, bytes;
        for (Screen* s : {&whole, &bytes}) {
          s->set_colours(2, 1);
          // Column 1 matters: there the fit rule never ends the line first. From a later column a
          // long text could move to row 6 as a whole while its single bytes, each of which fits,
          // began on row 5.
          s->move_cursor(5, 1);
        }
        whole.write(text);
        for (const char ch : text) bytes.write(std::string(1, ch));
        ASSERT_EQ(whole.row_text(5), bytes.row_text(5)) << length << " " << at << " " << int(code);
        // Comparing the whole screens also covers row 6, which a tab can reach: at position 40 of
        // 80 it goes from column 41 to 49, and the 39 letters after it need more than the 32
        // columns left.
        ASSERT_EQ(whole, bytes) << length << " " << at << " " << int(code);

        // Glyphs over themselves change nothing; one other byte, or the same
        // bytes in other colours, do.
        if (code != '\0') continue;
        const auto count = whole.cell_changes();
        whole.move_cursor(5, 1);
        whole.write(text);
        EXPECT_EQ(whole.cell_changes(), count) << length << " " << at;
        std::string other = text;
        // The text has only small letters, so 'Z' is a change at whichever position it lands.
        other[at] = 'Z';
        whole.move_cursor(5, 1);
        whole.write(other);
        EXPECT_NE(whole.cell_changes(), count) << length << " " << at;
        EXPECT_EQ(whole.at(5, static_cast<int>(at) + 1).ch, 'Z');
        const auto recoloured = whole.cell_changes();
        // The glyphs stay as they are and only the background goes from 1 to 3, so a comparison of
        // glyphs alone would miss this change.
        whole.set_colours(2, 3);
        whole.move_cursor(5, 1);
        whole.write(other);
        EXPECT_NE(whole.cell_changes(), recoloured) << length << " " << at;
        EXPECT_EQ(whole.at(5, static_cast<int>(length)).bg, 3);
      }
    }
  }
}

// The 'y' in the corner leaves the cursor pending and nothing moves yet. The 'z' ends the line,
// which scrolls rows 1-24 and carries the 'y' up to row 23 before 'z' lands at (24, 1).
TEST(Screen, GlyphAfterTheBottomRightCornerScrolls) {
  Screen s = lettered();
  s.move_cursor(24, 80);
  s.write("y");
  s.write("z");
  EXPECT_EQ(s.at(23, 80).ch, 'y');
  EXPECT_EQ(cells_text(s, 24, 1, 2), "z ");
  EXPECT_EQ(first_of(s, 1), 'B');
  EXPECT_EQ(first_of(s, 25), 'Y');
  expect_cursor(s, 24, 2);
}

// The form feed wipes the "ab" just written on row 4 along with the rest of rows 3-5, and "cd"
// goes on from the viewport's top row. Rows 2 and 6 border the viewport and show that the clear
// stops there.
TEST(Screen, FormFeedInsideATextClearsAndWritingGoesOn) {
  Screen s = lettered();
  s.set_viewport(3, 5);
  s.move_cursor(4, 1);
  s.write("ab\fcd");
  EXPECT_EQ(cells_text(s, 3, 1, 3), "cd ");
  EXPECT_EQ(s.row_text(4), std::string(80, ' '));
  EXPECT_EQ(first_of(s, 2), 'B');
  EXPECT_EQ(first_of(s, 6), 'F');
}

TEST(Screen, ClearingTheViewportLeavesOtherRowsAlone) {
  Screen s = lettered();
  s.set_viewport(1, 23);
  s.set_colours(15, 1);
  s.move_cursor(10, 10);
  s.clear_viewport();
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(s.at(row, col), (Cell{' ', 15, 1}));
  }
  EXPECT_EQ(first_of(s, 24), 'X');
  EXPECT_EQ(first_of(s, 25), 'Y');
  EXPECT_EQ(s.at(24, 1).fg, 7);
  expect_cursor(s, 1, 1);
}

// A line end on row 25 outside the viewport only returns to column 1 of the same row: nothing
// scrolls and nothing is blanked. The ten letters need more than the six columns from 75, so they
// start at column 1.
TEST(Screen, RowTwentyFiveBelowTheViewportNeverScrolls) {
  Screen s = lettered();
  Screen before = s;
  s.move_cursor(25, 75);
  s.write("abcdefghij");  // too long for columns 75-80: the line ends first
  EXPECT_EQ(cells_text(s, 25, 1, 11), "abcdefghij ");
  expect_cursor(s, 25, 11);
  s.write("", true);
  expect_cursor(s, 25, 1);
  s.move_cursor(25, 78);
  s.write("xyz");  // fills to column 80, then wraps onto row 25 itself
  EXPECT_EQ(cells_text(s, 25, 78, 3), "xyz");
  s.write("w");
  // 'w' has replaced the 'a', and the 'b' from the first text is still there because the wrap
  // cleared nothing.
  EXPECT_EQ(cells_text(s, 25, 1, 2), "wb");
  expect_cursor(s, 25, 2);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(s.row_text(row), before.row_text(row)) << row;
}

// Here row 25 belongs to the viewport, so the same line end does scroll: 'Y' moves to row 24 and
// row 25 becomes blank.
TEST(Screen, ViewportReachingRowTwentyFiveScrollsIt) {
  Screen s = lettered();
  s.set_viewport(20, 25);
  s.move_cursor(25, 1);
  s.write("", true);
  EXPECT_EQ(first_of(s, 19), 'S');
  EXPECT_EQ(first_of(s, 20), 'U');
  EXPECT_EQ(first_of(s, 24), 'Y');
  EXPECT_EQ(first_of(s, 25), ' ');
  expect_cursor(s, 25, 1);
}

TEST(Screen, ColoursOutsideTheirRangesAreFailureFive) {
  struct Case { int fg, bg; bool ok; };
  const Case cases[] = {
      {7, 1, true}, {15, 1, true}, {14, 1, true}, {12, 1, true}, {0, 0, true}, {31, 15, true},
      {32, 0, false}, {-1, 0, false}, {0, 16, false}, {0, -1, false}, {255, 255, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fg << " on " << c.bg);
    Screen s;
    // Colours other than the starting 7 on 0, so that a refusal which reset them would be noticed.
    // With 0 on 16 the foreground alone would be valid, and it must not be taken either.
    s.set_colours(2, 3);
    if (c.ok) {
      s.set_colours(c.fg, c.bg);
      EXPECT_EQ(s.fg(), c.fg);
      EXPECT_EQ(s.bg(), c.bg);
    } else {
      EXPECT_EQ(failure_of([&] { s.set_colours(c.fg, c.bg); }), 5);
      EXPECT_EQ(s.fg(), 2);  // a refused request changes nothing
      EXPECT_EQ(s.bg(), 3);
    }
  }
}

// The rule is 1 <= top <= bottom <= 25. A single row is enough, and 26 to 26 is refused although
// its order is right.
TEST(Screen, ViewportNeedsOrderedRowsOfTheScreen) {
  struct Case { int top, bottom; bool ok; };
  const Case cases[] = {
      {12, 21, true}, {1, 25, true}, {25, 25, true}, {1, 1, true},
      {0, 5, false}, {5, 4, false}, {1, 26, false}, {26, 26, false}, {-3, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " to " << c.bottom);
    Screen s;
    // Away from column 1 and from every top row in the table, so that an accepted viewport visibly
    // moves the cursor and a refused one visibly does not.
    s.move_cursor(10, 10);
    if (c.ok) {
      s.set_viewport(c.top, c.bottom);
      EXPECT_EQ(s.view_top(), c.top);
      EXPECT_EQ(s.view_bottom(), c.bottom);
      expect_cursor(s, c.top, 1);
    } else {
      EXPECT_EQ(failure_of([&] { s.set_viewport(c.top, c.bottom); }), 5);
      EXPECT_EQ(s.view_top(), 1);
      EXPECT_EQ(s.view_bottom(), 24);
      expect_cursor(s, 10, 10);
    }
  }
}

// An absent part keeps its value: only a row of 18 gives (18, 30). Rows 22 and 24 are on the
// screen but refused, as 25 is the only row allowed outside the viewport. The zeros in the refused
// cases are not looked at.
TEST(Screen, CursorMovesToViewportRowsOrRowTwentyFive) {
  struct Case { std::optional<int> row, col; bool ok; int row_after, col_after; };
  // Viewport 12-21, cursor at (15, 30) before each move.
  const Case cases[] = {
      {12, 1, true, 12, 1},       {21, 80, true, 21, 80},  {25, 40, true, 25, 40},
      {std::nullopt, 7, true, 15, 7}, {18, std::nullopt, true, 18, 30},
      {std::nullopt, std::nullopt, true, 15, 30},
      {11, 1, false, 0, 0},  {22, 1, false, 0, 0}, {24, 1, false, 0, 0}, {0, 1, false, 0, 0},
      {26, 1, false, 0, 0},  {15, 0, false, 0, 0}, {15, 81, false, 0, 0},
      {std::nullopt, 81, false, 0, 0}, {11, std::nullopt, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row.value_or(-1) << "," << c.col.value_or(-1));
    Screen s;
    s.set_viewport(12, 21);
    s.move_cursor(15, 30);
    if (c.ok) {
      s.move_cursor(c.row, c.col);
      expect_cursor(s, c.row_after, c.col_after);
    } else {
      EXPECT_EQ(failure_of([&] { s.move_cursor(c.row, c.col); }), 5);
      expect_cursor(s, 15, 30);  // neither part moved
    }
  }
}

// Without a new column the raw 81 is carried over to row 5, though asking for 81 by number is
// refused. The next glyph therefore ends row 5 and lands at (6, 1).
TEST(Screen, MovingOnlyTheRowKeepsThePendingColumn) {
  Screen s;
  s.write(std::string(80, 'x'));
  s.move_cursor(5, std::nullopt);
  expect_cursor(s, 5, 81);
  s.write("y");
  EXPECT_EQ(s.at(6, 1).ch, 'y');
}

}  // namespace
