// The console: the break and its closing steps, key waits that block, the
// plain line reading, colour refusal.
#include "kit/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kit/failure.h"
#include "kit/keys.h"
#include "support/scripted.h"

namespace {

using kit::BreakKind;
using kit::Console;
using kit::Screen;
using testing_support::cells_text;
using testing_support::RecordingPresenter;
using testing_support::ScriptedKeys;
namespace keys = kit::keys;

const std::string kHitAnyKey = "Hit any key to return to system";

std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// A key source with nothing ever waiting: every key comes through wait().
// An empty entry stands for a wait that a signal interrupted.
class BlockingKeys : public kit::KeySource {
 public:
  explicit BlockingKeys(std::deque<std::string> keys) : keys_(std::move(keys)) {}
  std::string poll() override {
    ++polls;
    return "";
  }
  std::string wait() override {
    ++waits;
    if (on_wait) on_wait();
    if (keys_.empty()) throw testing_support::ScriptExhausted();
    std::string k = keys_.front();
    keys_.pop_front();
    return k;
  }
  int polls = 0, waits = 0;
  std::function<void()> on_wait;  // runs as each wait begins
  bool empty() const { return keys_.empty(); }

 private:
  std::deque<std::string> keys_;
};

struct ConsoleTest : testing::Test {
  kit::BreakFlag brk;
  ScriptedKeys keys{&brk};
  RecordingPresenter presenter;
  Console console{keys, presenter, brk};

  const Screen& screen() const { return console.screen(); }
  std::string row(int r) const { return screen().row_text(r); }
};

// ---- break -------------------------------------------------------------

// A keyboard break is the user's: "*Break*" and the closing steps with their
// key wait. A signal from outside or a hang-up ends at once, the screen as
// it was.
TEST_F(ConsoleTest, BreakKindDecidesTheClosingStepsAndTheKeyWait) {
  struct Case {
    BreakKind kind;
    bool shows_break;
  };
  const Case cases[] = {
      {BreakKind::kKeyboard, true},
      {BreakKind::kSignal, false},
      {BreakKind::kHangup, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    kit::BreakFlag flag;
    ScriptedKeys script(&flag);
    script.type("x");
    RecordingPresenter shown;
    Console con(script, shown, flag);
    con.move_cursor(5, 1);
    con.write("abc");
    const Screen before = con.screen();
    flag.raise(c.kind);
    EXPECT_THROW(con.write("more"), kit::ProgramEnd);
    const Screen& s = con.screen();
    if (c.shows_break) {
      EXPECT_EQ(cells_text(s, 5, 1, 12), "abc*Break*  ");
      EXPECT_EQ(s.row_text(6), padded(kHitAnyKey, 80));
      EXPECT_EQ(s.cursor_row(), 7);
      EXPECT_EQ(s.cursor_column(), 1);
      EXPECT_GE(shown.presents, 1);
      EXPECT_EQ(shown.last, s);  // what the user sees at the end
    } else {
      EXPECT_EQ(s, before);  // nothing added, the cursor where it was
    }
    EXPECT_EQ(script.empty(), c.shows_break);  // the key was taken only by the wait
  }
}

TEST_F(ConsoleTest, EveryOperationLooksAtTheBreakFlagFirst) {
  const std::vector<std::pair<const char*, std::function<void(Console&)>>> ops = {
      {"write", [](Console& c) { c.write("zz", true); }},
      {"write_number", [](Console& c) { c.write_number(5.0f); }},
      {"set_colours", [](Console& c) { c.set_colours(1, 2); }},
      {"set_viewport", [](Console& c) { c.set_viewport(3, 4); }},
      {"clear_viewport", [](Console& c) { c.clear_viewport(); }},
      {"move_cursor", [](Console& c) { c.move_cursor(1, 1); }},
      {"show_cursor", [](Console& c) { c.show_cursor(); }},
      {"read_key", [](Console& c) { c.read_key(); }},
      {"wait_key", [](Console& c) { c.wait_key(); }},
      {"next_key", [](Console& c) { c.next_key(); }},
      {"read_line", [](Console& c) { c.read_line(); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    kit::BreakFlag flag;
    ScriptedKeys script(&flag);
    script.type("k");
    RecordingPresenter shown;
    Console con(script, shown, flag);
    con.move_cursor(10, 20);
    con.write("x");
    const Screen before = con.screen();
    flag.raise(BreakKind::kSignal);
    EXPECT_THROW(op(con), kit::ProgramEnd);
    const Screen& s = con.screen();
    EXPECT_EQ(s, before);  // the operation did nothing
    EXPECT_EQ(s.fg(), 7);
    EXPECT_EQ(s.view_top(), 1);
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_FALSE(script.empty());  // no key was read
  }
}

// The flag tells which signal raised it; a stronger kind replaces a weaker
// one, and the first signal of a kind stays.
TEST(BreakFlag, CarriesTheStrongestBreakAndItsSignal) {
  struct Raise { BreakKind kind; int signal; };
  struct Case { std::vector<Raise> raises; BreakKind kind; int signal; } const cases[] = {
      {{}, BreakKind::kNone, 0},
      {{{BreakKind::kSignal, 15}}, BreakKind::kSignal, 15},
      {{{BreakKind::kKeyboard, 3}}, BreakKind::kKeyboard, 3},
      {{{BreakKind::kKeyboard, 0}, {BreakKind::kSignal, 15}}, BreakKind::kSignal, 15},
      {{{BreakKind::kSignal, 15}, {BreakKind::kKeyboard, 3}}, BreakKind::kSignal, 15},
      {{{BreakKind::kSignal, 15}, {BreakKind::kSignal, 10}}, BreakKind::kSignal, 15},
      {{{BreakKind::kSignal, 2}, {BreakKind::kHangup, 1}}, BreakKind::kHangup, 1},
      {{{BreakKind::kHangup, 0}, {BreakKind::kHangup, 1}}, BreakKind::kHangup, 1},
      {{{BreakKind::kHangup, 1}, {BreakKind::kSignal, 15}}, BreakKind::kHangup, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    kit::BreakFlag flag;
    for (const Raise& r : cases[i].raises) flag.raise(r.kind, r.signal);
    EXPECT_EQ(flag.get(), cases[i].kind);
    EXPECT_EQ(flag.signal(), cases[i].signal);
    EXPECT_EQ(flag.raised(), cases[i].kind != BreakKind::kNone);
  }
}

TEST_F(ConsoleTest, KeyboardBreakDuringAWaitShowsTheTextBeforeWaitingForTheKey) {
  BlockingKeys source({"q"});
  std::string shown_at_wait;
  source.on_wait = [&] { shown_at_wait = presenter.last.row_text(2); };
  Console con(source, presenter, brk);
  brk.raise(BreakKind::kKeyboard);
  EXPECT_THROW(con.read_key(), kit::ProgramEnd);
  EXPECT_EQ(source.waits, 1);
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(shown_at_wait, padded(kHitAnyKey, 80));
}

TEST_F(ConsoleTest, ScriptedKeyboardBreakEndsAKeyWait) {
  keys.keyboard_break().type("x");
  EXPECT_THROW(console.next_key(), kit::ProgramEnd);
  EXPECT_EQ(cells_text(screen(), 1, 1, 7), "*Break*");
  EXPECT_EQ(row(2), padded(kHitAnyKey, 80));
  EXPECT_TRUE(keys.empty());  // "x" answered the closing wait
}

TEST_F(ConsoleTest, ClosingStepsStopWaitingWhenTheWaitIsGivenUp) {
  BlockingKeys source({""});  // interrupted by another signal
  Console con(source, presenter, brk);
  con.closing_steps(true);
  EXPECT_EQ(source.waits, 1);
  EXPECT_EQ(con.screen().row_text(2), padded(kHitAnyKey, 80));
  EXPECT_EQ(con.screen().cursor_row(), 3);
  EXPECT_EQ(presenter.last, con.screen());
}

TEST_F(ConsoleTest, ClosingStepsWithoutWaitReadNoKey) {
  console.write("Overflow");
  console.closing_steps(false);  // an empty script would throw on a wait
  EXPECT_EQ(cells_text(screen(), 1, 1, 9), "Overflow ");
  EXPECT_EQ(row(2), padded(kHitAnyKey, 80));
  EXPECT_EQ(screen().cursor_row(), 3);
  EXPECT_EQ(presenter.last, screen());
}

TEST_F(ConsoleTest, ClosingStepsAreTheSameWhileTheBreakFlagIsUp) {
  keys.type("k");
  brk.raise(BreakKind::kKeyboard);
  console.closing_steps(true);  // does not break again
  EXPECT_EQ(row(2), padded(kHitAnyKey, 80));
  EXPECT_EQ(cells_text(screen(), 1, 1, 8), std::string(8, ' '));
  EXPECT_TRUE(keys.empty());
}

// ---- keys --------------------------------------------------------------

TEST_F(ConsoleTest, WaitKeyPresentsAndWaitsAgainAfterAnInterruption) {
  BlockingKeys source({"", "", "a"});
  Console con(source, presenter, brk);
  con.write("prompt");
  EXPECT_EQ(con.wait_key(), "a");
  EXPECT_EQ(source.waits, 3);
  EXPECT_EQ(presenter.presents, 3);  // once before every wait
  EXPECT_EQ(cells_text(presenter.last, 1, 1, 6), "prompt");
}

TEST_F(ConsoleTest, NextKeyTakesAWaitingKeyWithoutBlocking) {
  keys.key(keys::extended(keys::kF1));
  EXPECT_EQ(console.next_key(), keys::extended(keys::kF1));
  EXPECT_EQ(presenter.presents, 0);
  EXPECT_EQ(console.read_key(), "");
}

TEST_F(ConsoleTest, ReadLineBlocksForEachKeyInsteadOfPolling) {
  BlockingKeys source({"a", "b", "\r"});
  Console con(source, presenter, brk);
  EXPECT_EQ(con.read_line(), "ab");
  EXPECT_EQ(source.polls, 3);
  EXPECT_EQ(source.waits, 3);
}

// ---- plain line reading ------------------------------------------------

std::string ext(unsigned char scan) { return keys::extended(scan); }

struct EditCase {
  const char* name;
  std::vector<std::string> keys;  // each entry one key
  std::string result;             // the text given after a final Enter
  std::size_t position;           // the editing position after the keys
};

TEST_F(ConsoleTest, ReadLineEditingKeys) {
  const std::string left = ext(keys::kLeft), right = ext(keys::kRight);
  const std::string home = ext(keys::kHome), end = ext(keys::kEnd);
  const std::string del = ext(keys::kDelete), ins = ext(keys::kInsert);
  const std::string bs = "\b", esc = "\x1b";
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
      EXPECT_THROW(con.read_line(), testing_support::ScriptExhausted);
      EXPECT_EQ(shown.last.row_text(3), padded("Name? " + c.result, 80));
      EXPECT_EQ(shown.last.cursor_row(), 3);
      EXPECT_EQ(shown.last.cursor_column(), 7 + static_cast<int>(c.position));
    }
    kit::BreakFlag flag;
    ScriptedKeys script(&flag);
    for (const auto& k : c.keys) script.key(k);
    script.enter();
    RecordingPresenter shown;
    Console con(script, shown, flag);
    con.move_cursor(3, 1);
    con.write("Name? ");
    EXPECT_EQ(con.read_line(), c.result);
    const Screen& s = con.screen();
    // The row shows the prompt and exactly the result; leftovers are blank.
    EXPECT_EQ(s.row_text(3), padded("Name? " + c.result, 80));
    EXPECT_EQ(s.cursor_row(), 4);
    EXPECT_EQ(s.cursor_column(), 1);
    EXPECT_TRUE(script.empty());
  }
}

// Typing a text and Enter leaves the same screen as writing its characters
// one by one and ending the line: wrapping, scrolling and the pending column
// included.
TEST_F(ConsoleTest, ReadLineEchoesLikeWritingTheCharacters) {
  struct Case {
    const char* name;
    int row, col;  // where the prompt "?" goes; the text starts behind it
    std::size_t length;
    int top = 1, bottom = 24;
  };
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
    for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);

    Screen expected;
    for (int r = 1; r <= 25; ++r) {  // something to scroll away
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
    ASSERT_EQ(con.screen(), start);

    expected.set_viewport(c.top, c.bottom);
    expected.move_cursor(c.row, c.col);
    expected.write("?");
    for (char ch : text) expected.write(std::string(1, ch));
    expected.write("", true);
    con.set_viewport(c.top, c.bottom);
    con.move_cursor(c.row, c.col);
    con.write("?");
    EXPECT_EQ(con.read_line(), text);
    EXPECT_EQ(con.screen(), expected);
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(con.screen().row_text(r), expected.row_text(r)) << "row " << r;
    }
    EXPECT_EQ(con.screen().cursor_row(), expected.cursor_row());
    EXPECT_EQ(con.screen().cursor_raw_column(), expected.cursor_raw_column());
  }
}

TEST_F(ConsoleTest, ReadLineShrinkingAcrossARowBlanksTheLeftovers) {
  console.move_cursor(5, 75);
  keys.type("abcdefghij").key("\b").key("\b").key("\b").key("\b").key("\b").key("\b");
  keys.key(ext(keys::kHome)).key(ext(keys::kDelete)).enter();
  EXPECT_EQ(console.read_line(), "bcd");
  EXPECT_EQ(cells_text(screen(), 5, 75, 6), "bcd   ");
  EXPECT_EQ(row(6), std::string(80, ' '));
}

TEST_F(ConsoleTest, ReadLineBeepsWhenTheLineIsFull) {
  struct Case {
    const char* name;
    int row, col;
    std::size_t typed, kept;
  };
  const Case cases[] = {
      {"the longest line", 1, 1, 300, Console::kLineMax},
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
    EXPECT_EQ(con.read_line(), std::string(c.kept, 'x'));
    EXPECT_EQ(shown.beeps, static_cast<int>(c.typed - c.kept));
  }
}

TEST_F(ConsoleTest, ReadLineFillsASmallViewportAndNoMore) {
  console.set_viewport(10, 11);
  console.move_cursor(11, 1);
  keys.line(std::string(200, 'y'));
  EXPECT_EQ(console.read_line(), std::string(159, 'y'));
  EXPECT_EQ(presenter.beeps, 41);
  EXPECT_EQ(row(9), std::string(80, ' '));
  EXPECT_EQ(row(12), std::string(80, ' '));
}

TEST_F(ConsoleTest, CtrlCInReadLineIsAKeyboardBreak) {
  console.move_cursor(8, 1);
  console.write("Paina Enter ");
  keys.type("ab").key(std::string(1, keys::kCtrlC)).type("z");
  EXPECT_THROW(console.read_line(), kit::ProgramEnd);
  EXPECT_EQ(brk.get(), BreakKind::kKeyboard);
  EXPECT_EQ(brk.signal(), 0);  // a key, not a signal: the program ends with status 0
  EXPECT_EQ(row(8), padded("Paina Enter ab*Break*", 80));
  EXPECT_EQ(row(9), padded(kHitAnyKey, 80));
  EXPECT_EQ(screen().cursor_row(), 10);
  EXPECT_TRUE(keys.empty());  // "z" answered the closing wait
}

// ---- output ------------------------------------------------------------

TEST_F(ConsoleTest, RefusingColoursFailsEveryColourRequest) {
  console.set_refuses_colours(true);
  for (auto [fg, bg] : {std::pair{7, 0}, {15, 1}, {40, 0}}) {
    try {
      console.set_colours(fg, bg);
      ADD_FAILURE() << fg << " on " << bg << " was accepted";
    } catch (const kit::Failure& f) {
      EXPECT_EQ(f.number, 5);
    }
  }
  EXPECT_EQ(screen().fg(), 7);
  console.set_refuses_colours(false);
  console.set_colours(14, 1);
  EXPECT_EQ(screen().fg(), 14);
  EXPECT_THROW(console.set_colours(32, 1), kit::Failure);
}

TEST_F(ConsoleTest, WriteNumberWritesThePrintForm) {
  console.write_number(1.5f);
  console.write_number(-2.0f, true);
  console.write("x");
  EXPECT_EQ(cells_text(screen(), 1, 1, 10), " 1.5 -2   ");
  EXPECT_EQ(cells_text(screen(), 2, 1, 2), "x ");
}

TEST_F(ConsoleTest, WritingHandsBeepsAndChangesToThePresenter) {
  console.write("a\ab\a");
  EXPECT_EQ(presenter.beeps, 2);
  EXPECT_GE(presenter.changes, 1);
  EXPECT_EQ(presenter.presents, 0);  // drawing is the presenter's choice
  EXPECT_EQ(cells_text(screen(), 1, 1, 3), "ab ");
}

TEST_F(ConsoleTest, ConsoleFailuresLeaveTheScreenAsItWas) {
  console.write("keep");
  const Screen before = screen();
  EXPECT_THROW(console.set_viewport(5, 4), kit::Failure);
  EXPECT_THROW(console.move_cursor(25, 81), kit::Failure);
  EXPECT_THROW(console.set_colours(-1, 0), kit::Failure);
  EXPECT_EQ(screen(), before);
}

}  // namespace
