// The notice for a window smaller than the screen, as the lines of that
// window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/model/cp437.h"
#include "kit/model/look.h"

namespace {

using kit::terminal::small_window_notice;
using Lines = std::vector<std::string>;

Lines cp437(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) out.push_back(kit::cp437(line));
  return out;
}

TEST(SmallWindowNotice, BrokenBetweenWordsAndSizesKeptWhole) {
  struct Case { int rows, cols; Lines lines; } const cases[] = {
      {20, 60, {"Ikkuna on liian pieni: tarvitaan 80 x 25 merkkiä, nyt", "60 x 20."}},
      {25, 79, {"Ikkuna on liian pieni: tarvitaan 80 x 25 merkkiä, nyt 79 x 25."}},
      {10, 20, {"Ikkuna on liian", "pieni: tarvitaan", "80 x 25 merkkiä, nyt", "20 x 10."}},
      {2, 20, {"Ikkuna on liian", "pieni: tarvitaan"}},  // as many lines as the window has
      {3, 5, {"Ikkun", "a on", "liian"}},                // a word longer than a line is cut
      {0, 60, {}},
      {20, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(small_window_notice(c.rows, c.cols), cp437(c.lines)) << c.cols << " x " << c.rows;
}

// Wherever the longest word fits, the lines are the whole text, none wider
// than the window.
TEST(SmallWindowNotice, EveryWindowWideEnoughGetsTheWholeText) {
  for (int cols = 9; cols < 80; ++cols)
    for (int rows = 8; rows < 25; ++rows) {
      const Lines lines = small_window_notice(rows, cols);
      std::string joined;
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << cols << " x " << rows;
        joined += (joined.empty() ? "" : " ") + line;
      }
      EXPECT_EQ(joined, kit::cp437("Ikkuna on liian pieni: tarvitaan 80 x 25 merkkiä, nyt " +
                                   std::to_string(cols) + " x " + std::to_string(rows) + "."))
          << cols << " x " << rows;
    }
}

}  // namespace
