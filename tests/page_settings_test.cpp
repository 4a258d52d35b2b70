// The page settings: the offset's two numbers in their spellings, and the
// line that names a setting that cannot be right.
#include "kirjuri/pages/page_settings.h"

#include <gtest/gtest.h>

namespace {

using kirjuri::page_settings;
using kirjuri::parse_offset;

TEST(Offset, ReadsTwoNumbersInMillimetres) {
  struct Case {
    const char* text;
    double x, y;
  } cases[] = {
      {"0,0", 0, 0},           {"1.5,-2", 1.5, -2},      {" 1.5 , -2 ", 1.5, -2}, {"1,5;-2", 1.5, -2},
      {"1,5;-2,25", 1.5, -2.25}, {"1,5,-2,25", 1.5, -2.25}, {"-0.5;3", -0.5, 3},    {"+2,.5", 2, 0.5},
      {"3.,-4", 3, -4},
  };
  for (const Case& c : cases) {
    const auto o = parse_offset(c.text);
    ASSERT_TRUE(o) << c.text;
    EXPECT_DOUBLE_EQ(o->x, c.x) << c.text;
    EXPECT_DOUBLE_EQ(o->y, c.y) << c.text;
  }
  const char* refused[] = {"", "1", "1,", ",2", "1,5,2", "a,b", "1;2;3", "1e3,2", "1.5.5,2", "1 2", "--1,2", "1,2 mm", "."};
  for (const char* t : refused) EXPECT_FALSE(parse_offset(t)) << t;
}

TEST(PageSettings, NamesTheSettingThatCannotBeRight) {
  const auto good = page_settings("1,5;-2", "FI79 4405 2020 0360 82");
  EXPECT_EQ(good.error, "");
  EXPECT_DOUBLE_EQ(good.settings.offset_x_mm, 1.5);
  EXPECT_DOUBLE_EQ(good.settings.offset_y_mm, -2);
  EXPECT_EQ(good.settings.account, "7944052020036082");
  // Unset and empty are the same: no offset, no barcode.
  EXPECT_EQ(page_settings(nullptr, nullptr).error, "");
  EXPECT_EQ(page_settings("", "").settings.account, "");

  EXPECT_EQ(page_settings("2", nullptr).error,
            "KIRJURI_OFFSET=\"2\" is not two numbers of millimetres (X,Y: 1.5,-2 or 1,5;-2)");
  EXPECT_EQ(page_settings(nullptr, "FI79 4405 2020 0360 83").error,
            "KIRJURI_ACCOUNT=\"FI79 4405 2020 0360 83\" fails the IBAN check: a digit is wrong");
  EXPECT_EQ(page_settings(nullptr, "SE45 5000 0000 0583 9825 7466").error,
            "KIRJURI_ACCOUNT=\"SE45 5000 0000 0583 9825 7466\" is not a Finnish IBAN (FI and 16 digits)");
  // A calibration moves the form by millimetres: each part within -20...20.
  const char* within[] = {"20,-20", "-20;20", "19,99;0", "0,0", "-20.0,20.0"};
  for (const char* t : within) EXPECT_EQ(page_settings(t, nullptr).error, "") << t;
  const struct {
    const char* text;
    const char* error;
  } beyond[] = {
      {"1000,0", "KIRJURI_OFFSET=\"1000,0\" moves the form too far (X and Y each from -20 to 20 mm)"},
      {"60,0", "KIRJURI_OFFSET=\"60,0\" moves the form too far (X and Y each from -20 to 20 mm)"},
      {"0;-20,5", "KIRJURI_OFFSET=\"0;-20,5\" moves the form too far (X and Y each from -20 to 20 mm)"},
      {"20.001,0", "KIRJURI_OFFSET=\"20.001,0\" moves the form too far (X and Y each from -20 to 20 mm)"},
  };
  for (const auto& b : beyond) EXPECT_EQ(page_settings(b.text, nullptr).error, b.error) << b.text;
  // A number beyond any double's range is beyond the range too.
  const std::string huge = "0,1" + std::string(400, '0');
  EXPECT_EQ(page_settings(huge.c_str(), nullptr).error,
            "KIRJURI_OFFSET=\"" + huge.substr(0, 60) + "...\" moves the form too far (X and Y each from -20 to 20 mm)");
  // Whatever the value holds, the line stays one line of plain bytes.
  EXPECT_EQ(page_settings("1\n\x1b[2J\\,2", nullptr).error,
            "KIRJURI_OFFSET=\"1\\x0a\\x1b[2J\\x5c,2\" is not two numbers of millimetres (X,Y: 1.5,-2 or 1,5;-2)");
  EXPECT_EQ(page_settings(nullptr, std::string(100, 'F').c_str()).error,
            "KIRJURI_ACCOUNT=\"" + std::string(60, 'F') + "...\" is not a Finnish IBAN (FI and 16 digits)");
}

}  // namespace
