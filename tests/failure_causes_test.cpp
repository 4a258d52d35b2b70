// The causes below the last screen: broken between words at the
// terminal's width, the words of every row under the words of the first.
#include "kit/model/failure_causes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

TEST(WrappedCause, BreaksBetweenWordsAndIndentsUnderTheFirstWord) {
  struct Case { std::string line; std::size_t width; Rows rows; } const cases[] = {
      {"printer /dev/lp0: out of paper", 80, {"kirjuri: printer /dev/lp0: out of paper"}},
      {"printer lp0: off line", 0, {"kirjuri: printer lp0: off line"}},  // no terminal: whole
      {"file A.TXT: No space left on device", 30,
       {"kirjuri: file A.TXT: No space", "         left on device"}},
      // Exactly the width fits; one more breaks before the word.
      {"aaaa bbbb", 18, {"kirjuri: aaaa bbbb"}},
      {"aaaa bbbbb", 18, {"kirjuri: aaaa", "         bbbbb"}},
      // A word longer than a row is broken where the row ends.
      {"printer /a/very/long/path/name: gone", 20,
       {"kirjuri: printer", "         /a/very/lon", "         g/path/name", "         : gone"}},
      // Characters, not bytes: ä is two bytes and one column.
      {"tiedosto ÄÄÄÄ: täynnä", 22, {"kirjuri: tiedosto", "         ÄÄÄÄ: täynnä"}},
      {"a  b", 12, {"kirjuri: a b"}},  // blanks between words are one where it breaks
  };
  for (const auto& c : cases)
    EXPECT_EQ(kit::wrapped("kirjuri: ", c.line, c.width), c.rows) << c.line << " at " << c.width;
}

TEST(WrappedCause, EveryRowFitsTheWidthAndNoWordIsLost) {
  const std::string line =
      "printer ipp://tulostin.example:631/ipp/print: the printer refuses the job: "
      "document-format-not-supported (application/pdf, image/pwg-raster)";
  for (std::size_t width : {12u, 25u, 40u, 80u}) {
    std::string joined;
    for (const std::string& row : kit::wrapped("laskuri: ", line, width)) {
      EXPECT_LE(row.size(), width) << row;
      joined += row;
    }
    std::string words, all = "laskuri: " + line;
    for (char ch : all)
      if (ch != ' ') words += ch;
    std::string got;
    for (char ch : joined)
      if (ch != ' ') got += ch;
    EXPECT_EQ(got, words) << "at " << width;
  }
}

}  // namespace
