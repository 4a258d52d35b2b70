// The table of form types: the numbers the menu takes, and each type's
// paper against its lines.
#include "kirjuri/pages/form_types.h"

#include <gtest/gtest.h>

namespace {

TEST(FormTypes, NumberedFromOneAsTheMenuListsThem) {
  int expected = 1;
  for (const kirjuri::FormType& t : kirjuri::form_types()) {
    EXPECT_EQ(t.number, expected++);
    EXPECT_EQ(kirjuri::form_type(t.number), &t);
  }
  EXPECT_EQ(kirjuri::form_type(0), nullptr);
  EXPECT_EQ(kirjuri::form_type(5), nullptr);
  EXPECT_EQ(kirjuri::form_type(-1), nullptr);
}

TEST(FormTypes, EveryPaperHoldsItsLinesAtSixAnInch) {
  // The continuous forms are exactly their lines tall, the A4 sheet holds
  // its 70 lines with less than one to spare; all are 210 mm wide.
  const struct {
    int number, lines, height;
  } cases[] = {{1, 72, 30480}, {2, 70, 29700}, {3, 24, 10160}, {4, 24, 10160}};
  for (const auto& c : cases) {
    const kirjuri::FormType& t = *kirjuri::form_type(c.number);
    SCOPED_TRACE(t.menu_text);
    EXPECT_EQ(t.lines, c.lines);
    EXPECT_EQ(t.paper.width, 21000);
    EXPECT_EQ(t.paper.height, c.height);
    const double line_height = 2540.0 / 6;  // hundredths of a millimetre
    EXPECT_GE(t.paper.height, t.lines * line_height - 1e-6);
    EXPECT_LT(t.paper.height, (t.lines + 1) * line_height);
  }
}

}  // namespace
