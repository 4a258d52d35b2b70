// The kit's title screen with both programs' variants, and laskuri's colour
// detection.
#include <gtest/gtest.h>

#include "laskuri/title.h"
#include "kit/channels/console.h"
#include "kit/model/cp437.h"
#include "kit/screens/title.h"
#include "kirjuri/title.h"
#include "support/scripted.h"

using testing_support::row_utf8;

namespace {

using Fixture = testing_support::ScriptedConsole;

// A full 80-column row to compare with row_utf8(). The blanks are added in code page 437, where a
// character is one byte; in UTF-8 a box character takes three, and the row would come out short.
std::string padded(const std::string& utf8_from_col1) {
  std::string s = kit::cp437(utf8_from_col1);
  s.resize(80, ' ');
  return kit::to_utf8(s);
}

// What differs between the programs. The subtitle brings its own leading blank and both box sides,
// since the test puts only 19 blanks before it; the left side then stands in column 21.
struct VariantCase {
  const char* name;
  const kit::TitleVariant& (*variant)();
  const char* subtitle;
  int lower_rule_row;
};

class TitleVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(TitleVariants, DrawsTheBoxNoticeAndRulesAtTheirRows) {
  const VariantCase& c = GetParam();
  Fixture f;
  f.console.set_viewport(1, 23);
  kit::draw_title(f.console, 1, c.variant());
  const kit::Screen& s = f.console.screen();
  const std::string pad(19, ' ');
  EXPECT_EQ(row_utf8(s, 1), padded(""));
  EXPECT_EQ(row_utf8(s, 2), padded(pad + " ┌──────────────────────────────┐"));
  EXPECT_EQ(row_utf8(s, 3), padded(pad + " │  P A N K K I S I I R R O N   │"));
  EXPECT_EQ(row_utf8(s, 4), padded(pad + " │    V I I T E N U M E R O     │"));
  EXPECT_EQ(row_utf8(s, 5), padded(pad + c.subtitle));
  EXPECT_EQ(row_utf8(s, 6), padded(pad + " └──────────────────────────────┘"));
  EXPECT_EQ(row_utf8(s, 7), padded(""));
  // Index 19 is column 20, so after its four leading blanks the notice's text starts in column 24.
  EXPECT_EQ(s.row_text(8).substr(19, kit::notice_line().size()), kit::notice_line());
  const std::string rule = std::string(80, '\xC4');
  EXPECT_EQ(s.row_text(10), rule);
  EXPECT_EQ(s.row_text(c.lower_rule_row), rule);
  for (int row : {9, 11, 12, 20, 23}) {
    if (row != c.lower_rule_row) {
      EXPECT_EQ(row_utf8(s, row), padded("")) << "row " << row;
    }
  }
  // The box occupies columns 21 to 52: the corner characters stand there.
  EXPECT_EQ(s.at(2, 21).ch, 218);
  // The corners are code page 437 values: 218 and 191 at the top, 192 and 217 at the bottom. From
  // column 21, 32 characters end in column 52.
  EXPECT_EQ(s.at(2, 52).ch, 191);
  EXPECT_EQ(s.at(6, 21).ch, 192);
  EXPECT_EQ(s.at(6, 52).ch, 217);
}

// The last argument names each case after its program, so a failure shows that name instead of an
// index.
INSTANTIATE_TEST_SUITE_P(
    Programs, TitleVariants,
    ::testing::Values(VariantCase{"laskuri", laskuri::title, " │   - viitteen generointi -    │", 22},
                      VariantCase{"kirjuri", kirjuri::title, " │         - tulostus -         │", 21}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TitleScreen, NoticeLineHasFourLeadingBlanksAndFits) {
  const std::string& n = kit::notice_line();
  // Stops the test here on a shorter notice, because n[4] below needs five characters.
  ASSERT_GE(n.size(), 5u);
  EXPECT_EQ(n.substr(0, 4), "    ");
  EXPECT_NE(n[4], ' ');
  EXPECT_LE(n.size(), 28u);
}

TEST(TitleScreen, ColourFlagOnePaintsBoxBrightWhiteAndTheRestWhiteOnBlue) {
  Fixture f;
  f.console.set_viewport(1, 23);
  kit::draw_title(f.console, 1, laskuri::title());
  const kit::Screen& s = f.console.screen();
  for (int row = 2; row <= 6; ++row) {
    EXPECT_EQ(s.at(row, 21).fg, 15) << row;
    EXPECT_EQ(s.at(row, 21).bg, 1) << row;
  }
  // Column 24 is the first character of the notice after its blanks.
  EXPECT_EQ(s.at(8, 24).fg, 7);
  EXPECT_EQ(s.at(8, 24).bg, 1);
  EXPECT_EQ(s.at(10, 1).fg, 7);
  EXPECT_EQ(s.at(22, 80).bg, 1);
  EXPECT_EQ(s.fg(), 7);
  EXPECT_EQ(s.bg(), 1);
}

TEST(TitleScreen, OtherFlagValuesKeepTheColoursInForce) {
  // Only 1 switches colours on; 2 and -1 show that a nonzero value is not enough.
  for (int flag : {0, 2, -1}) {
    Fixture f;
    // 3 on 5 differs from everything flag 1 paints (15 or 7 on 1), so any colour set by the title
    // would show.
    f.console.set_colours(3, 5);
    f.console.set_viewport(1, 23);
    kit::draw_title(f.console, flag, kirjuri::title());
    const kit::Screen& s = f.console.screen();
    for (int row : {1, 2, 5, 8, 10, 21, 23}) {
      EXPECT_EQ(s.at(row, 30).fg, 3) << "flag " << flag << " row " << row;
      EXPECT_EQ(s.at(row, 30).bg, 5) << "flag " << flag << " row " << row;
    }
    EXPECT_EQ(s.fg(), 3);
  }
}

// The 80 characters of the rule fill row 22 and take the cursor to column 1 of row 23, the
// viewport's last row. One more line feed would scroll the box up, and its corner would leave row
// 2.
TEST(TitleScreen, LowerRuleOnRow22DoesNotScrollAViewportOf1To23) {
  Fixture f;
  f.console.set_viewport(1, 23);
  kit::draw_title(f.console, 1, laskuri::title());
  const kit::Screen& s = f.console.screen();
  EXPECT_EQ(s.at(2, 21).ch, 218);
  EXPECT_EQ(s.cursor_row(), 23);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(TitleScreen, ClearsOnlyTheViewport) {
  Fixture f;
  // Written before the viewport is set, on the row just below it.
  f.console.move_cursor(24, 1);
  f.console.write("keep");
  f.console.set_viewport(1, 23);
  kit::draw_title(f.console, 1, laskuri::title());
  EXPECT_EQ(f.console.screen().row_text(24).substr(0, 4), "keep");
}

TEST(ColourDetection, AcceptingDisplayGivesFlagOneAndWhiteOnBlueCleared) {
  Fixture f;
  f.console.move_cursor(3, 3);
  f.console.write("x");
  EXPECT_EQ(laskuri::detect_colours(f.console), 1);
  const kit::Screen& s = f.console.screen();
  EXPECT_EQ(s.at(3, 3), (kit::Cell{' ', 7, 1}));
  EXPECT_EQ(s.at(24, 80), (kit::Cell{' ', 7, 1}));
  // The clearing in blue ends at row 24; row 25 keeps its black background.
  EXPECT_EQ(s.at(25, 1), (kit::Cell{' ', 7, 0}));
}

TEST(ColourDetection, RefusingDisplayGivesFlagZeroAndCarriesOn) {
  Fixture f;
  f.console.set_refuses_colours(true);
  EXPECT_EQ(laskuri::detect_colours(f.console), 0);
  const kit::Screen& s = f.console.screen();
  EXPECT_EQ(s.at(1, 1), (kit::Cell{' ', 7, 0}));
  // With the flag at 0 the title sets no colour either.
  kit::draw_title(f.console, 0, laskuri::title());
  // With flag 1 this corner would be 15 on 1.
  EXPECT_EQ(f.console.screen().at(2, 21).fg, 7);
  EXPECT_EQ(f.console.screen().at(2, 21).bg, 0);
}

}  // namespace
