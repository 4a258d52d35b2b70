// The console's plain line reading: editing keys, the echo, the line's
// limits and Ctrl+C.
#include "kit/screens/line_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/channels/console.h"
#include "kit/model/keys.h"
#include "support/scripted.h"

namespace {

using kit::BreakKind;
using kit::Console;
using kit::Screen;
using testing_support::BlockingKeys;
using testing_support::cells_text;
using testing_support::RecordingPresenter;
using testing_support::ScriptedKeys;
namespace keys = kit::keys;

using LineReadingTest = testing_support::ConsoleTest;
using testing_support::kHitAnyKey;
using testing_support::padded;

TEST_F(LineReadingTest, ReadLineBlocksForEachKeyInsteadOfPolling) {
  // This source counts how often it is polled and how often it is waited on.
  BlockingKeys source({"a", "b", "\r"});
  Console con(source, presenter, brk);
  EXPECT_EQ(kit::read_plain_line(con), "ab");
  // Three keys cost one poll and one wait each. A loop that kept polling until a key came would
  // raise the first number.
  EXPECT_EQ(source.polls, 3);
  EXPECT_EQ(source.waits, 3);
}

// ---- plain line reading ------------------------------------------------

std::string ext(unsigned char scan) { return keys::extended(scan); }

struct EditCase {
  const char* name;
  std::vector<std::string> keys;  // each entry one key
  std::string result;             // the text given after a final Enter
  // It counts from 0 in the text, so 0 is before the first character and the length is behind the
  // last.
  std::size_t position;           // the editing position after the keys
};

TEST_F(LineReadingTest, ReadLineEditingKeys) {
  const std::string left = ext(keys::kLeft), right = ext(keys::kRight);
  const std::string home = ext(keys::kHome), end = ext(keys::kEnd);
  const std::string del = ext(keys::kDelete), ins = ext(keys::kInsert);
  const std::string bs = "\b", esc = "\x1b";
  // The cases follow the position through the edits: in "overwrite", Home goes to 0, Insert
  // switches the mode, and X and Y replace a and b, which leaves XYc with position 2. In "insert
  // in the middle", two steps left from 3 give 1, and X moves it to 2.
  const EditCase cases[] = {
      {"typing", {"a", "b", "c"}, "abc", 3},
      {"backspace", {"a", "b", "c", bs}, "ab", 2},
      {"backspace in the middle", {"a", "b", "c", left, bs}, "ac", 1},
      {"backspace at the start", {"a", "b", home, bs}, "ab", 0},
      {"insert in the middle", {"a", "b", "c", left, left, "X"}, "aXbc", 2},
      {"home then type", {"a", "b", "c", home, "X"}, "Xabc", 1},
      {"end after home", {"a", "b", "c", home, end, "d"}, "abcd", 4},
      {"delete under the cursor", {"a", "b", "c", home, right, del}, "ac", 1},
      {"delete at the end", {"a", "b", del}, "ab", 2},
      {"left stops at the start", {"a", left, left, "X"}, "Xa", 1},
      {"right stops at the end", {"a", right, right, "b"}, "ab", 2},
      {"overwrite", {"a", "b", "c", home, ins, "X", "Y"}, "XYc", 2},
      {"overwrite past the end appends", {"a", "b", ins, "c", "d"}, "abcd", 4},
      {"insert toggles back", {"a", "b", home, ins, ins, "X"}, "Xab", 1},
      {"esc erases and reading goes on", {"a", "b", "c", esc, "d", "e"}, "de", 2},
      {"esc on nothing", {esc, "a"}, "a", 1},
      {"up, down and other extended keys do nothing",
       {"a", ext(keys::kUp), ext(keys::kDown), ext(keys::kF1), ext(keys::kPageUp), "b"}, "ab", 2},
      {"control characters are not typed", {"a", "\t", "\x01", "\x1a", "b"}, "ab", 2},
      {"code page 437 letters", {"\x84", "\x94", "\xff"}, "\x84\x94\xff", 3},
      {"enter alone", {}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Without the Enter: the screen presented for the next wait shows the
      // text and the cursor on the editing position.
      kit::BreakFlag flag;
      BlockingKeys source({c.keys.begin(), c.keys.end()});
      RecordingPresenter shown;
      Console con(source, shown, flag);
      con.move_cursor(3, 1);
      con.write("Name? ");
      // With no Enter in the script the reader asks for one key too many, and the exception leaves
      // the last presented screen as it was during the wait.
      EXPECT_THROW(kit::read_plain_line(con), testing_support::ScriptExhausted);
      EXPECT_EQ(shown.last.row_text(3), padded("Name? " + c.result, 80));
      EXPECT_EQ(shown.last.cursor_row(), 3);
      // The prompt takes six columns, so the text starts at column 7; position 2 puts the cursor
      // at column 9.
      EXPECT_EQ(shown.last.cursor_column(), 7 + static_cast<int>(c.position));
    }
    // The second pass starts from a fresh console and adds Enter, because the first one never
    // returned a result.
    kit::BreakFlag flag;
    ScriptedKeys script(&flag);
    for (const auto& k : c.keys) script.key(k);
    script.enter();
    RecordingPresenter shown;
    Console con(script, shown, flag);
    con.move_cursor(3, 1);
    con.write("Name? ");
    EXPECT_EQ(kit::read_plain_line(con), c.result);
    const Screen& s = con.screen();
    // The row shows the prompt and exactly the result; leftovers are blank.
    EXPECT_EQ(s.row_text(3), padded("Name? " + c.result, 80));
    // Unlike read_answer(), this reader ends the line, so the cursor goes to the start of the next
    // row.
    EXPECT_EQ(s.cursor_row(), 4);
    EXPECT_EQ(s.cursor_column(), 1);
    EXPECT_TRUE(script.empty());
  }
}

// Typing a text and Enter leaves the same screen as writing its characters
// one by one and ending the line: wrapping, scrolling and the pending column
// included.
TEST_F(LineReadingTest, ReadLineEchoesLikeWritingTheCharacters) {
  struct Case {
    const char* name;
    int row, col;  // where the prompt "?" goes; the text starts behind it
    std::size_t length;
    // Cases that give no viewport of their own use rows 1 to 24, which leaves row 25 outside.
    int top = 1, bottom = 24;
  };
  // The prompt takes one cell itself: from column 70, ten characters fill columns 71 to 80
  // exactly, and 200 characters from column 1 need 80 + 80 + 41 cells, three rows.
  const Case cases[] = {
      {"short", 5, 10, 5},
      {"wraps onto the next row", 5, 70, 20},
      {"exactly fills the row", 5, 70, 10},
      {"wraps on the bottom row and scrolls", 24, 70, 20},
      {"exactly fills the bottom row", 24, 70, 10},
      {"three rows", 10, 1, 200},
      {"starts in the pending column", 6, 80, 3},
      {"pending on the bottom row, nothing typed", 24, 80, 0},
      {"inside a small viewport", 14, 60, 30, 12, 15},
      {"on row 25 below the viewport", 25, 10, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    // The letters run from a to z and start again, so a character that is lost or put in the wrong
    // place shows up.
    for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);

    Screen expected;
    for (int r = 1; r <= 25; ++r) {  // something to scroll away
      // A viewport of one row puts the letter on that row, so rows 1 to 25 carry A to Y and a
      // scroll shows which rows moved.
      expected.set_viewport(r, r);
      expected.write(std::string(1, static_cast<char>('A' + r - 1)));
    }
    Screen start = expected;

    kit::BreakFlag flag;
    ScriptedKeys script(&flag);
    script.line(text);
    RecordingPresenter shown;
    Console con(script, shown, flag);
    // Bring the console's screen to the same start.
    for (int r = 1; r <= 25; ++r) {
      con.set_viewport(r, r);
      con.write(std::string(1, static_cast<char>('A' + r - 1)));
    }
    // A difference here would make the comparison after the reading meaningless, so the test stops
    // at once.
    ASSERT_EQ(con.screen(), start);

    expected.set_viewport(c.top, c.bottom);
    expected.move_cursor(c.row, c.col);
    expected.write("?");
    for (char ch : text) expected.write(std::string(1, ch));
    // The empty write with true ends the line, as Enter does in the reader.
    expected.write("", true);
    con.set_viewport(c.top, c.bottom);
    con.move_cursor(c.row, c.col);
    con.write("?");
    EXPECT_EQ(kit::read_plain_line(con), text);
    EXPECT_EQ(con.screen(), expected);
    // The screens were already compared as a whole; going row by row names the row that differs.
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(con.screen().row_text(r), expected.row_text(r)) << "row " << r;
    }
    EXPECT_EQ(con.screen().cursor_row(), expected.cursor_row());
    // The raw column is compared because a cursor pending after column 80 otherwise reads as
    // column 1.
    EXPECT_EQ(con.screen().cursor_raw_column(), expected.cursor_raw_column());
  }
}

TEST_F(LineReadingTest, ReadLineShrinkingAcrossARowBlanksTheLeftovers) {
  console.move_cursor(5, 75);
  // The first six letters fill columns 75 to 80 and ghij wraps to row 6. Six Backspaces leave
  // abcd, and Home with Delete takes the a.
  keys.type("abcdefghij").key("\b").key("\b").key("\b").key("\b").key("\b").key("\b");
  keys.key(ext(keys::kHome)).key(ext(keys::kDelete)).enter();
  EXPECT_EQ(kit::read_plain_line(console), "bcd");
  EXPECT_EQ(cells_text(screen(), 5, 75, 6), "bcd   ");
  // The wrapped letters have to be erased although the text has shrunk back to one row.
  EXPECT_EQ(row(6), std::string(80, ' '));
}

TEST_F(LineReadingTest, ReadLineBeepsWhenTheLineIsFull) {
  struct Case {
    const char* name;
    int row, col;
    std::size_t typed, kept;
  };
  // Row 25 has six cells from column 75 on, and five characters are kept, so the last cell stays
  // free. Of eight typed characters three are refused.
  const Case cases[] = {
      {"the longest line", 1, 1, 300, kit::kPlainLineMax},
      {"row 25 below the viewport keeps to its row", 25, 75, 8, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::BreakFlag flag;
    ScriptedKeys script(&flag);
    script.line(std::string(c.typed, 'x'));
    RecordingPresenter shown;
    Console con(script, shown, flag);
    con.move_cursor(c.row, c.col);
    EXPECT_EQ(kit::read_plain_line(con), std::string(c.kept, 'x'));
    // Each refused character gives one beep, and the Enter after them is still taken.
    EXPECT_EQ(shown.beeps, static_cast<int>(c.typed - c.kept));
  }
}

TEST_F(LineReadingTest, ReadLineFillsASmallViewportAndNoMore) {
  console.set_viewport(10, 11);
  console.move_cursor(11, 1);
  keys.line(std::string(200, 'y'));
  // Two rows have 160 cells, and one of them stays free, so 159 characters are kept and 41 of the
  // 200 beep. The text starts on the lower row, so it has to scroll up into row 10.
  EXPECT_EQ(kit::read_plain_line(console), std::string(159, 'y'));
  EXPECT_EQ(presenter.beeps, 41);
  // Rows 9 and 12 border the viewport; the scrolling must not touch them.
  EXPECT_EQ(row(9), std::string(80, ' '));
  EXPECT_EQ(row(12), std::string(80, ' '));
}

TEST_F(LineReadingTest, CtrlCInReadLineIsAKeyboardBreak) {
  console.move_cursor(8, 1);
  console.write("Paina Enter ");
  // Ctrl+C comes in as an ordinary key here, in the middle of the line, and the z after it is
  // meant for the closing message.
  keys.type("ab").key(std::string(1, keys::kCtrlC)).type("z");
  EXPECT_THROW(kit::read_plain_line(console), kit::ProgramEnd);
  EXPECT_EQ(brk.get(), BreakKind::kKeyboard);
  EXPECT_EQ(brk.signal(), 0);  // a key, not a signal: the program ends with status 0
  // The break text follows the typed ab on the same row, and the text read so far is not returned.
  EXPECT_EQ(row(8), padded("Paina Enter ab*Break*", 80));
  EXPECT_EQ(row(9), padded(kHitAnyKey, 80));
  EXPECT_EQ(screen().cursor_row(), 10);
  EXPECT_TRUE(keys.empty());  // "z" answered the closing wait
}

}  // namespace
