// The last screen as it is left on the normal screen when a program ends.
#include <gtest/gtest.h>

#include <string>

#include "kit/model/cp437.h"
#include "kit/model/screen.h"
#include "kit/model/look.h"

namespace {

using kit::Screen;
using kit::terminal::Depth;
using kit::terminal::exit_screen;

// Rows 1-3 of a title-like screen on blue, the rest of the viewport black,
// and a line of plain text on row 5.
Screen titled() {
  Screen s;
  s.set_viewport(1, 3);
  s.set_colours(7, 1);
  s.clear_viewport();
  s.set_colours(15, 1);
  s.write(kit::cp437("╔══╗"));
  s.set_viewport(1, 24);
  s.set_colours(7, 0);
  s.move_cursor(5, 1);
  s.write(kit::cp437("Hyvää päivää"));
  return s;
}

TEST(ExitScreen, RowsInTheirColoursEndingPlain) {
  const std::string text = exit_screen(titled(), Depth::kSixteen, true, false);
  const std::string blue_row = "\x1b[0;37;44m" + std::string(80, ' ') + "\x1b[0m\r\n";
  const std::string expected = "\x1b[0;97;44m╔══╗\x1b[0;37;44m" + std::string(76, ' ') + "\x1b[0m\r\n" +
                               blue_row + blue_row +
                               "\x1b[0m\r\n" +  // row 4: black blanks only
                               "\x1b[0;37;40mHyvää päivää\x1b[0m\r\n";
  EXPECT_EQ(text, expected);  // rows 6-25 are blank and left out
}

TEST(ExitScreen, AFullRowIsNotFollowedByALineEndWhereTheTerminalWraps) {
  const std::string wrapped = exit_screen(titled(), Depth::kSixteen, true, true);
  EXPECT_EQ(wrapped.rfind("\x1b[0;97;44m╔══╗", 0), 0u);
  EXPECT_EQ(wrapped.find(std::string(76, ' ') + "\x1b[0m\r\n"), std::string::npos);
  EXPECT_NE(wrapped.find("päivää\x1b[0m\r\n"), std::string::npos);  // short rows keep theirs
}

TEST(ExitScreen, PlainSubstitutesOutsideUtf8AndNoColoursInMonochrome) {
  const std::string text = exit_screen(titled(), Depth::kMonochrome, false, false);
  // In monochrome the blue background is black: the box row ends at the box.
  EXPECT_EQ(text.rfind("\x1b[0;1m+==+\x1b[0m\r\n", 0), 0u);
  EXPECT_NE(text.find("\x1b[0mHyvaa paivaa\x1b[0m\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\x1b[0;3"), std::string::npos);
  EXPECT_EQ(text.find("\x1b[0;4"), std::string::npos);
}

TEST(ExitScreen, ABlankScreenLeavesNothing) {
  EXPECT_EQ(exit_screen(Screen{}, Depth::kSixteen, true, false), "");
}

TEST(ExitScreen, ReversedBlanksAndRowTwentyFiveAreKept) {
  Screen s;
  s.set_colours(0, 7);
  s.move_cursor(25, 78);
  s.write("  ");
  const std::string text = exit_screen(s, Depth::kMonochrome, true, false);
  const std::string empty_row = "\x1b[0m\r\n";
  std::string expected;
  for (int row = 1; row < 25; ++row) expected += empty_row;
  expected += "\x1b[0m" + std::string(77, ' ') + "\x1b[0;7m  \x1b[0m\r\n";
  EXPECT_EQ(text, expected);
}

TEST(ExitScreen, EverySubstituteIsPrintableAscii) {
  for (int b = 0; b < 256; ++b) {
    const char c = kit::terminal::plain_substitute(static_cast<unsigned char>(b));
    EXPECT_GE(c, ' ') << b;
    EXPECT_LE(c, '~') << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(c, b);
    }
  }
  std::string substituted;
  for (char c : kit::cp437("äÖå╔═╦╗║╠╬╣╚╩╝┌─┬┐│├┼┤└┴┘░█"))
    substituted += kit::terminal::plain_substitute(static_cast<unsigned char>(c));
  EXPECT_EQ(substituted, "aOa+=++|+++++++-++|++++++##");
}

}  // namespace
