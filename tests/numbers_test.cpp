// Number texts, the lenient conversion, single rounding and upper case.
#include "kit/model/numbers.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failure_of.h"

#include "kit/model/failure.h"

namespace {

using testing_support::failure_of;

struct TextCase {
  float value;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.text; }

class NumberText : public testing::TestWithParam<TextCase> {};

TEST_P(NumberText, IsTheRoundedShortestForm) {
  EXPECT_EQ(kit::number_text(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberText,
    testing::Values(
        TextCase{0.0f, " 0"}, TextCase{-0.0f, " 0"}, TextCase{1.0f, " 1"},
        TextCase{-5.0f, "-5"}, TextCase{1.5f, " 1.5"}, TextCase{-1.5f, "-1.5"},
        // Seven digits stay whole, the eighth turns to the exponent form.
        TextCase{9999999.0f, " 9999999"}, TextCase{10000000.0f, " 1E+07"},
        TextCase{16777217.0f, " 1.677722E+07"}, TextCase{12345678.0f, " 1.234568E+07"},
        TextCase{1234567.8f, " 1234568"},  // the float is 1234567.75
        // Exactly halfway on the eighth digit rounds up, never to even.
        TextCase{1234568.5f, " 1234569"}, TextCase{123456.25f, " 123456.3"},
        TextCase{1000000.0f, " 1000000"},
        // Below 1: no 0 before the point; the float's own error is rounded away.
        TextCase{0.1f, " .1"}, TextCase{0.5f, " .5"}, TextCase{-0.25f, "-.25"},
        TextCase{123.456f, " 123.456"}, TextCase{0.1234567f, " .1234567"},
        TextCase{1e-7f, " .0000001"}, TextCase{1.5e-7f, " 1.5E-07"},
        TextCase{0.01234567f, " 1.234567E-02"},
        // The exact values of these floats lie just below the power of ten,
        // so the rounding carries, and the form follows the rounded digits.
        TextCase{0.01f, " .01"}, TextCase{-0.0001f, "-.0001"}, TextCase{1e-8f, " 1E-08"},
        TextCase{1e11f, " 1E+11"}, TextCase{-1e38f, "-1E+38"},
        // The ends of the range.
        TextCase{FLT_MAX, " 3.402823E+38"}, TextCase{-FLT_MAX, "-3.402823E+38"},
        TextCase{FLT_MIN, " 1.175494E-38"}, TextCase{FLT_TRUE_MIN, " 1.401298E-45"}));

TEST(NumberForms, PrintFormAddsOneBlankAndTrimmedDropsTheSignBlank) {
  EXPECT_EQ(kit::print_form(1.5f), " 1.5 ");
  EXPECT_EQ(kit::print_form(-2.0f), "-2 ");
  EXPECT_EQ(kit::trimmed_number_text(10003.0f), "10003");
  EXPECT_EQ(kit::trimmed_number_text(-0.5f), "-.5");
  EXPECT_EQ(kit::trimmed_number_text(0.0f), "0");
}

struct LenientCase {
  const char* text;
  double value;
};

void PrintTo(const LenientCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Lenient : public testing::TestWithParam<LenientCase> {};

TEST_P(Lenient, ReadsTheNumberAtTheStart) {
  EXPECT_EQ(kit::lenient(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Lenient,
    testing::Values(
        LenientCase{"  -1.5E2x", -150}, LenientCase{"1 2", 12}, LenientCase{"Esc", 0},
        LenientCase{"", 0}, LenientCase{"-", 0}, LenientCase{".", 0}, LenientCase{"+5", 5},
        LenientCase{".5", 0.5}, LenientCase{"12-34", 12}, LenientCase{"1.2.3", 1.2},
        LenientCase{"\t\n 7", 7}, LenientCase{"7\r\n8", 78}, LenientCase{" \r7", 0}, LenientCase{"- 4 . 5", -4.5},
        LenientCase{"0.1", 0.1}, LenientCase{"9007199254740993", 9007199254740992.0},
        // Exponents: E or D in either case, with or without a sign and digits.
        LenientCase{"1D3", 1000}, LenientCase{"1e3", 1000}, LenientCase{"25d-2", 0.25},
        LenientCase{"1E+2", 100}, LenientCase{"1E", 1}, LenientCase{"1E-", 1},
        LenientCase{"2E 1", 20}, LenientCase{"E5", 0},
        LenientCase{"1E-999", 0}, LenientCase{"0E999", 0},
        LenientCase{"1.7976931348623157E308", DBL_MAX},
        // Hexadecimal and octal.
        LenientCase{"&HFF", 255}, LenientCase{"&hff", 255}, LenientCase{" &H 1a", 26},
        LenientCase{"&H", 0}, LenientCase{"&HG", 0}, LenientCase{"&O17", 15},
        LenientCase{"&17", 15}, LenientCase{"&o12345670", 2739128}, LenientCase{"&O178", 15},
        LenientCase{"&9", 0}, LenientCase{"&", 0}, LenientCase{"&HFFFF", 65535},
        // Long digit strings are rounded once: 2^57 + 24 is nearer 2^57 + 32
        // than 2^57, which digit-by-digit rounding would give.
        LenientCase{"&H200000000000018", 144115188075855904.0},
        LenientCase{"&O10000000000000000030", 144115188075855904.0}));

TEST(Lenient, BeyondTheDoubleRangeIsOverflow) {
  const std::string huge_hex = "&H1" + std::string(256, '0');
  const std::string huge_octal = "&O1" + std::string(342, '0');
  for (const std::string& text : {std::string("1E999"), std::string("-1D309"),
                                  std::string("1") + std::string(400, '0'), huge_hex,
                                  huge_octal}) {
    EXPECT_EQ(failure_of([&] { kit::lenient(text); }), 6) << text;
  }
  // 2^1023 - 1 is still in range (it rounds to 2^1023).
  EXPECT_EQ(kit::lenient("&H7" + std::string(255, 'F')), std::ldexp(1.0, 1023));
}

TEST(ToSingle, RoundsToNearest) {
  EXPECT_EQ(kit::to_single(16777217.0), 16777216.0f);
  EXPECT_EQ(kit::to_single(0.1), 0.1f);
  EXPECT_EQ(kit::to_single(-2.5), -2.5f);
  EXPECT_EQ(kit::to_single(1e-50), 0.0f);
}

TEST(ToSingle, FailsExactlyWhereTheRoundingWouldGiveInfinity) {
  // The largest double below the halfway point between FLT_MAX and 2^128.
  const double below_halfway = std::nextafter(0x1.ffffffp127, 0.0);
  EXPECT_EQ(kit::to_single(below_halfway), FLT_MAX);
  EXPECT_EQ(kit::to_single(-below_halfway), -FLT_MAX);
  EXPECT_EQ(kit::to_single(static_cast<double>(FLT_MAX)), FLT_MAX);
  for (double v : {0x1.ffffffp127, -0x1.ffffffp127, 1e39, -1e300, DBL_MAX}) {
    EXPECT_EQ(failure_of([&] { kit::to_single(v); }), 6) << v;
  }
}

// A locale whose decimal point is a comma, in force for the life of the
// object: an installed one, or else one that localedef builds from the
// Finnish locale sources into a temporary directory.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"fi_FI.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
      if (set(name)) return;
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "numbers_test.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    if (const char* path = std::getenv("LOCPATH")) previous_path_ = path;
    // localedef may warn and still have built the locale: setlocale decides.
    const std::string build = "localedef -i fi_FI -f UTF-8 '" + dir_ + "/fi_FI.UTF-8' </dev/null >/dev/null 2>&1";
    (void)std::system(build.c_str());
    setenv("LOCPATH", dir_.c_str(), 1);
    set("fi_FI.UTF-8");
  }
  ~DecimalCommaLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
    if (dir_.empty()) return;
    if (previous_path_) {
      setenv("LOCPATH", previous_path_->c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool in_force() const { return in_force_; }

 private:
  bool set(const char* name) {
    in_force_ = std::setlocale(LC_ALL, name) != nullptr &&
                std::string(std::localeconv()->decimal_point) == ",";
    return in_force_;
  }
  std::string previous_;
  std::optional<std::string> previous_path_;
  std::string dir_;
  bool in_force_ = false;
};

// The conversions read and write the point whatever the C locale says.
TEST(Locale, ADecimalCommaChangesNothing) {
  const std::vector<float> values = {1.5f, -0.25f, 0.1f, 31999.5f, 16777217.0f, 1.5e-7f,
                                     FLT_MAX, FLT_TRUE_MIN};
  const std::vector<std::string> texts = {"  -1.5E2x", "2.5",   "2,5", "- 4 . 5",
                                          "1E-3",      "25d-2", "&HFF"};
  // The number texts and the lenient values (compared as numbers: printing
  // them would bring the locale in again).
  struct Outcome {
    std::vector<std::string> texts;
    std::vector<double> values;
  };
  const auto outcome = [&] {
    Outcome out;
    for (float v : values) out.texts.push_back(kit::number_text(v) + "|" + kit::print_form(v));
    for (const std::string& t : texts) {
      out.values.push_back(kit::lenient(t));
      out.texts.push_back(kit::number_text(kit::to_single(kit::lenient(t))));
    }
    return out;
  };
  std::setlocale(LC_ALL, "C");
  const Outcome in_c = outcome();

  const DecimalCommaLocale comma;
  ASSERT_TRUE(comma.in_force())
      << "no locale with a decimal comma is installed, and localedef could not build fi_FI "
         "(install the Debian package locales)";
  // The C library itself reads the comma now.
  ASSERT_EQ(std::strtod("2.5", nullptr), 2.0);
  const Outcome in_comma = outcome();
  EXPECT_EQ(in_comma.texts, in_c.texts);
  EXPECT_EQ(in_comma.values, in_c.values);
  EXPECT_EQ(kit::number_text(1.5f), " 1.5");
  EXPECT_EQ(kit::lenient("2.5"), 2.5);
  EXPECT_EQ(kit::lenient("2,5"), 2);
}

TEST(Upper, ChangesOnlyTheLettersAToZ) {
  // 0x84 and 0x94 are the code page 437 bytes of the small a and o umlauts.
  EXPECT_EQ(kit::upper("refs.txt k\x84\x94`{@[z"), "REFS.TXT K\x84\x94`{@[Z");
}

}  // namespace
