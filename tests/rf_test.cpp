// The RF creditor reference: its check digits, the RF form of a Finnish
// reference, and the remainder check, against the published examples of the
// bank barcode guide (the version 4 invoice's Finnish reference and the
// version 5 invoice's RF reference of the same example) and of ISO 11649.
#include "kit/payments/rf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using kit::mod97;
using kit::rf_check_digits;
using kit::rf_checks;
using kit::rf_of_finnish;

std::string without_spaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

TEST(RfOfFinnish, GivesTheCheckDigitsOfEveryRfExampleOfTheBankBarcodeGuide) {
  std::ifstream file(BANK_BARCODES);
  ASSERT_TRUE(file) << "cannot read " << BANK_BARCODES;
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  int examples = 0;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string version, account, amount, reference;
    std::getline(fields, version, '\t');
    std::getline(fields, account, '\t');
    std::getline(fields, amount, '\t');
    std::getline(fields, reference, '\t');
    if (version != "5") continue;
    const std::string rf = without_spaces(reference);
    EXPECT_EQ(kit::rf_of_finnish(rf.substr(4)), rf);
    EXPECT_TRUE(kit::rf_checks(rf)) << rf;
    ++examples;
  }
  EXPECT_EQ(examples, 9);
}

TEST(RfOfFinnish, MatchesTheGuidesExamplesThatCarryTheSameReferenceInBothVersions) {
  // Version 4 example 1 and version 5 example 1 of the bank barcode guide.
  EXPECT_EQ(kit::rf_of_finnish("86851625961989" "7"), "RF09" "86851625961989" "7");
  EXPECT_EQ(kit::rf_of_finnish("55958224329467" "1"), "RF06" "55958224329467" "1");
  EXPECT_EQ(kit::rf_of_finnish("000000000000868624"), "RF10868624");
}

TEST(RfOfFinnish, DropsLeadingZerosAndKeepsOneZeroOfAZeroReference) {
  const std::pair<std::string, std::string> cases[] = {
      {"9991", "RF049991"},
      {"13", "RF4113"},
      // The same body whatever zeros lead the reference: one number.
      {"000868624", "RF10868624"},
      {"868624", "RF10868624"},
      {"00", "RF040"},
      {"0", "RF040"},
      // The longest Finnish reference gives the longest body.
      {"12345678901234567894", "RF" + kit::rf_check_digits("12345678901234567894") + "12345678901234567894"},
  };
  for (const auto& [finnish, rf] : cases) {
    EXPECT_EQ(kit::rf_of_finnish(finnish), rf) << finnish;
    EXPECT_TRUE(kit::rf_checks(rf)) << rf;
  }
}

TEST(RfChecks, TakesThePublishedReferencesAndRefusesAnyOtherCheckDigits) {
  // ISO 11649's example, the same with leading zeros to 21 characters, and
  // a body with a letter.
  for (const std::string valid : {"RF18539007547034", "RF18000000000539007547034", "RF185390075470Y"}) {
    EXPECT_TRUE(kit::rf_checks(valid)) << valid;
    EXPECT_EQ(kit::rf_check_digits(valid.substr(4)), "18") << valid;
    for (int check = 0; check < 100; ++check) {
      std::string other = valid;
      other[2] = static_cast<char>('0' + check / 10);
      other[3] = static_cast<char>('0' + check % 10);
      if (check == 18) continue;
      EXPECT_FALSE(kit::rf_checks(other)) << other;
    }
  }
  // One changed character, or two swapped, are always caught.
  EXPECT_FALSE(kit::rf_checks("RF18539007547035"));
  EXPECT_FALSE(kit::rf_checks("RF18539007547304"));
  EXPECT_FALSE(kit::rf_checks("RF185390075470Z"));
}

TEST(Mod97, ReadsLettersAsTwoDigitsAndGoesOnFromARemainder) {
  EXPECT_EQ(kit::mod97("97"), 0u);
  EXPECT_EQ(kit::mod97("98"), 1u);
  EXPECT_EQ(kit::mod97("A"), 10u);
  EXPECT_EQ(kit::mod97("Z"), 35u);
  EXPECT_EQ(kit::mod97("RF"), 2715u % 97);
  // Longer than 64 bits can hold: 10^30 mod 97, digit by digit.
  unsigned power = 1;
  for (int i = 0; i < 30; ++i) power = power * 10 % 97;
  EXPECT_EQ(kit::mod97("1" + std::string(30, '0')), power);
  EXPECT_EQ(kit::mod97("456", kit::mod97("123")), kit::mod97("123456"));
}

}  // namespace
