// The reference number rule: check digits, successors, run counts, and the
// published reference numbers of the shared vectors file.
#include "kit/payments/reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/model/failure.h"
#include "kit/model/numbers.h"
#include "support/failure_of.h"

namespace {

using testing_support::failure_of;

using kit::check_digit;
using kit::exact_whole;
using kit::reference_of;
using kit::run_count;
using kit::successor;

std::string zeros(std::size_t n) { return std::string(n, '0'); }

// A text in quotes with its control characters spelled out, for messages.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

struct Pair {
  std::string in;
  std::string out;
};

TEST(CheckDigit, GivesTheReferenceOfEachBase) {
  const Pair cases[] = {
      {"1000", "10003"},
      {"123", "1232"},
      {"1234", "12344"},
      {"12345", "123453"},
      {"55", "550"},  // 5 x 3 + 5 x 7 = 50: a multiple of ten gives 0
      {"0", "00"},
      {"999", "9991"},
      {"100", "1009"},
      {"123456789012345678", "1234567890123456787"},
      {"-5", "-55"},        // the sign weighs 0 but keeps its place
      {" 123", " 1232"},    // a leading blank counts like a zero digit
      {"0099", "00990"},  // leading zeros take their places in the weighting
      {"abc", "abc0"},
      {"&", "&0"},
      {"1.5", "1.54"},  // the point weighs 0: 1 x 1 + 5 x 7 = 36
      {"\x84" "7", "\x84" "71"},
      {"", "0"},
      // 33 characters: the whole weights string, from its start.
      {"1" + zeros(32), "1" + zeros(32) + "9"},
      // Longer: weighted 1, 3, 7... from the left; the 34th character on weigh 0.
      {"1" + zeros(39), "1" + zeros(39) + "9"},
      {zeros(32) + "10", zeros(32) + "10" + "3"},
      {zeros(33) + "1111111", zeros(33) + "1111111" + "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit::reference_of(c.in), c.out) << "base " << quoted(c.in);
    std::string reference = "left over from before";
    kit::check_digit(c.in, reference);
    EXPECT_EQ(reference, c.out) << "base " << quoted(c.in);
  }
}

TEST(CheckDigit, MayWriteOverItsOwnBase) {
  std::string text = "1000";
  kit::check_digit(text, text);
  EXPECT_EQ(text, "10003");
}

// Published reference numbers from outside sources, not from this program.
TEST(CheckDigit, MatchesThePublishedReferences) {
  std::ifstream file(REFERENCE_VECTORS);
  ASSERT_TRUE(file) << "cannot read " << REFERENCE_VECTORS;
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line.rfind("base\treference", 0), 0u) << "unexpected header: " << line;
  bool any = false;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string base;
    std::string reference;
    ASSERT_TRUE(std::getline(fields, base, '\t') && std::getline(fields, reference, '\t'))
        << "malformed line: " << line;
    EXPECT_EQ(kit::reference_of(base), reference) << line;
    any = true;
  }
  EXPECT_TRUE(any) << REFERENCE_VECTORS << " holds no references";
}

TEST(Successor, GivesTheNextBaseText) {
  const Pair cases[] = {
      {"0099", "100"},  // leading zeros do not survive
      {"9999998", "9999999"},
      // Whole numbers go on in plain digits past 9,999,999.
      {"9999999", "10000000"},
      {"12345678", "12345679"},
      {"16777217", "16777218"},  // beyond the whole numbers of single precision
      {"1234567890123456789", "1234567890123456790"},
      {"99999999999999999999999", "100000000000000000000000"},
      {"-10000001", "-10000000"},
      {"-10000000", "-9999999"},
      {" +1999 9999 ", "20000000"},  // blanks and a sign as the conversion reads them
      {"-1", "0"},
      {"-0", "1"},
      {"12-34", "13"},  // the number ends at the first other character
      {"1000abc", "1001"},
      // A letter or an ampersand that the conversion does not read as part of
      // the number ends it: the run still steps exactly.
      {"12345678&x", "12345679"},
      {"12345678E", "12345679"},
      {"12345678 Eur", "12345679"},
      {"12345678d", "12345679"},
      {"abc", "1"},
      {"", "1"},
      {"1.5", "2.5"},
      {"-2.5", "-1.5"},
      // Exponent and hex forms stay in single precision.
      {"1E9", "1E+09"},
      {"1E+07", "1E+07"},
      {"1.5E7", "1.5E+07"},
      {"&H10", "17"},
  };
  // Into a text that held a longer base before: nothing of it stays.
  std::string next = "99999999999999999999999999999";
  for (const auto& c : cases) {
    EXPECT_EQ(kit::successor(c.in), c.out) << "base " << quoted(c.in);
    kit::successor(c.in, next);
    EXPECT_EQ(next, c.out) << "into a text, base " << quoted(c.in);
  }
}

TEST(Successor, FailsOnlyWhereNoSingleHoldsTheValue) {
  for (const char* base : {"1E39", "-1E39", "1E999"})
    EXPECT_EQ(failure_of([&] { kit::successor(base); }), 6) << base;
}

TEST(ExactWhole, ReadsSignAndDigitsAsTheConversionDoes) {
  struct Case {
    std::string text;
    bool exact;
    bool negative;
    std::string digits;
  };
  const Case cases[] = {
      {"12345678", true, false, "12345678"},
      {"  \t\n-0012 34\r5x", true, true, "12345"},
      {"\r5", false, false, ""},  // a carriage return before the number ends the text
      {"- 5", true, true, "5"},
      {"+7", true, false, "7"},
      {"000", true, false, "0"},
      {"-0", true, false, "0"},
      {"12-34", true, false, "12"},
      {"1000abc", true, false, "1000"},
      {"1.5", false, false, ""},
      {"12.", false, false, ""},
      {"1E9", false, false, ""},
      {"1d2", false, false, ""},
      {"1E -2", false, false, ""},
      {"12E", true, false, "12"},
      {"12Ex", true, false, "12"},
      {"12&H5", true, false, "12"},
      {"-&H5", false, false, ""},
      {"&H10", false, false, ""},
      {"&O17", false, false, ""},
      {"abc", false, false, ""},
      {"-", false, false, ""},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    const auto whole = kit::exact_whole(c.text);
    ASSERT_EQ(whole.has_value(), c.exact) << quoted(c.text);
    if (!whole) continue;
    EXPECT_EQ(whole->negative, c.negative) << quoted(c.text);
    EXPECT_EQ(whole->digits, c.digits) << quoted(c.text);
  }
}

// Every short text over the characters the conversion treats specially: an
// exact reading agrees with the lenient conversion's value, and the successor
// agrees with the single-precision rule wherever that rule stays below
// 10,000,000 (the whole range of these texts).
TEST(Successor, AgreesWithTheSingleRuleBelowTenMillion) {
  const std::string alphabet = " \t\n\r+-.&EdHox019";
  std::vector<std::string> texts{""};
  for (std::size_t length = 1, begin = 0; length <= 4; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t k = begin; k < end; ++k)
      for (char c : alphabet) texts.push_back(texts[k] + c);
    begin = end;
  }
  for (const auto& text : texts) {
    std::string expected;
    bool fails = false;
    try {
      expected = kit::trimmed_number_text(kit::to_single(kit::lenient(text) + 1.0));
    } catch (const kit::Failure&) {
      fails = true;
    }
    if (fails) {
      EXPECT_THROW(kit::successor(text), kit::Failure) << quoted(text);
      continue;
    }
    EXPECT_EQ(kit::successor(text), expected) << quoted(text);
    if (const auto whole = kit::exact_whole(text)) {
      const double value = std::stod((whole->negative ? "-" : "") + whole->digits);
      EXPECT_EQ(kit::lenient(text), value) << quoted(text);
    }
  }
}

TEST(Run, OfOneHundredFromOneThousand) {
  std::string base = "1000";
  std::vector<std::string> references;
  for (int k = 0; k < 100; ++k) {
    references.push_back(kit::reference_of(base));
    EXPECT_EQ(base, std::to_string(1000 + k));
    base = kit::successor(base);
  }
  EXPECT_EQ(references.front(), "10003");
  EXPECT_EQ(references[1], "10016");
  EXPECT_EQ(references.back(), "10993");
}

TEST(Run, StaysConsecutivePastTenMillion) {
  std::string base = "9999995";
  std::set<std::string> references;
  for (long long expected = 9999995; expected < 10000005; ++expected) {
    EXPECT_EQ(base, std::to_string(expected));
    references.insert(kit::reference_of(base));
    base = kit::successor(base);
  }
  EXPECT_EQ(references.size(), 10u) << "a reference repeats";
}

TEST(RunCount, IsLastMinusFirstPlusOne) {
  struct Case {
    std::string first;
    std::string last;
    double count;
  };
  const Case cases[] = {
      {"1000", "1099", 100},
      {"1", "32000", 32000},
      {"1", "32001", 32001},
      {"7", "7", 1},
      {"5", "4", 0},
      {"0099", "0105", 7},
      {"abc", "12", 13},
      {"12-34", "20", 9},
      {"-5", "5", 11},
      // Whole numbers count exactly where single precision cannot.
      {"12345678901", "12345679000", 100},
      {"16777217", "16777218", 2},
      {"1234567890123456789", "1234567890123456790", 2},
      {"100000000000000000000000000000000000000000", "100000000000000000000000000000000000000099",
       100},
      // Anything else counts in single precision.
      {"1.5", "3.5", 3},
      {"1E3", "1099", 100},
      {"1E9", "1000000001", 1},  // 1,000,000,001 rounds to 1E9 in single
      {"&H10", "&H1F", 16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kit::run_count(c.first, c.last), c.count) << c.first << " .. " << c.last;
}

TEST(RunCount, FailsWhenAValueOrTheCountCannotBeFormed) {
  const std::pair<std::string, std::string> cases[] = {
      {"1E39", "1"},
      {"1", "1E39"},
      {"1E999", "1"},  // beyond the lenient conversion itself
      {"-3E38", "3E38"},
  };
  for (const auto& [first, last] : cases)
    EXPECT_EQ(failure_of([&] { kit::run_count(first, last); }), 6) << first << " .. " << last;
}

// A count known exactly is too long, or the last below the first, however
// far beyond single precision it lies.
TEST(RunCount, ExactCountsBeyondSinglePrecisionKeepTheirSign) {
  EXPECT_GT(kit::run_count("0", "1" + zeros(39)), 32000);
  EXPECT_LT(kit::run_count("1" + zeros(40), "1"), 1);
  EXPECT_LT(kit::run_count("1" + zeros(400), "-1"), 1);
  EXPECT_GT(kit::run_count("-1" + zeros(400), "1"), 32000);
}

}  // namespace
