// PC colours on the terminal: the colour order, bright and blinking
// foregrounds, the 8-colour and monochrome renderings, the colour pairs.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "kit/model/look.h"

namespace {

using kit::terminal::Depth;
using kit::terminal::Look;
using kit::terminal::look_of;
using kit::terminal::pair_of;

Look colours(int fg, int bg, bool bold = false, bool blink = false) {
  Look l;
  l.fg = fg, l.bg = bg, l.bold = bold, l.blink = blink;
  return l;
}

TEST(TerminalColours, SixteenColoursInTheTerminalsOrder) {
  struct Case { int fg, bg; Look look; } const cases[] = {
      {7, 0, colours(7, 0)},
      {7, 1, colours(7, 4)},          // PC blue is ANSI 4
      {15, 1, colours(15, 4)},        // bright white on blue, the title box
      {4, 6, colours(1, 3)},          // red on brown (ANSI yellow)
      {3, 5, colours(6, 5)},          // cyan on magenta
      {9, 2, colours(12, 2)},         // bright blue
      {14, 9, colours(11, 4)},        // yellow on 9, which is 1
      {12, 15, colours(9, 7)},        // bright red on 15, which is 7
      {17, 0, colours(4, 0, false, true)},    // 17 is blinking 1
      {31, 4, colours(15, 1, false, true)},   // 31 is blinking 15
  };
  for (const auto& c : cases) EXPECT_EQ(look_of(c.fg, c.bg, Depth::kSixteen), c.look) << c.fg << " on " << c.bg;
}

TEST(TerminalColours, EightColoursMakeBrightForegroundsBold) {
  struct Case { int fg, bg; Look look; } const cases[] = {
      {7, 1, colours(7, 4)},
      {15, 1, colours(7, 4, true)},
      {14, 1, colours(3, 4, true)},
      {12, 9, colours(1, 4, true)},
      {26, 0, colours(2, 0, true, true)},
  };
  for (const auto& c : cases) EXPECT_EQ(look_of(c.fg, c.bg, Depth::kEight), c.look) << c.fg << " on " << c.bg;
  // Black on black has no pair left: a blank, and dark grey dimmed grey.
  EXPECT_TRUE(look_of(0, 0, Depth::kEight).blank);
  EXPECT_TRUE(look_of(16, 8, Depth::kEight).blank);
  EXPECT_TRUE(look_of(8, 0, Depth::kEight).dim);
  EXPECT_FALSE(look_of(8, 0, Depth::kEight).blank);
}

TEST(TerminalColours, MonochromeReversesOnlyDarkOnLight) {
  for (int fg = 0; fg < 32; ++fg)
    for (int bg = 0; bg < 16; ++bg) {
      const Look look = look_of(fg, bg, Depth::kMonochrome);
      const bool dark_on_light = (bg == 7 || bg == 15) && (fg == 0 || fg == 8 || fg == 16 || fg == 24);
      EXPECT_EQ(look.reverse, dark_on_light) << fg << " on " << bg;
      EXPECT_EQ(look.fg, -1);
      EXPECT_EQ(look.bg, -1);
      EXPECT_EQ(look.blink, fg >= 16);
    }
  EXPECT_TRUE(look_of(15, 1, Depth::kMonochrome).bold);
  EXPECT_FALSE(look_of(7, 1, Depth::kMonochrome).bold);
}

// Each drawn combination gets a pair of its own that the terminal has.
TEST(TerminalColours, PairsAreDistinctAndWithinTheTerminalsPairs) {
  struct Case { Depth depth; int pairs; } const cases[] = {{Depth::kSixteen, 256}, {Depth::kEight, 64}};
  for (const auto& c : cases) {
    std::map<int, std::pair<int, int>> colours_of_pair;
    for (int fg = 0; fg < 32; ++fg)
      for (int bg = 0; bg < 16; ++bg) {
        const Look look = look_of(fg, bg, c.depth);
        const int pair = pair_of(look, c.depth);
        EXPECT_GE(pair, 1);
        EXPECT_LT(pair, c.pairs);
        auto [it, fresh] = colours_of_pair.emplace(pair, std::pair{look.fg, look.bg});
        EXPECT_EQ(it->second, (std::pair{look.fg, look.bg})) << "pair " << pair << " drawn two ways";
      }
  }
}

TEST(TerminalColours, DepthOfTheTerminal) {
  using kit::terminal::depth_of;
  EXPECT_EQ(depth_of(true, 256, 65536, false), Depth::kSixteen);
  EXPECT_EQ(depth_of(true, 16, 256, false), Depth::kSixteen);
  EXPECT_EQ(depth_of(true, 8, 64, false), Depth::kEight);   // linux console, screen
  EXPECT_EQ(depth_of(true, 256, 64, false), Depth::kEight);
  EXPECT_EQ(depth_of(true, 256, 65536, true), Depth::kMonochrome);  // NO_COLOR
  EXPECT_EQ(depth_of(false, -1, -1, false), Depth::kMonochrome);
  EXPECT_EQ(depth_of(true, 2, 2, false), Depth::kMonochrome);
}

TEST(TerminalColours, SgrSetsALookFromScratch) {
  EXPECT_EQ(kit::terminal::sgr_of(colours(15, 4)), "\x1b[0;97;44m");
  EXPECT_EQ(kit::terminal::sgr_of(colours(7, 4, true, true)), "\x1b[0;1;5;37;44m");
  Look reverse;
  reverse.reverse = true;
  EXPECT_EQ(kit::terminal::sgr_of(reverse), "\x1b[0;7m");
}

}  // namespace
