// The line editor: Esc, extended keys, Backspace by the cursor column, Enter, echo.
#include <gtest/gtest.h>

#include "kit/channels/console.h"
#include "kit/model/keys.h"
#include "kit/screens/line_editor.h"
#include "support/scripted.h"

using testing_support::cells_text;
namespace keys = kit::keys;

namespace {

struct Fixture : testing_support::ScriptedConsole {
  Fixture() {
    console.move_cursor(12, 10);
    console.write("Prompt: ");  // the editor starts at column 18
  }
};

const std::string kBs(1, keys::kBackspace);

struct Case {
  const char* name;
  // One entry is one key. An extended key comes as a string of its own, so the list is fed with
  // key() and not typed as one text.
  std::vector<std::string> keys;
  std::string result;
  // Trailing blanks count here: "13 " also demands that the cell behind the text is empty.
  std::string screen;  // columns 18.. of row 12
  int cursor_column;
};

class LineEditorCases : public ::testing::TestWithParam<Case> {};

TEST_P(LineEditorCases, ResultScreenAndCursor) {
  const Case& c = GetParam();
  Fixture f;
  for (const auto& k : c.keys) f.keys.key(k);
  // A leftover value shows that the editor replaces the string and does not append to it.
  std::string result = "stale";
  kit::read_answer(f.console, result);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(cells_text(f.console.screen(), 12, 18, c.screen.size()), c.screen);
  EXPECT_EQ(f.console.screen().cursor_row(), 12);
  EXPECT_EQ(f.console.cursor_column(), c.cursor_column);
  EXPECT_TRUE(f.console.screen().cursor_visible());
  EXPECT_TRUE(f.keys.empty());
}

// Esc gives the result "Esc" and leaves the echo on the screen, so a caller cannot tell it from
// the typed word. A tab is kept as one character, but its echo moves from column 19 to the tab
// stop at column 25.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorCases,
    ::testing::Values(
        Case{"EnterFirstGivesEmpty", {"\r"}, "", "   ", 18},
        Case{"BackspaceThenRetype", {"1", "2", kBs, "3", "\r"}, "13", "13 ", 20},
        Case{"BackspaceFirstDoesNothing", {kBs, kBs, "\r"}, "", "   ", 18},
        Case{"EscDropsTextButLeavesEcho", {"a", "b", "\x1b"}, "Esc", "ab ", 20},
        Case{"TypedEscReadsAsEsc", {"E", "s", "c", "\r"}, "Esc", "Esc", 21},
        Case{"ExtendedKeysDoNothing",
             {"4", keys::extended(keys::kLeft), keys::extended(keys::kHome),
              keys::extended(keys::kDelete), keys::extended(keys::kEnd),
              keys::extended(keys::kF1), keys::extended(keys::kRight), "2", "\r"},
             "42", "42 ", 20},
        Case{"TabIsAppended", {"a", "\t", "\r"}, "a\t", "a      ", 25},
        Case{"CtrlLetterIsAppended", {"\x01", "\r"}, "\x01", "\x01", 19},
        Case{"NoCaseConversion", {"k", "\x84", "\r"}, "k\x84", "k\x84", 20},
        Case{"BackspaceStopsAtStart", {"x", kBs, kBs, "y", "\r"}, "y", "y ", 19}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEditor, LongTextWrapsAndBackspaceWorksOnlyRightOfStartColumn) {
  Fixture f;
  // 63 characters fill columns 18-80 of row 12; 25 more stand on row 13.
  f.keys.type(std::string(63, 'a') + std::string(25, 'b'));
  // The cursor stands at column 26 of row 13, so eight presses reach column 18 and the last two do
  // nothing.
  for (int i = 0; i < 10; ++i) f.keys.key(kBs);
  f.keys.enter();
  std::string result;
  kit::read_answer(f.console, result);
  // Backspace erased row 13 from column 25 back to the start column 18 and
  // then found the cursor at the start column: 8 characters went.
  EXPECT_EQ(result, std::string(63, 'a') + std::string(17, 'b'));
  // Enter does not end the line on the screen: the cursor stays where the editing stopped.
  EXPECT_EQ(f.console.screen().cursor_row(), 13);
  EXPECT_EQ(f.console.cursor_column(), 18);
  EXPECT_EQ(cells_text(f.console.screen(), 13, 1, 26), std::string(17, 'b') + std::string(9, ' '));
  EXPECT_EQ(cells_text(f.console.screen(), 12, 18, 63), std::string(63, 'a'));
}

TEST(LineEditor, TextEndingInColumn80LeavesBackspaceNoRoom) {
  Fixture f;
  // The pending cursor after column 80 reads column 1: Backspace does nothing.
  f.keys.type(std::string(63, 'a')).key(kBs).enter();
  EXPECT_EQ(kit::read_answer(f.console), std::string(63, 'a'));
}

TEST(LineEditor, ResultIsEmptiedOnEntry) {
  Fixture f;
  f.keys.enter();
  std::string result = "old";
  kit::read_answer(f.console, result);
  EXPECT_EQ(result, "");
}

TEST(LineEditor, AnEmptyKeyboardMeansAWaitWithTheScreenPresented) {
  Fixture f;
  EXPECT_THROW(kit::read_answer(f.console), testing_support::ScriptExhausted);
  // The prompt has to be presented before the wait, or the user would face an old screen.
  EXPECT_GE(f.presenter.presents, 1);
  EXPECT_EQ(f.presenter.last.cursor_column(), 18);
}

}  // namespace
