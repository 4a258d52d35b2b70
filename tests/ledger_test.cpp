// The ledger of a reference list: how a reference is matched (an RF form
// and its Finnish reference as one, a reference in a payer's message), what
// a line says for each kind of payment, twice is once and the same id with
// other facts refused, exact money, the unpaid list, the summary, and the
// blocks the texts come in.
#include "laskuri/ledger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "laskuri/check.h"

namespace {

using laskuri::Cents;
using laskuri::Ledger;
using laskuri::Payment;

// The sink's true means go on. write_lines hands over its text in blocks, and returns true when
// all of them were taken.
std::string lines_of(const Ledger& ledger) {
  std::string out;
  EXPECT_TRUE(ledger.write_lines([&](std::string_view b) {
    out.append(b);
    return true;
  }));
  return out;
}

std::string unpaid_of(const Ledger& ledger) {
  std::string out;
  EXPECT_TRUE(ledger.write_unpaid([&](std::string_view b) {
    out.append(b);
    return true;
  }));
  return out;
}

// The id is empty unless given, which makes the payment one that is counted however often it
// comes. The date and payer defaults are the "2026-12-01" and "P" in the expected lines.
Payment paid(std::string_view reference, Cents amount, std::string_view date = "2026-12-01",
             std::string_view payer = "P", std::string_view id = "") {
  Payment p;
  p.reference = reference;
  p.amount = amount;
  p.date = date;
  p.payer = payer;
  p.id = id;
  return p;
}

// The amount stays positive and takes_off turns its direction. The date is later than that of the
// payments and the payer is a word of its own, so a correction that wrongly gave its line the date
// or name would show in the expected text.
Payment taken_off(std::string_view reference, Cents amount, std::string_view id = "") {
  Payment p = paid(reference, amount, "2026-12-09", "CORRECTION", id);
  p.takes_off = true;
  return p;
}

// A payment with no reference, only the payer's message.
Payment said(std::string_view message, Cents amount = 100) {
  Payment p = paid("", amount);
  p.message = message;
  return p;
}

// ---- Money and keys ---------------------------------------------------------

TEST(Euros, AreWholeCentsWithTwoDecimals) {
  // The cast comes first so that the product is worked out in Cents: 10^18 still fits 64 bits,
  // 10^36 does not.
  const Cents big = static_cast<Cents>(1'000'000'000'000'000'000) * 1'000'000'000'000'000'000;  // 10^36
  const struct {
    Cents cents;
    const char* text;
  } cases[] = {{0, "0.00"},     {1, "0.01"},       {10, "0.10"},  {4900, "49.00"},
               {-2500, "-25.00"}, {-1, "-0.01"},     {123456789, "1234567.89"},
               {big, "10000000000000000000000000000000000.00"},
               {-big - 1, "-10000000000000000000000000000000000.01"}};
  for (const auto& c : cases) EXPECT_EQ(laskuri::euros(c.cents), c.text);
  // The lowest value a signed 128-bit number has, -2^127. It has no positive counterpart, so a
  // conversion that simply turned the sign before printing would overflow. __extension__ keeps the
  // compiler from warning about the non-standard type.
  __extension__ const Cents least = static_cast<Cents>(static_cast<unsigned __int128>(1) << 127);
  EXPECT_EQ(laskuri::euros(least), "-1701411834604692317316873037158841057.28");
}

// The key is what makes two spellings one account. Trace of "rf52 1155 2": blanks out and upper
// case give RF5211552, the check digits 52 are right, the body 11552 is a valid Finnish reference,
// so the key is 11552. RF4113 keeps its RF form, as its body 13 is too short for one. Zeros are
// dropped from pure digits, so "00012-3" keeps them.
TEST(PlainForm, IsDigitsWithoutLeadingZerosOrRfInUpperCaseWithoutBlanks) {
  const struct {
    const char* reference;
    const char* key;
  } cases[] = {{"00000000000000010003", "10003"}, {" 1000 3 ", "10003"},
               {"rf18 5390 0754 7034", "RF18539007547034"}, {"RF5710007", "RF5710007"},
               {"0000", "0"}, {"", ""}, {"   ", ""}, {"-", ""}, {"Lasku 4711", "LASKU4711"},
               {"00012-3", "00012-3"},
               // An RF reference whose body is a Finnish reference is that one.
               {"RF5211552", "11552"}, {"rf52 1155 2", "11552"}, {"RF520011552", "11552"},
               {"RF7311659", "11659"},
               // Not so with the wrong check digits, or a body that is no Finnish reference.
               {"RF5311552", "RF5311552"}, {"RF4113", "RF4113"}};
  // One string serves all the cases and starts with something in it: plain_form must replace what
  // was there, also when the result is empty.
  std::string key = "stale";
  for (const auto& c : cases) {
    laskuri::plain_form(c.reference, key);
    EXPECT_EQ(key, c.key) << c.reference;
  }
}

// Two routines judge the same text and must not drift apart: valid_reference on the line as it
// stands, check_reference on the text with its ends trimmed.
TEST(ValidReference, AgreesWithTheCheck) {
  // Among the cases are 20 digits and 21, a letter o among digits, and an RF with nothing behind
  // it. "12\xe4" and "3" are two literals because a hex escape would otherwise take the 3 as its
  // next digit.
  const char* cases[] = {"10003", "10004", "1000 3", " 10003\r", "123", "123456789012345678901",
                         "12345678901234567894", "RF5710007", "rf57 1000 7", "RF5810007", "RF", "RF00",
                         "1o003", "0000", "12\xe4" "3", "RF18539007547034"};
  for (const char* text : cases) {
    std::string key;
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    // The untrimmed text goes to valid_reference on purpose: blanks and a CR at the ends are its
    // own to pass over.
    EXPECT_EQ(laskuri::valid_reference(text, key), laskuri::check_reference(trimmed).ok()) << text;
  }
}

// ---- Lines ------------------------------------------------------------------

struct LedgerCase {
  // For the reader of the table. The test names come from the index, as these sentences have
  // blanks and punctuation that googletest does not allow in a name.
  const char* what;
  std::string list;
  std::vector<Payment> payments;
  // Each line is the reference, its state, the sum, the number of payments, the latest date and
  // its payer, separated by tabs and ended by LF. Date and payer are empty when no payment
  // remains.
  std::string lines;
};

class Lines : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(Lines, SayWhatEachReferenceGot) {
  const LedgerCase& c = GetParam();
  Ledger ledger(c.list);
  // take returns nullptr for a payment it accepted and a text with the reason for one it refused.
  // A payment counted as a repeat also gives nullptr.
  for (const Payment& p : c.payments) ASSERT_EQ(ledger.take(p), nullptr);
  EXPECT_EQ(lines_of(ledger), c.lines);
}

// A correction lowers both sum and count: 210.20 + 9999.00 - 9999.00 leaves 210.20 from 2 - 1 = 1
// payment. Read before its payment it ends the same, and alone it gives -7.00 with a count of 0,
// not below. Payments without a reference are not an account: each is a line of its own, so there
// 1.00 and -1.00 do not cancel. Two list lines with one key both show the full sum, 1.00 + 2.00 =
// 3.00.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        LedgerCase{"zero-filled from the bank", "10003\r\n", {paid("00000000000000010003", 4900, "2026-12-01", "VIRTANEN M")},
                   "10003\tpaid\t49.00\t1\t2026-12-01\tVIRTANEN M\n"},
        LedgerCase{"nothing paid", "10003\r\n10016\r\n", {},
                   "10003\tunpaid\t0.00\t0\t\t\n10016\tunpaid\t0.00\t0\t\t\n"},
        LedgerCase{"a correction takes the payment back", "10016\r\n",
                   {paid("10016", 25000), taken_off("10016", 25000)}, "10016\tunpaid\t0.00\t0\t\t\n"},
        LedgerCase{"a correction of part of it", "10016\r\n",
                   {paid("10016", 25000, "2026-12-01", "A"), taken_off("10016", 5000)},
                   "10016\tpaid\t200.00\t1\t2026-12-01\tA\n"},
        LedgerCase{"a correction takes back one of two payments: the count is what remains", "11659\r\n",
                   {paid("11659", 21020, "2026-12-01", "A"), paid("11659", 999900, "2026-12-01", "A"),
                    taken_off("11659", 999900)},
                   "11659\tpaid\t210.20\t1\t2026-12-01\tA\n"},
        LedgerCase{"a correction read before its payment", "10016\r\n",
                   {taken_off("10016", 25000), paid("10016", 25000), paid("", 100), taken_off("", 100)},
                   "10016\tunpaid\t0.00\t0\t\t\n\tunknown\t1.00\t1\t2026-12-01\tP\n"
                   "\tunknown\t-1.00\t0\t\t\n"},
        LedgerCase{"two corrections of three payments to a reference not in the list", "10003\r\n",
                   {paid("55550", 700), paid("55550", 700), paid("55550", 700), taken_off("55550", 700),
                    taken_off("55550", 700)},
                   "10003\tunpaid\t0.00\t0\t\t\n55550\tunknown\t7.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"the RF form pays the Finnish line and the Finnish form the RF line, each as it stands",
                   "11552\r\nRF73 1165 9\r\n",
                   {paid("RF5211552", 4900), paid("00000000000000011659", 2500)},
                   "11552\tpaid\t49.00\t1\t2026-12-01\tP\nRF73 1165 9\tpaid\t25.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"both forms of one reference are one account", "RF5211552\r\n11552\r\n",
                   {paid("RF52 1155 2", 100), paid("11552", 200)},
                   "RF5211552\tpaid\t3.00\t2\t2026-12-01\tP\n11552\tpaid\t3.00\t2\t2026-12-01\tP\n"},
        LedgerCase{"outside the list both forms are one line, shown as first paid; wrong check digits are another",
                   "10016\r\n",
                   {paid("rf68 1000 3", 100), paid("00000000000000010003", 100), paid("RF6910003", 100)},
                   "10016\tunpaid\t0.00\t0\t\t\nRF6810003\tunknown\t2.00\t2\t2026-12-01\tP\n"
                   "RF6910003\tunknown\t1.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"a reference outside the list is shown as text: control codes and overrides as blanks",
                   "10016\r\n", {paid("555\xc2\x9b" "50\xe2\x80\xae" "1", 100)},
                   "10016\tunpaid\t0.00\t0\t\t\n555 50 1\tunknown\t1.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"two payments: the later by date gives date and payer, whatever the order read", "10032\r\n",
                   {paid("10032", 10000, "2026-12-03", "LATER"), paid("10032", 15000, "2026-12-02", "EARLIER")},
                   "10032\tpaid\t250.00\t2\t2026-12-03\tLATER\n"},
        LedgerCase{"the same date: the one read last", "10032\r\n",
                   {paid("10032", 100, "2026-12-02", "FIRST"), paid("10032", 100, "2026-12-02", "SECOND")},
                   "10032\tpaid\t2.00\t2\t2026-12-02\tSECOND\n"},
        LedgerCase{"the list as it stands: blanks at the ends dropped, within kept", "  1000 3 \r\n",
                   {paid("10003", 100)}, "1000 3\tpaid\t1.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"LF lines, blank lines and a line of blanks are taken", "10003\n\n   \r\n10016",
                   {paid("10016", 100)},
                   "10003\tunpaid\t0.00\t0\t\t\n10016\tpaid\t1.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"a character 26 ends the data", "10003\r\n\x1a" "10016\r\n", {},
                   "10003\tunpaid\t0.00\t0\t\t\n"},
        LedgerCase{"not a reference", "12345\r\nabc\r\n", {paid("12345", 100)},
                   "12345\tinvalid\t0.00\t0\t\t\nabc\tinvalid\t0.00\t0\t\t\n"
                   "12345\tunknown\t1.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"a code page 437 line is shown in UTF-8, its control codes as pictures", "\x84\x94\t1\r\n", {},
                   "\xc3\xa4\xc3\xb6\xe2\x97\x8b" "1\tinvalid\t0.00\t0\t\t\n"},
        LedgerCase{"leading zeros in the list", "0010003\r\n", {paid("000000000000000010003", 100)},
                   "0010003\tpaid\t1.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"RF of either case and blanks", "rf57 1000 7\r\n", {paid("RF5710007", 3300)},
                   "rf57 1000 7\tpaid\t33.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"a reference twice in the list: both lines paid", "10003\r\n10003\r\n", {paid("10003", 100)},
                   "10003\tpaid\t1.00\t1\t2026-12-01\tP\n10003\tpaid\t1.00\t1\t2026-12-01\tP\n"},
        LedgerCase{"references not in the list, in the order first paid, then those with none", "10003\r\n",
                   {paid("0000055550", 700, "2026-12-02", "STRAY"), paid("", 800, "2026-12-05", "NONE"),
                    paid("RF18 5390 0754 7034", 5000, "2026-12-05", "M"), paid("55550", 100, "2026-12-01", "OLD"),
                    paid("", 900, "2026-12-06", "NONE 2")},
                   "10003\tunpaid\t0.00\t0\t\t\n55550\tunknown\t8.00\t2\t2026-12-02\tSTRAY\n"
                   "RF18539007547034\tunknown\t50.00\t1\t2026-12-05\tM\n\tunknown\t8.00\t1\t2026-12-05\tNONE\n"
                   "\tunknown\t9.00\t1\t2026-12-06\tNONE 2\n"},
        LedgerCase{"a correction of a reference not in the list", "10003\r\n", {taken_off("55550", 700)},
                   "10003\tunpaid\t0.00\t0\t\t\n55550\tunknown\t-7.00\t0\t\t\n"},
        LedgerCase{"a payment with no date or payer", "10003\r\n", {paid("10003", 100, "", "")},
                   "10003\tpaid\t1.00\t1\t\t\n"},
        LedgerCase{"an empty list", "", {paid("10003", 100)}, "10003\tunknown\t1.00\t1\t2026-12-01\tP\n"}),
    [](const ::testing::TestParamInfo<LedgerCase>& info) { return "case" + std::to_string(info.index); });

// ---- The payer's message ----------------------------------------------------

// A list of three; each message names one of them, or nobody.
struct MessageCase {
  const char* message;
  // Counts from 0 in the order of the list in the test below.
  int names;  // the line of the list it pays, -1 for nobody
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

// Pays 49.00 with a message alone and expects it on one line of the three. When nobody is named,
// all three stay unpaid and the money appears on a further line with an empty reference.
TEST_P(Messages, NameTheOneReferenceOfTheListThatStandsInThem) {
  const char* list[] = {"11659", "10003", "RF5211552"};
  // The third line is in its RF form, so a message with 11552 has to reach it through the shared
  // key. The line is still shown as the list has it.
  Ledger ledger("11659\r\n10003\r\nRF5211552\r\n");
  ASSERT_EQ(ledger.take(said(GetParam().message, 4900)), nullptr);
  std::string expected;
  for (int i = 0; i < 3; ++i)
    expected += std::string(list[i]) +
                (i == GetParam().names ? "\tpaid\t49.00\t1\t2026-12-01\tP\n" : "\tunpaid\t0.00\t0\t\t\n");
  if (GetParam().names < 0) expected += "\tunknown\t49.00\t1\t2026-12-01\tP\n";
  EXPECT_EQ(lines_of(ledger), expected);
  // from_text counts payments whose reference was found in the message; a message that names
  // nobody or two references does not count.
  EXPECT_EQ(ledger.summary().from_text, GetParam().names < 0 ? 0u : 1u);
}

// Groups of digits may join: "0000 0000 0000 0001 1659" is 11659 with zeros before it. A dash does
// not join, so 11-659 names nobody, and a run of digits is taken whole, so 116590 does not contain
// 11659. RF74 has the wrong check digits, yet the "1165 9" behind it still counts. Naming two
// different references of the list is as good as naming none, because the money cannot be divided.
INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    ::testing::Values(
        // Among words, after a colon, zero-filled, grouped as people write it.
        MessageCase{"Vastike tammikuu, viite 11659", 0}, MessageCase{"Viite 11659", 0},
        MessageCase{"viite: 11659", 0}, MessageCase{"11659 vastike tammikuu", 0},
        MessageCase{"Viitenro 00000000000000011659", 0}, MessageCase{"Viite 0000 0000 0000 0001 1659", 0},
        MessageCase{"11 659", 0}, MessageCase{" 11659 ", 0}, MessageCase{"Viite 11 659, kiitos", 0},
        MessageCase{"viite11659", 0}, MessageCase{"Vastike\n11659", 0},
        // Its RF form, or the Finnish form of an RF line; one reference
        // named twice, or in both forms, is still one.
        MessageCase{"RF73 1165 9", 0}, MessageCase{"rf7311659 tammikuu", 0}, MessageCase{"RF52 1155 2", 2},
        MessageCase{"Maksu: rf52 1155 2.", 2}, MessageCase{"viite 11552", 2}, MessageCase{"11659 / 11659", 0},
        MessageCase{"RF73 1165 9 eli 11659", 0},
        // An RF of wrong check digits is no reference, but the digits in it stand.
        MessageCase{"RF74 1165 9", 0},
        // Two of the list's references, or none: nobody's payment.
        MessageCase{"11659 ja 10003", -1}, MessageCase{"Viite 11659, RF52 1155 2", -1},
        MessageCase{"Lasku 4711", -1}, MessageCase{"11-659", -1}, MessageCase{"viite 116590", -1},
        MessageCase{"Viite 11658", -1}, MessageCase{"RF73 1165 8", -1}, MessageCase{"Vastike 2026", -1},
        MessageCase{"", -1}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return "case" + std::to_string(info.index); });

// A reference outside the list is believed only when it is the whole message, blanks aside. "
// 10045 " and its RF form then share one account, 1.00 + 1.00 with a count of 2, while the same
// number behind a word pays nobody.
TEST(Messages, AMessageThatIsAReferenceOutsideTheListIsThatReference) {
  Ledger ledger("11659\r\n");
  ASSERT_EQ(ledger.take(said(" 10045 ", 100)), nullptr);
  ASSERT_EQ(ledger.take(said("RF98 1004 5", 100)), nullptr);
  ASSERT_EQ(ledger.take(said("viite 10045", 100)), nullptr);  // not the whole message, not in the list
  EXPECT_EQ(lines_of(ledger),
            "11659\tunpaid\t0.00\t0\t\t\n10045\tunknown\t2.00\t2\t2026-12-01\tP\n"
            "\tunknown\t1.00\t1\t2026-12-01\tP\n");
  EXPECT_EQ(ledger.summary().from_text, 2u);
}

// The message is not looked at when the payment has a reference, even though that one is outside
// the list and the message names a line in it.
TEST(Messages, AReferenceOfItsOwnWinsOverTheMessage) {
  Ledger ledger("11659\r\n");
  Payment p = said("viite 11659", 100);
  p.reference = "00000000000000055550";
  ASSERT_EQ(ledger.take(p), nullptr);
  EXPECT_EQ(lines_of(ledger), "11659\tunpaid\t0.00\t0\t\t\n55550\tunknown\t1.00\t1\t2026-12-01\tP\n");
  EXPECT_EQ(ledger.summary().from_text, 0u);
}

TEST(Messages, ALongMessageOfManyNumbersIsLookedThroughWhole) {
  // Digits in groups without end, and the reference at the end of them all.
  std::string message;
  // 600 characters of two-digit groups, which could be joined into numbers in very many ways. The
  // search must still get to the end, and must not take some joined groups for a reference of the
  // list.
  for (int i = 0; i < 200; ++i) message += "12 ";
  Ledger ledger("11659\r\n");
  ASSERT_EQ(ledger.take(said(message + "viite 11659", 100)), nullptr);
  ASSERT_EQ(ledger.take(said(message, 100)), nullptr);
  EXPECT_EQ(lines_of(ledger), "11659\tpaid\t1.00\t1\t2026-12-01\tP\n\tunknown\t1.00\t1\t2026-12-01\tP\n");
}

// ---- Twice is once ----------------------------------------------------------

TEST(TwiceIsOnce, ThePaymentOfAnIdCountsOnceAndTheSummarySaysHowOften) {
  // V0005 and V0006 bring 100.00 + 150.00 and their repeats nothing. The correction takes off
  // 1.00, leaving 249.00 and a count of 2 - 1 = 1. Three ids came again, the correction's among
  // them, so twice is 3 while taken_off stays 1.
  Ledger ledger("10032\r\n");
  EXPECT_EQ(ledger.take(paid("10032", 10000, "2026-12-02", "N", "V0005")), nullptr);
  EXPECT_EQ(ledger.take(paid("10032", 15000, "2026-12-02", "N", "V0006")), nullptr);
  EXPECT_EQ(ledger.take(paid("10032", 10000, "2026-12-02", "N", "V0005")), nullptr);
  EXPECT_EQ(ledger.take(paid("10032", 15000, "2026-12-02", "N", "V0006")), nullptr);
  // A correction is a payment of its own id too, and takes back one of the
  // two: one remains.
  EXPECT_EQ(ledger.take(taken_off("10032", 100, "V0007")), nullptr);
  EXPECT_EQ(ledger.take(taken_off("10032", 100, "V0007")), nullptr);
  EXPECT_EQ(lines_of(ledger), "10032\tpaid\t249.00\t1\t2026-12-02\tN\n");
  EXPECT_EQ(ledger.summary().twice, 3u);
  EXPECT_EQ(ledger.summary().taken_off, 1u);
}

// With no id there is nothing to tell a repeat from a second equal payment, so two alike in all
// facts both count.
TEST(TwiceIsOnce, PaymentsWithoutAnIdAreEachCounted) {
  Ledger ledger("10032\r\n");
  ledger.take(paid("10032", 100));
  ledger.take(paid("10032", 100));
  EXPECT_EQ(lines_of(ledger), "10032\tpaid\t2.00\t2\t2026-12-01\tP\n");
  EXPECT_EQ(ledger.summary().twice, 0u);
}

// The same id with one fact other than the first payment's.
struct OtherFacts {
  const char* what;
  // Gets its id, shown id and place in the test, so the cases state just the facts that are
  // compared.
  Payment second;
};

class SameIdOtherFacts : public ::testing::TestWithParam<OtherFacts> {};

TEST_P(SameIdOtherFacts, IsRefusedNamingTheRecordThatGaveTheIdFirst) {
  Ledger ledger("10032\r\n");
  // The name and the word for a place are kept for the refusal: with place 3 they become "record 3
  // of 'bank-1.txt'".
  ledger.begin_file("'bank-1.txt'", "record");
  Payment first = paid("10032", 10000, "2026-12-02", "NIEMI L", "V0005");
  first.other_date = "2026-12-01";
  first.id_shown = "archive id 0005";
  first.place = 3;
  ASSERT_EQ(ledger.take(first), nullptr);
  ledger.begin_file("standard input", "line");
  // A copy, because the parameter is const and the id is filled in here.
  Payment second = GetParam().second;
  second.id = "V0005";
  second.id_shown = "archive id 0005";
  second.place = 7;
  const char* why = ledger.take(second);
  ASSERT_NE(why, nullptr);
  EXPECT_STREQ(why,
               "archive id 0005 was given before, by record 3 of 'bank-1.txt', to a payment of another reference, "
               "amount or date: the files cannot be trusted");
}

// Sets the second date of a payment, which paid() has no argument for.
Payment with_other_date(Payment p, std::string_view other) {
  p.other_date = other;
  return p;
}

// Each case changes one fact and leaves the rest as in the first payment. An amount one cent
// higher or a missing second date is enough to be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameIdOtherFacts,
    ::testing::Values(
        OtherFacts{"another amount", with_other_date(paid("10032", 10001, "2026-12-02", "NIEMI L"), "2026-12-01")},
        OtherFacts{"another reference", with_other_date(paid("10045", 10000, "2026-12-02", "NIEMI L"), "2026-12-01")},
        OtherFacts{"another booking date", with_other_date(paid("10032", 10000, "2026-12-03", "NIEMI L"), "2026-12-01")},
        OtherFacts{"another payment date", with_other_date(paid("10032", 10000, "2026-12-02", "NIEMI L"), "")},
        OtherFacts{"no reference", with_other_date(paid("", 10000, "2026-12-02", "NIEMI L"), "2026-12-01")}),
    [](const ::testing::TestParamInfo<OtherFacts>& info) { return "case" + std::to_string(info.index); });

// What is compared under an id is the reference's key, not its spelling, and not the payer's name.
// V1 and X1 each come twice, so two of the five are repeats and three payments of 1.00 remain.
// NIEMI L stays on the line since the payments by message carry the earlier date 2026-12-01.
TEST(TwiceIsOnce, TheSamePaymentIsItsReferenceInAnyFormAndAnyPayersName) {
  Ledger ledger("10032\r\n");
  ASSERT_EQ(ledger.take(paid("00000000000000010032", 100, "2026-12-02", "NIEMI L", "V1")), nullptr);
  ASSERT_EQ(ledger.take(paid("10032", 100, "2026-12-02", "Niemi Liisa", "V1")), nullptr);
  ASSERT_EQ(ledger.take(said("viite 10032", 100)), nullptr);  // no id: counted
  Payment by_message = said("Vastike, viite 10032");
  by_message.id = "X1";
  ASSERT_EQ(ledger.take(by_message), nullptr);
  by_message.message = "10032";
  ASSERT_EQ(ledger.take(by_message), nullptr);  // the same reference, the same payment
  EXPECT_EQ(lines_of(ledger), "10032\tpaid\t3.00\t3\t2026-12-02\tNIEMI L\n");
  EXPECT_EQ(ledger.summary().twice, 2u);
}

// Payments and corrections are kept apart under the same id. Were they not, the correction would
// be dropped as a repeat or refused, and the 25.00 would stay paid. The correction's own repeat is
// still noticed.
TEST(TwiceIsOnce, ACorrectionIsNotThePaymentItTakesBackWhateverItsId) {
  Ledger ledger("10016\r\n");
  ASSERT_EQ(ledger.take(paid("10016", 2500, "2026-12-01", "K", "V0002")), nullptr);
  ASSERT_EQ(ledger.take(taken_off("10016", 2500, "V0002")), nullptr);
  ASSERT_EQ(ledger.take(taken_off("10016", 2500, "V0002")), nullptr);  // the correction again
  EXPECT_EQ(lines_of(ledger), "10016\tunpaid\t0.00\t0\t\t\n");
  EXPECT_EQ(ledger.summary().twice, 1u);
  EXPECT_EQ(ledger.summary().taken_off, 1u);
}

// Without begin_file and a place the refusal says "by an earlier payment" instead of naming a
// record. The id is shown with the control code U+009B and the direction mark U+2066 as blanks, so
// a bank file cannot send codes to the terminal through the message.
TEST(TwiceIsOnce, AnIdGivenWhereNoPlaceIsKnownAndAnIdNotFitToShow) {
  Ledger ledger("10032\r\n");
  ASSERT_EQ(ledger.take(paid("10032", 100, "2026-12-02", "N", "X1")), nullptr);
  Payment other = paid("10032", 200, "2026-12-02", "N", "X1");
  other.id_shown = "AcctSvcrRef E\xc2\x9b[2J\xe2\x81\xa6" "1, T1";
  const char* why = ledger.take(other);
  ASSERT_NE(why, nullptr);
  EXPECT_STREQ(why, "AcctSvcrRef E [2J 1, T1 was given before, by an earlier payment, to a payment of another "
                    "reference, amount or date: the files cannot be trusted");
}

TEST(TwiceIsOnce, HoldsForManyIdsAcrossTheTablesGrowth) {
  Ledger ledger("10003\r\n");
  // The first round fills the table with 5000 ids, the second must find each of them again after
  // the table has grown. 5000 payments of one cent are 50.00; an id lost on the way would raise
  // the sum and lower twice.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5000; ++i) ledger.take(paid("10003", 1, "2026-12-01", "P", "V" + std::to_string(i)));
  EXPECT_EQ(lines_of(ledger), "10003\tpaid\t50.00\t5000\t2026-12-01\tP\n");
  EXPECT_EQ(ledger.summary().twice, 5000u);
}

// ---- Payers' names ---------------------------------------------------------

TEST(Payers, EachAccountKeepsItsLastNameWhileTheNamesReplacedAreDropped) {
  // The names of three kinds of account are set first and then left alone: a line of the list, a
  // reference outside it, and a payment with none. They must outlast the dropping of old names
  // that the loop brings about.
  Ledger ledger("10003\r\n10016\r\n");
  ASSERT_EQ(ledger.take(paid("10016", 100, "2026-12-01", "KEEPS")), nullptr);
  ASSERT_EQ(ledger.take(paid("55550", 100, "2026-12-01", "OUTSIDE")), nullptr);
  ASSERT_EQ(ledger.take(paid("", 100, "2026-12-01", "NO REFERENCE")), nullptr);
  // Enough names, each replacing the one before, that those replaced are
  // dropped many times over.
  for (int i = 0; i < 100000; ++i)
    ASSERT_EQ(ledger.take(paid("10003", 1, "2026-12-02", "PAYER NUMBER " + std::to_string(i))), nullptr);
  // Dated before the payment already there, so it adds its 1.00 to the account but changes neither
  // date nor name.
  ASSERT_EQ(ledger.take(paid("55550", 100, "2026-11-30", "EARLIER, NOT SHOWN")), nullptr);
  EXPECT_EQ(lines_of(ledger),
            "10003\tpaid\t1000.00\t100000\t2026-12-02\tPAYER NUMBER 99999\n"
            "10016\tpaid\t1.00\t1\t2026-12-01\tKEEPS\n"
            "55550\tunknown\t2.00\t2\t2026-12-01\tOUTSIDE\n"
            "\tunknown\t1.00\t1\t2026-12-01\tNO REFERENCE\n");
}

// ---- Money is exact ---------------------------------------------------------

TEST(Money, SumsBeyondSixtyFourBitsStayExact) {
  Ledger ledger("10003\r\n");
  // 10^30 cents, again cast before multiplying. A thousand payments of 10^30 + 1 come to 10^33 +
  // 1000 cents: the last 10.00 is what a floating-point sum would lose.
  const Cents ten_to_30 = static_cast<Cents>(1'000'000'000'000'000) * 1'000'000'000'000'000;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ledger.take(paid("10003", ten_to_30 + 1)), nullptr);
  EXPECT_EQ(lines_of(ledger), "10003\tpaid\t10000000000000000000000000000010.00\t1000\t2026-12-01\tP\n");
  EXPECT_EQ(laskuri::euros(ledger.summary().paid_sum), "10000000000000000000000000000010.00");
}

TEST(Money, ASumThatWouldOverflowIsRefusedNotWrapped) {
  Ledger ledger("10003\r\n");
  // 2^127 - 1, the highest value of a signed 128-bit number. It is worked out unsigned, where the
  // shift cannot overflow, and then cast.
  __extension__ const Cents most = static_cast<Cents>((static_cast<unsigned __int128>(1) << 127) - 1);
  ASSERT_EQ(ledger.take(paid("10003", most)), nullptr);
  // One cent more does not fit. take must notice before adding, since signed overflow is undefined
  // in C++.
  EXPECT_NE(ledger.take(paid("10003", 1)), nullptr);
}

// ---- The unpaid list and the summary ---------------------------------------

TEST(Unpaid, AreTheListsUnpaidReferencesAsTheyStandCrLf) {
  Ledger ledger("10003\r\n 1001 6\r\n12345\r\n\r\nrf57 1000 7\n10029\r\n10003\r\n");
  ledger.take(paid("10003", 100));
  ledger.take(paid("10029", 100));
  ledger.take(taken_off("10029", 100));
  EXPECT_EQ(unpaid_of(ledger), "1001 6\r\nrf57 1000 7\r\n10029\r\n");
}

// Lines are counted as they stand and money once for each reference. The five lines split into 3
// paid, 1 unpaid and 1 invalid. The paid sum is 49.00 for 10003, although it has two lines and its
// payment was given twice, plus 3.00 for 10029: 52.00. The 25.00 of 10016 came and went, so it
// shows under taken_off alone. Money outside the list and money with no reference have sums of
// their own.
TEST(Summary, CountsLinesAndTheMoneyOnceAReference) {
  Ledger ledger("10003\r\n10003\r\n10016\r\n12345\r\n10029\r\n");
  const Payment from_text = said("Viite 10029", 300);
  ledger.take(paid("10003", 4900, "2026-12-01", "A", "V1"));
  ledger.take(paid("10003", 4900, "2026-12-01", "A", "V1"));
  ledger.take(from_text);
  ledger.take(paid("10016", 2500));
  ledger.take(taken_off("10016", 2500));
  ledger.take(paid("55550", 700));
  ledger.take(paid("", 800));
  const laskuri::Summary s = ledger.summary();
  EXPECT_EQ(s.references, 5u);
  EXPECT_EQ(s.paid, 3u);  // 10003 twice, 10029
  EXPECT_EQ(s.unpaid, 1u);
  EXPECT_EQ(s.invalid, 1u);
  EXPECT_EQ(laskuri::euros(s.paid_sum), "52.00");
  EXPECT_EQ(s.outside, 1u);
  EXPECT_EQ(laskuri::euros(s.outside_sum), "7.00");
  EXPECT_EQ(s.without_reference, 1u);
  EXPECT_EQ(laskuri::euros(s.without_reference_sum), "8.00");
  EXPECT_EQ(s.taken_off, 1u);
  EXPECT_EQ(laskuri::euros(s.taken_off_sum), "25.00");
  EXPECT_EQ(s.twice, 1u);
  EXPECT_EQ(s.from_text, 1u);
}

// ---- Blocks -----------------------------------------------------------------

TEST(Blocks, ABigListComesInBlocksThatMakeTheWholeAndAFailedFlushStops) {
  // "not 0", "not 1" and so on are no references, so each line comes out as invalid and the
  // expected text can be built beside the list.
  std::string list, expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string reference = "not " + std::to_string(i);
    list += reference + "\r\n";
    expected += reference + "\tinvalid\t0.00\t0\t\t\n";
  }
  Ledger ledger(list);
  std::string all;
  std::size_t flushes = 0;
  EXPECT_TRUE(ledger.write_lines([&](std::string_view b) {
    // A block may pass kBlock by the line that filled it, and 200 is room for one of these lines.
    // It ends at a line's end, so whoever takes the blocks never gets half a line.
    EXPECT_LE(b.size(), Ledger::kBlock + 200);
    EXPECT_EQ(b.back(), '\n');
    all.append(b);
    ++flushes;
    return true;
  }));
  EXPECT_EQ(all, expected);
  // More than two, or the test would not show that the text is divided and joins up again.
  EXPECT_GT(flushes, 2u);
  std::size_t after_failure = 0;
  EXPECT_FALSE(ledger.write_lines([&](std::string_view) {
    ++after_failure;
    return false;
  }));
  // After the first false the sink must not be called again, and write_lines must pass the failure
  // on as its own false.
  EXPECT_EQ(after_failure, 1u);
}

TEST(Lookup, FindsEveryReferenceOfABigListAndTheTableGrowsForOutsideOnes) {
  std::string list;
  std::vector<std::string> references;
  // 20000 bases from 1000 to 20999, so the list's references have five or six digits.
  for (int i = 1000; i < 21000; ++i) {
    std::string base = std::to_string(i);
    // The 7-3-1 digit: the one that makes the reference valid.
    for (char d = '0'; d <= '9'; ++d)
      if (laskuri::check_reference(base + d).ok()) {
        // One digit of the ten completes the sum to a full ten, so the search can stop at the
        // first that passes: 1000 gives 10003.
        references.push_back(base + d);
        break;
      }
  }
  for (const std::string& r : references) list += r + "\r\n";
  Ledger ledger(list);
  // Zeros in front make the paid text differ from the list's line, so the lookup has to go by the
  // key. The joined string is a temporary that lives until take has returned.
  for (const std::string& r : references) ledger.take(paid("000" + r, 100));
  // Eight digits, so none of these can be a reference of the list. Each is a new account, 30000 of
  // them on top of the 20000, which forces the table to grow after the list was read.
  for (int i = 0; i < 30000; ++i) ledger.take(paid(std::to_string(30'000'000 + i), 1));
  const laskuri::Summary s = ledger.summary();
  // Checked after the growth: an entry lost or doubled when the table grew would show as a line
  // unpaid or as a wrong count outside the list.
  EXPECT_EQ(s.paid, references.size());
  EXPECT_EQ(s.unpaid, 0u);
  EXPECT_EQ(s.outside, 30000u);
}

}  // namespace
