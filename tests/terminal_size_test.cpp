// The size settings that curses would take and cannot draw: refused before
// it starts, as the size; the ones it passes over, or can draw, are no news.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kit/terminal/terminal_setup.h"

namespace {

TEST(TerminalSize, OnlyASizeBeyondWhatCanBeDrawnIsWrong) {
  struct Case { const char* name; const char* value; bool wrong; } const cases[] = {
      {"COLUMNS", "80", false},      {"COLUMNS", "32767", false}, {"LINES", "32767", false},
      {"COLUMNS", "32768", true},    {"LINES", "100000", true},   {"COLUMNS", "2147483647", true},
      {"COLUMNS", "0x8000", true},   {"LINES", "0", false},       {"COLUMNS", "abc", false},
      {"LINES", "-5", false},        {"COLUMNS", "100000x", false},
      {"COLUMNS", "99999999999999999999", false},  // beyond an int: curses passes over it
  };
  for (const auto& c : cases) {
    ::unsetenv("COLUMNS");
    ::unsetenv("LINES");
    ::setenv(c.name, c.value, 1);
    const std::string why = kit::terminal::wrong_terminal_size();
    EXPECT_EQ(!why.empty(), c.wrong) << c.name << "=" << c.value << ": " << why;
  }
  ::unsetenv("COLUMNS");
  ::unsetenv("LINES");
  EXPECT_EQ(kit::terminal::wrong_terminal_size(), "");
}

}  // namespace
