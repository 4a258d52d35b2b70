// The quit question: where it stands, and which answers end the program.
#include <gtest/gtest.h>

#include "kit/channels/console.h"
#include "kit/screens/quit_question.h"
#include "support/scripted.h"

using testing_support::cells_text;

namespace {

struct Case {
  // The one-byte text "\x1b" stands for the key press itself, while "Esc" is three typed letters
  // followed by Enter; both quit.
  const char* typed;  // then Enter, except for the Esc key
  bool quits;
};

class QuitAnswers : public ::testing::TestWithParam<Case> {};

TEST_P(QuitAnswers, OnlyEscAndASingleKQuit) {
  const Case& c = GetParam();
  testing_support::ScriptedConsole f;
  if (std::string(c.typed) == "\x1b")
    f.keys.esc();
  else
    f.keys.line(c.typed);
  std::string answer;
  EXPECT_EQ(kit::ask_to_quit(f.console, {19, 20, 35, 20}, answer), c.quits);
  // Quitting clears the print viewport; staying leaves the question shown.
  EXPECT_EQ(cells_text(f.console.screen(), 19, 20, 21), c.quits ? std::string(21, ' ')
                                                                 : "Lopetetaanko (k/e) ? ");
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitAnswers,
                         ::testing::Values(Case{"k", true}, Case{"K", true}, Case{"\x1b", true},
                                           Case{"Esc", true}, Case{"e", false}, Case{"", false},
                                           Case{"kk", false}, Case{"kyllä", false}));

// The four numbers work out as row 12, a blanked stretch from column 10 that is 45 columns wide,
// and the question at column 20. The stretch therefore ends at column 54, since 10 + 45 - 1 = 54.
TEST(QuitQuestion, BlanksItsStretchFirstAndAsksFromItsColumn) {
  testing_support::ScriptedConsole f;
  f.console.move_cursor(12, 1);
  // A row full of x shows which columns the question blanks and which it leaves.
  f.console.write(std::string(80, 'x'));
  f.keys.line("e");
  std::string answer;
  kit::ask_to_quit(f.console, {12, 10, 45, 20}, answer);
  const kit::Screen& s = f.console.screen();
  EXPECT_EQ(cells_text(s, 12, 1, 9), std::string(9, 'x'));
  EXPECT_EQ(cells_text(s, 12, 10, 10), std::string(10, ' '));
  EXPECT_EQ(cells_text(s, 12, 20, 22), "Lopetetaanko (k/e) ? e");
  // The question takes 21 columns from column 20 and the typed e lands in column 41, so columns 42
  // to 54 are the 13 blanks left of the stretch.
  EXPECT_EQ(cells_text(s, 12, 42, 13), std::string(13, ' '));
  EXPECT_EQ(cells_text(s, 12, 55, 26), std::string(26, 'x'));
  EXPECT_EQ(answer, "e");
}

}  // namespace
