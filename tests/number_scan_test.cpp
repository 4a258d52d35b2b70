// The number scanner: what it finds at the start of a text, and the parts
// it reports as they stand in the text. The values these parts give are the
// lenient conversion's tests (numbers_test) and the whole-number reading's
// (reference_test).
#include "kit/model/number_scan.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using kit::NumberKind;

struct ScanCase {
  const char* text;
  NumberKind kind;
  bool negative;
  const char* digits;
  bool point;
  bool exponent_negative;
  const char* exponent;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << '"';
  for (const char* p = c.text; *p; ++p) {
    if (*p == '\t') *os << "\\t";
    else if (*p == '\n') *os << "\\n";
    else if (*p == '\r') *os << "\\r";
    else *os << *p;
  }
  *os << '"';
}

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, FindsTheNumberAtTheStart) {
  const ScanCase& c = GetParam();
  const std::string text = c.text;
  const kit::NumberScan scan = kit::scan_number(text);
  EXPECT_EQ(scan.kind, c.kind);
  EXPECT_EQ(scan.negative, c.negative);
  EXPECT_EQ(scan.digits, c.digits);
  EXPECT_EQ(scan.point, c.point);
  EXPECT_EQ(scan.exponent_negative, c.exponent_negative);
  EXPECT_EQ(scan.exponent, c.exponent);
  // The parts are views into the scanned text itself.
  for (std::string_view part : {scan.digits, scan.exponent}) {
    if (part.empty()) continue;
    EXPECT_GE(part.data(), text.data());
    EXPECT_LE(part.data() + part.size(), text.data() + text.size());
  }
}

constexpr auto kNone = NumberKind::kNone;
constexpr auto kDecimal = NumberKind::kDecimal;
constexpr auto kHex = NumberKind::kHex;
constexpr auto kOctal = NumberKind::kOctal;

INSTANTIATE_TEST_SUITE_P(
    Texts, Scan,
    testing::Values(
        // The parts run from their first to their last character, with the
        // blanks between them but none before or after.
        ScanCase{"  -1.5E2x", kDecimal, true, "1.5", true, false, "2"},
        ScanCase{"- 4 . 5 x", kDecimal, true, "4 . 5", true, false, ""},
        ScanCase{"\t\n 12 \r\n34  ", kDecimal, false, "12 \r\n34", false, false, ""},
        ScanCase{"1E - 2 3!", kDecimal, false, "1", false, true, "2 3"},
        ScanCase{"+.5", kDecimal, false, ".5", true, false, ""},
        ScanCase{"12.", kDecimal, false, "12.", true, false, ""},
        // The second point ends the number.
        ScanCase{"1.2.3", kDecimal, false, "1.2", true, false, ""},
        // An exponent letter without digits only ends the number: neither
        // its sign nor the letter is reported.
        ScanCase{"12E-x", kDecimal, false, "12", false, false, ""},
        ScanCase{"12d", kDecimal, false, "12", false, false, ""},
        ScanCase{"0E999", kDecimal, false, "0", false, false, "999"},
        // A carriage return is a blank only inside a number.
        ScanCase{" \r7", kNone, false, "", false, false, ""},
        ScanCase{"7\r8", kDecimal, false, "7\r8", false, false, ""},
        // No digit: nothing, whatever came before.
        ScanCase{"-", kNone, false, "", false, false, ""},
        ScanCase{"- .x", kNone, false, "", false, false, ""},
        ScanCase{"E5", kNone, false, "", false, false, ""},
        ScanCase{"-&H5", kNone, false, "", false, false, ""},
        // Hexadecimal and octal: &H, &O, or & and any other character.
        ScanCase{" &H 1a G", kHex, false, "1a", false, false, ""},
        ScanCase{"&hFF.5", kHex, false, "FF", false, false, ""},
        ScanCase{"&O178", kOctal, false, "17", false, false, ""},
        ScanCase{"& 17", kOctal, false, "17", false, false, ""},
        ScanCase{"&H", kNone, false, "", false, false, ""},
        ScanCase{"&9", kNone, false, "", false, false, ""},
        ScanCase{"&", kNone, false, "", false, false, ""}));

// The parts come out without the blanks inside them, however they stood.
TEST(Scan, AppendsItsPartsWithoutTheBlanks) {
  struct Case {
    const char* text;
    bool spaced;
    const char* digits;
    const char* exponent;
  };
  const Case cases[] = {
      {" 12.5E-3 ", false, "12.5", "3"},
      {"1 2\t3\r\n4.5 E 6", true, "1234.5", "6"},
      {"12E1 2", true, "12", "12"},
      {"&H 1 A", true, "1A", ""},
      {"7 x", false, "7", ""},
  };
  for (const Case& c : cases) {
    const kit::NumberScan scan = kit::scan_number(c.text);
    EXPECT_EQ(scan.spaced, c.spaced) << c.text;
    std::string digits = "-", exponent = "e";
    scan.append_digits(digits);
    scan.append_exponent(exponent);
    EXPECT_EQ(digits, std::string("-") + c.digits) << c.text;
    EXPECT_EQ(exponent, std::string("e") + c.exponent) << c.text;
  }
}

}  // namespace
