// The check of a reference as it is written: the printed form and the
// verdict of Finnish and RF references, the published ones of the vectors
// files among them, and what is wrong with the rest.
#include "laskuri/check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using laskuri::check_reference;

// One row of the tables below. The printed form is expected for refused input too, so a wrong
// reference still has to come back laid out or as written.
struct CheckCase {
  std::string text;
  std::string printed;
  std::string reason;  // empty: valid
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, PrintsTheReferenceInGroupsWithItsVerdict) {
  const CheckCase& c = GetParam();
  const laskuri::Verdict v = check_reference(c.text);
  EXPECT_EQ(v.printed, c.printed);
  EXPECT_EQ(v.reason, c.reason);
  // Ties the two ways of reading a verdict together: ok() must hold exactly when the reason is
  // empty.
  EXPECT_EQ(v.ok(), c.reason.empty());
}

// Joined into the expected reasons below and compared whole, so a change of wording in the checker
// has to be made here too.
const std::string kFinnishLength = "a Finnish reference has 4 to 20 digits";
const std::string kRfLength = "an RF reference has 1 to 21 letters or digits after its check digits";

// Digits are grouped in fives from the right, so the short group comes first; text with other
// characters is printed as written. For 123456 the weights 7, 3, 1 run from the right:
// 42+15+4+21+6+1 = 89, and 1 more reaches 90, hence the check digit 1.
INSTANTIATE_TEST_SUITE_P(
    Finnish, Check,
    ::testing::Values(
        CheckCase{"1234561", "12 34561", ""},
        CheckCase{"12 34561", "12 34561", ""},
        CheckCase{" 1 2 3 4 5 6 1 ", "12 34561", ""},
        CheckCase{"0013", "0013", ""},  // the shortest: 4 digits
        CheckCase{"12345678901234567894", "12345 67890 12345 67894", ""},  // the longest: 20
        CheckCase{"1234562", "12 34562", "wrong check digit: 7-3-1 gives 1"},
        CheckCase{"550", "550", "too short: " + kFinnishLength},
        CheckCase{"123456789012345678901", "1 23456 78901 23456 78901", "too long: " + kFinnishLength},
        CheckCase{"1234-561", "1234-561",
                  "not a reference: a Finnish one has only digits, an RF one starts with RF"},
        CheckCase{"", "", "not a reference: no digits"},
        CheckCase{"   ", "   ", "not a reference: no digits"}));

// Groups of four run from the left. For the body 13, RF00 moves to the end as 271500, 13271500 mod
// 97 is 57, and 98-57 gives 41. Y counts as 34, so 70Y and 7034 share the check digits 18; leading
// zeros leave them unchanged too. The literal with \xC3\xA4 is split because the hex escape would
// otherwise take in the 5.
INSTANTIATE_TEST_SUITE_P(
    Rf, Check,
    ::testing::Values(
        CheckCase{"RF18539007547034", "RF18 5390 0754 7034", ""},
        CheckCase{"RF18 5390 0754 7034", "RF18 5390 0754 7034", ""},
        CheckCase{"rf18 5390 0754 70y", "RF18 5390 0754 70Y", ""},  // either case
        CheckCase{"RF18 0000 0000 0539 0075 4703 4", "RF18 0000 0000 0539 0075 4703 4", ""},
        CheckCase{"RF4113", "RF41 13", ""},  // the shortest body, 1 character
        CheckCase{"RF19 5390 0754 7034", "RF19 5390 0754 7034", "wrong check digits: MOD 97-10 gives 18"},
        CheckCase{"RF18 5390 0754 7043", "RF18 5390 0754 7043", "wrong check digits: MOD 97-10 gives 66"},
        // 24 characters after the check digits: too long, whatever its digits.
        CheckCase{"RF18 0000 0000 0000 0000 0012 3456", "RF18 0000 0000 0000 0000 0012 3456",
                  "too long: " + kRfLength},
        CheckCase{"RF18", "RF18", "too short: " + kRfLength},
        CheckCase{"RF", "RF", "not an RF reference: RF is followed by two check digits"},
        CheckCase{"RFAB1234", "RFAB 1234", "not an RF reference: RF is followed by two check digits"},
        CheckCase{"RF18-5390", "RF18-5390", "not an RF reference: only letters and digits follow RF"},
        CheckCase{"RF18 \xC3\xA4" "5", "RF18 \xC3\xA4" "5", "not an RF reference: only letters and digits follow RF"},
        CheckCase{"FI18 5390", "FI18 5390",
                  "not a reference: a Finnish one has only digits, an RF one starts with RF"}));

std::vector<std::vector<std::string>> rows(const char* path) {
  std::ifstream file(path);
  // EXPECT rather than ASSERT, which cannot return from a function with a value; an unreadable
  // file gives no rows.
  EXPECT_TRUE(file) << "cannot read " << path;
  std::vector<std::vector<std::string>> out;
  std::string line;
  std::getline(file, line);  // the header
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(field);
    out.push_back(row);
  }
  return out;
}

TEST(CheckVectors, EveryPublishedReferenceIsValidAndAnyOtherLastDigitIsNot) {
  std::vector<std::string> published;
  for (const auto& row : rows(REFERENCE_VECTORS))
    if (row[1].size() >= 4) published.push_back(row[1]);  // the Finnish minimum
  for (const auto& row : rows(BANK_BARCODES)) published.push_back(row[3]);  // Finnish and RF, in groups
  // Without this, empty lists would let the loop below pass having checked nothing.
  ASSERT_GT(published.size(), 18u);
  for (const std::string& reference : published) {
    const laskuri::Verdict v = check_reference(reference);
    EXPECT_TRUE(v.ok()) << reference << ": " << v.reason;
    // The guide prints them in their groups.
    if (reference.find(' ') != std::string::npos) {
      EXPECT_EQ(v.printed, reference);
    }
    // A last digit changed by d shifts the RF number by d*10^6, which 97 never divides for d from
    // 1 to 9, so each substitute must fail.
    for (char other = '0'; other <= '9'; ++other) {
      std::string changed = reference;
      if (changed.back() == other) continue;
      changed.back() = other;
      EXPECT_FALSE(check_reference(changed).ok()) << changed;
    }
  }
}

}  // namespace
