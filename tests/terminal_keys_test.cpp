// curses key codes into PC key texts. The test takes the codes from curses
// itself, so the table is checked against the library's own numbering.
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <gtest/gtest.h>

#include <string>

#include "kit/model/keys.h"
#include "kit/terminal/terminal.h"

namespace {

using kit::terminal::key_text_of_code;

std::string scan(int code) { return kit::keys::extended(static_cast<unsigned char>(code)); }

TEST(TerminalKeys, EditingAndMovingKeys) {
  struct Case { int code; int scan; } const cases[] = {
      {KEY_UP, 72},    {KEY_DOWN, 80},  {KEY_LEFT, 75},  {KEY_RIGHT, 77},
      {KEY_HOME, 71},  {KEY_END, 79},   {KEY_PPAGE, 73}, {KEY_NPAGE, 81},
      {KEY_IC, 82},    {KEY_DC, 83},    {KEY_BTAB, 15},
      // the keypad's corners and a VT220 editing keypad's Find and Select
      {KEY_A1, 71},    {KEY_A3, 73},    {KEY_C1, 79},    {KEY_C3, 81},
      {KEY_FIND, 71},  {KEY_SELECT, 79},
  };
  for (const auto& c : cases) EXPECT_EQ(key_text_of_code(c.code), scan(c.scan)) << c.code;
}

TEST(TerminalKeys, FunctionKeysWithShiftCtrlAndAlt) {
  // curses reports Shift+Fn as F(n+12), Ctrl+Fn as F(n+24), Alt+Fn as F(n+48).
  struct Case { int offset; int f1; int f11; } const groups[] = {
      {0, 59, 133}, {12, 84, 135}, {24, 94, 137}, {48, 104, 139},
  };
  for (const auto& g : groups) {
    for (int n = 1; n <= 10; ++n)
      EXPECT_EQ(key_text_of_code(KEY_F(n + g.offset)), scan(g.f1 + n - 1)) << "F" << n + g.offset;
    EXPECT_EQ(key_text_of_code(KEY_F(11 + g.offset)), scan(g.f11)) << "F" << 11 + g.offset;
    EXPECT_EQ(key_text_of_code(KEY_F(12 + g.offset)), scan(g.f11 + 1)) << "F" << 12 + g.offset;
  }
}

TEST(TerminalKeys, EnterAndBackspaceAsTheirBytes) {
  EXPECT_EQ(key_text_of_code(KEY_ENTER), "\r");
  EXPECT_EQ(key_text_of_code(KEY_BACKSPACE), "\b");
}

TEST(TerminalKeys, CodesThatAreNoKeyOfOursGiveNothing) {
  for (int code : {KEY_F(0), KEY_F(37), KEY_F(48), KEY_F(61), KEY_MOUSE, KEY_RESIZE, KEY_B2,
                   KEY_SHOME, KEY_SLEFT, KEY_MAX})
    EXPECT_EQ(key_text_of_code(code), "") << code;
}

}  // namespace
