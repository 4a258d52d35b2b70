// The console: the break and its closing steps, key waits that block,
// colour refusal.
#include "kit/channels/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kit/model/failure.h"
#include "kit/model/keys.h"
#include "kit/screens/line_reading.h"
#include "support/failure_of.h"
#include "support/scripted.h"

namespace {

using testing_support::failure_of;

using kit::BreakKind;
using kit::Console;
using kit::Screen;
using testing_support::BlockingKeys;
using testing_support::cells_text;
using testing_support::RecordingPresenter;
using testing_support::ScriptedKeys;
namespace keys = kit::keys;

using testing_support::ConsoleTest;
using testing_support::kHitAnyKey;
using testing_support::padded;

// ---- break -------------------------------------------------------------

// A console of its own with one key typed ahead and `text` written at
// (row, col); then the break flag raised as `kind`.
struct RaisedOnAText {
  RaisedOnAText(BreakKind kind, int row, int col, const std::string& text) {
    script.type("k");
    con.move_cursor(row, col);
    con.write(text);
    before = con.screen();
    flag.raise(kind);
  }
  kit::BreakFlag flag;
  ScriptedKeys script{&flag};
  RecordingPresenter shown;
  Console con{script, shown, flag};
  Screen before;  // the screen as the break found it
};

// The console only stops on a break: its operation throws the break outcome
// and changes nothing. The ending is break_ending(), which the dialogue loop
// runs: for a keyboard break "*Break*" and the closing steps with their key
// wait; after a signal from outside or a hang-up nothing, the screen as it
// was.
TEST_F(ConsoleTest, BreakKindDecidesTheEnding) {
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
    RaisedOnAText raised(c.kind, 5, 1, "abc");
    auto& [flag, script, shown, con, before] = raised;
    EXPECT_THROW(con.write("more"), kit::BreakOutcome);
    EXPECT_EQ(con.screen(), before);
    EXPECT_EQ(shown.presents, 0);
    con.break_ending();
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
      {"read_plain_line", [](Console& c) { kit::read_plain_line(c); }},
  };
  // The keyboard's break too: the console's check runs no closing steps.
  for (const BreakKind kind : {BreakKind::kKeyboard, BreakKind::kSignal}) {
    for (const auto& [name, op] : ops) {
      SCOPED_TRACE(name);
      SCOPED_TRACE(static_cast<int>(kind));
      RaisedOnAText raised(kind, 10, 20, "x");
      auto& [flag, script, shown, con, before] = raised;
      EXPECT_THROW(op(con), kit::BreakOutcome);
      const Screen& s = con.screen();
      EXPECT_EQ(s, before);  // the operation did nothing
      EXPECT_EQ(s.fg(), 7);
      EXPECT_EQ(s.view_top(), 1);
      EXPECT_FALSE(s.cursor_visible());
      EXPECT_EQ(shown.presents, 0);
      EXPECT_FALSE(script.empty());  // no key was read
    }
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
    // Every raise counts, those that change nothing too: a key wait gives
    // up on a break that came since its last frame.
    EXPECT_EQ(flag.raises(), static_cast<int>(cases[i].raises.size()));
  }
}

TEST_F(ConsoleTest, KeyboardBreakEndingShowsTheTextBeforeWaitingForTheKey) {
  BlockingKeys source({"q"});
  std::string shown_at_wait;
  source.on_wait = [&] { shown_at_wait = presenter.last.row_text(2); };
  Console con(source, presenter, brk);
  brk.raise(BreakKind::kKeyboard);
  EXPECT_THROW(con.read_key(), kit::BreakOutcome);
  EXPECT_EQ(source.waits, 0);
  con.break_ending();
  EXPECT_EQ(source.waits, 1);
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(shown_at_wait, padded(kHitAnyKey, 80));
}

TEST_F(ConsoleTest, ScriptedKeyboardBreakEndsAKeyWait) {
  keys.keyboard_break().type("x");
  EXPECT_THROW(console.next_key(), kit::BreakOutcome);
  EXPECT_FALSE(keys.empty());
  console.break_ending();
  EXPECT_EQ(cells_text(screen(), 1, 1, 7), "*Break*");
  EXPECT_EQ(row(2), padded(kHitAnyKey, 80));
  EXPECT_TRUE(keys.empty());  // "x" answered the closing wait
}

// An empty string from the source means that the wait was interrupted. The closing steps take that
// as their end after one wait, unlike wait_key, which waits again; the program can then finish
// without a key.
TEST_F(ConsoleTest, ClosingStepsStopWaitingWhenTheWaitIsGivenUp) {
  BlockingKeys source({""});  // interrupted by another signal
  Console con(source, presenter, brk);
  con.closing_steps(true);
  EXPECT_EQ(source.waits, 1);
  EXPECT_EQ(con.screen().row_text(2), padded(kHitAnyKey, 80));
  EXPECT_EQ(con.screen().cursor_row(), 3);
  EXPECT_EQ(presenter.last, con.screen());
}

// The prompt starts on a fresh row below the text already there, and is presented even though no
// key is waited for.
TEST_F(ConsoleTest, ClosingStepsWithoutWaitReadNoKey) {
  console.write("Overflow");
  console.closing_steps(false);  // an empty script would throw on a wait
  EXPECT_EQ(cells_text(screen(), 1, 1, 9), "Overflow ");
  EXPECT_EQ(row(2), padded(kHitAnyKey, 80));
  EXPECT_EQ(screen().cursor_row(), 3);
  EXPECT_EQ(presenter.last, screen());
}

// The closing steps run because of a break, so they must not heed the flag themselves, or they
// could never finish. Row 1 stays blank: "*Break*" is written by the one who handles the break,
// not by these steps.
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
  // Two interruptions and then a key make three waits.
  BlockingKeys source({"", "", "a"});
  Console con(source, presenter, brk);
  con.write("prompt");
  EXPECT_EQ(con.wait_key(), "a");
  EXPECT_EQ(source.waits, 3);
  EXPECT_EQ(presenter.presents, 3);  // once before every wait
  EXPECT_EQ(cells_text(presenter.last, 1, 1, 6), "prompt");
}

// A key already there is returned at once, so nothing needs presenting. read_key then gives an
// empty string: it does not wait for a key.
TEST_F(ConsoleTest, NextKeyTakesAWaitingKeyWithoutBlocking) {
  keys.key(keys::extended(keys::kF1));
  EXPECT_EQ(console.next_key(), keys::extended(keys::kF1));
  EXPECT_EQ(presenter.presents, 0);
  EXPECT_EQ(console.read_key(), "");
}

// ---- output ------------------------------------------------------------

TEST_F(ConsoleTest, RefusingColoursFailsEveryColourRequest) {
  // Refusal comes for valid pairs such as 7 on 0 just as for 40, which is out of range, and the
  // colour in force stays.
  console.set_refuses_colours(true);
  for (auto [fg, bg] : {std::pair{7, 0}, {15, 1}, {40, 0}}) {
    EXPECT_EQ(failure_of([&] { console.set_colours(fg, bg); }), 5);
  }
  EXPECT_EQ(screen().fg(), 7);
  console.set_refuses_colours(false);
  console.set_colours(14, 1);
  EXPECT_EQ(screen().fg(), 14);
  // With refusal off, the ordinary range check still applies.
  EXPECT_THROW(console.set_colours(32, 1), kit::Failure);
}

// A number that is not negative has a blank in the sign's place, and each number is followed by a
// blank: " 1.5 " and then "-2 ". The true ends the line, so "x" lands on row 2.
TEST_F(ConsoleTest, WriteNumberWritesThePrintForm) {
  console.write_number(1.5f);
  console.write_number(-2.0f, true);
  console.write("x");
  EXPECT_EQ(cells_text(screen(), 1, 1, 10), " 1.5 -2   ");
  EXPECT_EQ(cells_text(screen(), 2, 1, 2), "x ");
}

// A BEL becomes a beep and takes no cell, so "b" stands right after "a".
TEST_F(ConsoleTest, WritingHandsBeepsAndChangesToThePresenter) {
  console.write("a\ab\a");
  EXPECT_EQ(presenter.beeps, 2);
  EXPECT_GE(presenter.changes, 1);
  EXPECT_EQ(presenter.presents, 0);  // drawing is the presenter's choice
  EXPECT_EQ(cells_text(screen(), 1, 1, 3), "ab ");
}

// One argument out of range refuses the whole request: column 81 lies beyond the 80 columns, and
// the viewport's top row 5 lies below its bottom row 4.
TEST_F(ConsoleTest, ConsoleFailuresLeaveTheScreenAsItWas) {
  console.write("keep");
  const Screen before = screen();
  EXPECT_THROW(console.set_viewport(5, 4), kit::Failure);
  EXPECT_THROW(console.move_cursor(25, 81), kit::Failure);
  EXPECT_THROW(console.set_colours(-1, 0), kit::Failure);
  EXPECT_EQ(screen(), before);
}

}  // namespace

// ---- the user's stop ------------------------------------------------------

namespace {

TEST_F(ConsoleTest, StopLookSeesEscOnlyWhileWatched) {
  keys.type("a").esc().type("b");
  // Not watched: nothing is taken.
  EXPECT_FALSE(console.stop_requested());
  EXPECT_EQ(console.read_key(), "a");
  console.watch_for_stop(true);
  EXPECT_TRUE(console.stop_requested());
  // The Esc and what came before it are the stop; what came after stays.
  EXPECT_TRUE(console.stop_requested()) << "a stop once seen stays";
  EXPECT_EQ(console.read_key(), "b");
  EXPECT_EQ(console.read_key(), "");
  console.watch_for_stop(false);
  EXPECT_FALSE(console.stop_requested());
}

TEST_F(ConsoleTest, OtherKeysTakenByTheLookAreReadInTheirOrder) {
  keys.type("xy");
  console.watch_for_stop(true);
  EXPECT_FALSE(console.stop_requested());
  keys.type("z");
  EXPECT_EQ(console.read_key(), "x");
  EXPECT_EQ(console.read_key(), "y");
  EXPECT_EQ(console.read_key(), "z");
}

TEST_F(ConsoleTest, DroppingTheTypeAheadDropsKeysAndTheStop) {
  keys.esc().type("qw");
  console.watch_for_stop(true);
  ASSERT_TRUE(console.stop_requested());
  keys.esc();
  console.drop_typeahead();
  EXPECT_FALSE(console.stop_requested());
  EXPECT_EQ(console.read_key(), "");
  EXPECT_TRUE(keys.empty());
}

}  // namespace
