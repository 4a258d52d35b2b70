// The bank barcode: the 54 digits of the banking association's published
// test invoices (our forms carry no amount and no due date, so those fields
// are zeros and the rest must match), their Code 128 check values, the
// symbol libzint makes of them, and the references that get no barcode.
#include "kit/payments/bank_barcode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kirjuri/pages/page.h"

namespace {

using kit::bank_barcode_digits;
using kit::finnish_account;

struct Invoice {
  std::string version, account, reference, digits, note;
  int check = 0;
};

std::vector<Invoice> invoices() {
  std::ifstream file(BANK_BARCODE_VECTORS);
  EXPECT_TRUE(file) << "cannot read " << BANK_BARCODE_VECTORS;
  std::vector<Invoice> out;
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line.rfind("version\taccount\tamount\treference\tdue_date\tdigits\tcheck_mod103", 0), 0u) << line;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Invoice i;
    std::string amount, due, check;
    std::getline(fields, i.version, '\t');
    std::getline(fields, i.account, '\t');
    std::getline(fields, amount, '\t');
    std::getline(fields, i.reference, '\t');
    std::getline(fields, due, '\t');
    std::getline(fields, i.digits, '\t');
    std::getline(fields, check, '\t');
    std::getline(fields, i.note, '\t');
    i.check = std::stoi(check);
    out.push_back(i);
  }
  EXPECT_EQ(out.size(), 18u);
  return out;
}

// The invoice's digits with no amount (8 digits after the account) and no
// due date (the last 6), as our forms carry them.
std::string without_amount_and_date(std::string digits) {
  digits.replace(17, 8, "00000000");
  digits.replace(48, 6, "000000");
  return digits;
}

// Code 128's check value: the start value (105 for code set C) plus each
// pair's value times its position, mod 103.
int mod103(const std::string& digits) {
  int sum = 105;
  for (std::size_t i = 0; i < digits.size(); i += 2) sum += std::stoi(digits.substr(i, 2)) * static_cast<int>(i / 2 + 1);
  return sum % 103;
}

TEST(BankBarcode, GivesThePublishedDigitsWithoutAmountAndDueDate) {
  for (const Invoice& i : invoices()) {
    const auto account = kit::finnish_account(i.account);
    ASSERT_TRUE(account) << i.account;
    EXPECT_EQ(kit::bank_barcode_digits(*account, i.reference), without_amount_and_date(i.digits)) << i.note;
    EXPECT_EQ(i.digits.substr(0, 1), i.version) << i.note;
  }
}

TEST(BankBarcode, PublishedCheckValuesFollowFromTheirDigits) {
  for (const Invoice& i : invoices()) EXPECT_EQ(mod103(i.digits), i.check) << i.note;
  // The guide prints 59 for version 5 example 3; its digits give 34.
  EXPECT_EQ(mod103("502500046400013020006938061000000000698756720839110724"), 34);
}

// The symbol libzint makes: code set C alone (start C, 27 pairs, the check
// character and the stop: 332 modules), and the check character that the
// published value names. The check character's bars are compared with those
// of the pair that has the same value, in a symbol of that one pair.
TEST(BankBarcode, SymbolIsSetCAloneWithThePublishedCheckCharacter) {
  auto modules_of = [](const std::vector<kirjuri::Bar>& bars, int from, int count) {
    std::string m(count, '0');
    for (const kirjuri::Bar& b : bars)
      for (int x = b.start; x < b.start + b.width; ++x)
        if (x >= from && x < from + count) m[x - from] = '1';
    return m;
  };
  for (const Invoice& i : invoices()) {
    int modules = 0;
    const auto bars = kirjuri::code128_set_c_bars(i.digits, &modules);
    ASSERT_TRUE(bars) << i.note;
    EXPECT_EQ(modules, 332) << i.note;
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02d", i.check);
    int pair_modules = 0;
    const auto one = kirjuri::code128_set_c_bars(pair, &pair_modules);
    ASSERT_TRUE(one);
    EXPECT_EQ(modules_of(*bars, 11 + 27 * 11, 11), modules_of(*one, 11, 11)) << i.note;
    // The start character is the same as the one-pair symbol's: start C.
    EXPECT_EQ(modules_of(*bars, 0, 11), modules_of(*one, 0, 11)) << i.note;
  }
}

TEST(BankBarcode, ReferencesThatGetNoBarcode) {
  const std::string account = "7944052020036082";
  const char* refused[] = {
      "",
      "13",                         // shorter than a Finnish reference can be
      "868516259619898",            // a wrong check digit
      "86851a62596198",             // a letter
      "123456789012345678903",      // 21 digits: too long
      "RF19 5390 0754 7034",        // a wrong RF check (RF18 is right)
      "RF18 ABCD",                  // an RF body of letters (version 5 takes digits)
      "RF09 8685 1625 9619 8971 2345 6",  // a body of 22 digits
      "rf09 8685 1625 9619 897",    // RF in small letters
      "-86851625961989",
  };
  for (const char* r : refused) EXPECT_EQ(kit::bank_barcode_digits(account, r), std::nullopt) << r;
  // Blanks between the groups are how references are printed.
  EXPECT_TRUE(kit::bank_barcode_digits(account, "86851 62596 19897"));
  EXPECT_TRUE(kit::bank_barcode_digits(account, "RF09 8685 1625 9619 897"));
}

TEST(FinnishAccount, ChecksTheIban) {
  EXPECT_EQ(kit::finnish_account("FI79 4405 2020 0360 82"), "7944052020036082");
  EXPECT_EQ(kit::finnish_account("FI7944052020036082"), "7944052020036082");
  const char* refused[] = {
      "FI79 4405 2020 0360 83",    // a wrong digit
      "FI97 4405 2020 0360 82",    // swapped check digits
      "SE45 5000 0000 0583 9825 7466",  // not Finnish
      "FI79 4405 2020 0360 8",     // too short
      "fi79 4405 2020 0360 82",
      "FI79-4405-2020-0360-82",
      "",
  };
  for (const char* a : refused) EXPECT_EQ(kit::finnish_account(a), std::nullopt) << a;
}

}  // namespace
