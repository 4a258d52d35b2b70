// The reference payment file: the payments of the vectors' files in pieces
// of every size, the fields of a record (its dates days of the calendar, its
// payer made text, its id and place for a refusal), and every way a file
// that is not whole is refused with its record number.
#include "laskuri/reference_payments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using laskuri::Cents;
using laskuri::Payment;
using laskuri::ReferencePaymentReader;
using laskuri::Refusal;

// A payment as the sink got it, in one line of text.
std::string shown(const Payment& p) {
  // A correction has its amount turned negative here through takes_off, so 2500 cents with
  // takes_off set reads -25.00 and one comparison of text covers both amount and sign. The order
  // is reference, amount, booking date, payer, id.
  return std::string(p.reference) + "|" + laskuri::euros(p.takes_off ? -p.amount : p.amount) + "|" +
         std::string(p.date) + "|" + std::string(p.payer) + "|" + std::string(p.id);
}

// Sink that keeps its own text of what the reader hands over, in file order, so tests can compare
// after reading. It is declared before the reader in each test because the reader calls back into
// it and it has to outlive those calls.
class Recorder final : public laskuri::PaymentSink {
 public:
  // The payment is written down before the answer is given, so even a refused one appears in got.
  // A null return takes the payment; a text makes the reader throw a Refusal with that text after
  // the record number.
  const char* take(const Payment& p) override {
    got.push_back(shown(p));
    also.push_back(std::string(p.other_date) + "|" + std::string(p.id_shown) + "|" + std::to_string(p.place));
    return refusal;
  }
  std::vector<std::string> got;
  std::vector<std::string> also;  // the payment date, the id as shown, the record
  // Null means that payments are taken. A test that sets it does so before the first feed, as
  // take() reads it at each payment.
  const char* refusal = nullptr;
};

// Binary mode keeps CR LF and character 26 as they stand in the file on every platform. A file
// that cannot be opened gives empty text, which read_all then meets as a Refusal for an empty
// file.
std::string file(const std::string& name) {
  std::ifstream in(std::string(PAYMENT_VECTORS) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fills with zeros on the left: digits(7, 5) is 00007. The width is a minimum, so a number with
// more digits is written whole and would push the later fields of a record out of place.
std::string digits(std::uint64_t n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(n));
  return text;
}

// Fills with blanks on the right and also cuts what is longer, so a field built with it has
// exactly its width whatever the test passes.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Record 0, which opens a batch: 90 characters and CR LF, 92 bytes in all. Being the first record
// of a file, it makes the payment after it record 2 in the messages.
std::string batch() { return padded("026120112004702084069911", 90) + "\r\n"; }

// A payment record with good defaults, so that a test names only the field it is about. An empty
// archive asks for a generated id; to get a record whose archive id is blank, pass at least one
// blank instead.
std::string payment(std::string reference, std::uint64_t cents, char code = '0', std::string archive = "",
                    std::string name = "VIRTANEN M", char type = '3', std::string booked = "261201",
                    std::string paid_on = "261130") {
  // Shared by all calls, so a generated id depends on which calls ran before. Tests that rely on
  // it leave the id out of their comparison or pass an archive of their own.
  static int serial = 0;
  if (archive.empty()) archive = "2612010001A" + digits(static_cast<std::uint64_t>(++serial), 5);
  // The widths add up to 90: 1 + 14 + 6 + 6 + 16 + 20 + 12 + 2 + 10 + 1 + 2. Counted from 0, the
  // booking date starts at 15, the payment date at 21, the archive id at 27, the reference at 43,
  // the name at 63, the currency code at 75, the amount at 77 and the correction code at 87. Tests
  // that cut kPay at fixed places depend on these.
  std::string r = std::string(1, type) + "47300010416310" + booked + paid_on + padded(archive, 16) +
                  padded(reference, 20) + padded(name, 12) + "1A" + digits(cents, 10) + code + "A ";
  return r + "\r\n";
}

// Record 9, which closes a batch. Its totals are what the caller says, not counted from the
// payments, so a test can make them disagree. sums(1, 4900) begins 9, 000001, 00000004900, and
// corrections have a count and sum of their own.
std::string sums(std::uint64_t count, std::uint64_t sum, std::uint64_t corrections = 0, std::uint64_t correction_sum = 0) {
  return padded("9" + digits(count, 6) + digits(sum, 11) + digits(corrections, 6) + digits(correction_sum, 11) +
                    digits(0, 17),
                90) +
         "\r\n";
}

// Reads the bytes in pieces of the given size, which must be at least 1 or the loop would not move
// on. The last piece is shorter when the size does not divide the length. A Refusal passes through
// to the caller, and the payments got until then are lost with the Recorder.
std::vector<std::string> read_all(const std::string& bytes, std::size_t piece = 1 << 20) {
  Recorder r;
  ReferencePaymentReader reader(r);
  for (std::size_t at = 0; at < bytes.size(); at += piece) reader.feed(std::string_view(bytes).substr(at, piece));
  // Needed after the last piece: only here can the reader know that no more bytes come, and so
  // judge an empty file, a batch without its record 9 or a last line without its end.
  reader.finish();
  return r.got;
}

// Turns the outcome into text, so a file that is wrongly taken shows up as a plain mismatch
// against the expected message. Exceptions other than Refusal are left to the test framework.
std::string refusal_of(const std::string& bytes) {
  try {
    read_all(bytes);
  } catch (const Refusal& r) {
    return r.what();
  }
  return "(taken)";
}

// The fourth payment has the reference of the second and takes its 25.00 off again: corrections
// come out in their place in the file and are not netted. The id is the archive id with a V before
// it.
TEST(Vectors, TheFirstFilesPaymentsInOrderWithTheirArchiveIds) {
  const std::vector<std::string> expected = {
      "00000000000000010003|49.00|2026-12-01|VIRTANEN M|V2612010001A00001",
      "00000000000000010016|25.00|2026-12-01|KORHONEN A|V2612010001A00002",
      "00000000000000010029|120.00|2026-12-01|MAKINEN OY|V2612010001A00003",
      "00000000000000010016|-25.00|2026-12-01|KORHONEN A|V2612010001A00004",
      "00000000000000010032|10.00|2026-12-02|NIEMI L|V2612020001A00005",
      "00000000000000010032|15.00|2026-12-02|NIEMI L|V2612020001A00006",
      "00000000000000055550|7.00|2026-12-02|STRAY PAYER|V2612020001A00007",
  };
  EXPECT_EQ(read_all(file("payments-1.txt")), expected);
}

// Sizes 1 to 200 cut within records, between CR and LF, and across more than two records at once,
// as a record with CR LF is 92 bytes.
TEST(Vectors, AnyPiecesGiveTheSamePayments) {
  const std::string bytes = file("payments-2.txt");
  const std::vector<std::string> whole = read_all(bytes);
  // Pins the count first, as comparing two readings alone would not notice a payment missing from
  // both.
  ASSERT_EQ(whole.size(), 4u);
  for (std::size_t piece = 1; piece <= 200; ++piece) ASSERT_EQ(read_all(bytes, piece), whole) << piece;
}

TEST(Records, FieldsOfAPayment) {
  // The payments sum to 5200 cents, and the correction of 300 is declared apart from them, so
  // record 9 agrees with the batch and only the fields are under test.
  const std::string f = batch() + payment("00000000000000010003", 4900, '0', "ARCHIVE-1", "\xc4IJ\xc4L\xc4 \x01Z") +
                        payment("RF5710007", 100, '0', "ARCHIVE-2", "", '5', "991231") +
                        payment("00000000000000000000", 200, '0', "ARCHIVE-3") +
                        payment("", 300, '1', "                ") + sums(3, 4900 + 100 + 200, 1, 300);
  // Leading zeros of a reference stay, an RF reference is kept as written, and one of zeros alone
  // comes out empty. Byte C4 becomes the two bytes C3 84, and control byte 01 a blank, hence two
  // blanks before Z. A blank archive id gives an empty id, without the V.
  const std::vector<std::string> expected = {
      "00000000000000010003|49.00|2026-12-01|\xc3\x84IJ\xc3\x84L\xc3\x84  Z|VARCHIVE-1",
      "RF5710007|1.00|2099-12-31||VARCHIVE-2",
      "|2.00|2026-12-01|VIRTANEN M|VARCHIVE-3",
      "|-3.00|2026-12-01|VIRTANEN M|",
  };
  EXPECT_EQ(read_all(f), expected);
}

// Record numbers count every record of the file, not only payments: record 0 is 1, so the payments
// are 2 and 3. A blank archive id leaves the shown id empty as well, without the words before it.
TEST(Records, ThePaymentDateTheIdAsARefusalNamesItAndTheRecord) {
  Recorder r;
  ReferencePaymentReader reader(r);
  reader.feed(batch() + payment("10003", 100, '0', "2612010001A00001", "N", '3', "261201", "240229") +
              payment("10016", 100, '0', " ") + sums(2, 200));
  reader.finish();
  EXPECT_EQ(r.also, (std::vector<std::string>{"2024-02-29|archive id 2612010001A00001|2", "2026-11-30||3"}));
}

TEST(Records, DatesAreDaysOfTheCalendar) {
  // Taken: the last of each month, a leap day (2000 is a leap year, in
  // this century as every year of the file).
  for (const char* day : {"260131", "260228", "240229", "000229", "261231", "260430"}) {
    // The same day goes into both date fields, so the booking date and the payment date are each
    // tried with it.
    const std::string f = batch() + payment("10003", 100, '0', "", "N", '3', day, day) + sums(1, 100);
    EXPECT_EQ(read_all(f).size(), 1u) << day;
  }
  // Each row spoils one of the two dates and leaves the other good, so the message must name the
  // right field. 260229 fails because 2026 is no leap year, while 240229 above is taken. Six
  // blanks are quoted as an empty text.
  const struct {
    std::string booked, paid_on, refusal;
  } refused[] = {
      {"260230", "261130", "record 2: the booking date is not YYMMDD, a day of the calendar: '260230'"},
      {"260229", "261130", "record 2: the booking date is not YYMMDD, a day of the calendar: '260229'"},
      {"260431", "261130", "record 2: the booking date is not YYMMDD, a day of the calendar: '260431'"},
      {"261200", "261130", "record 2: the booking date is not YYMMDD, a day of the calendar: '261200'"},
      {"260001", "261130", "record 2: the booking date is not YYMMDD, a day of the calendar: '260001'"},
      {"26 201", "261130", "record 2: the booking date is not YYMMDD, a day of the calendar: '26 201'"},
      {"261201", "261131", "record 2: the payment date is not YYMMDD, a day of the calendar: '261131'"},
      {"261201", "      ", "record 2: the payment date is not YYMMDD, a day of the calendar: ''"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(refusal_of(batch() + payment("10003", 100, '0', "", "N", '3', c.booked, c.paid_on) + sums(1, 100)),
              c.refusal);
}

TEST(Records, NamesCarryOnlyText) {
  // ISO 8859-1: its C1 controls (0x9B is a terminal's CSI) and C0 become
  // blanks, its letters UTF-8.
  const std::string f = batch() + payment("10003", 100, '0', "", "\x9b[2J\xe5" "ke\x85\x1b[0m") + sums(1, 100);
  // The name fills its 12 bytes exactly. The first one, 9B, turns into a leading blank that is
  // then trimmed, while 85 and 1B inside the name stay as two blanks.
  const std::vector<std::string> got = read_all(f);
  ASSERT_EQ(got.size(), 1u);
  // Cuts off the generated archive id after the last bar, since it changes with the calls made
  // before.
  EXPECT_EQ(got[0].substr(0, got[0].rfind('|')), "10003|1.00|2026-12-01|[2J\xc3\xa5ke  [0m");
}

TEST(Records, LfLinesALastRecordWithoutItsLineEndAndAnEndOfDataCharacterAreTaken) {
  std::string lf = batch() + payment("10003", 100) + sums(1, 100);
  // Removes the CR of each pair and leaves its LF. Each turn breaks one pair, so the search ends.
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  EXPECT_EQ(read_all(lf).size(), 1u);
  std::string cut = batch() + payment("10003", 100) + sums(1, 100);
  cut.resize(cut.size() - 2);
  EXPECT_EQ(read_all(cut).size(), 1u);
  EXPECT_EQ(read_all(batch() + payment("10003", 100) + sums(1, 100) + "\x1a").size(), 1u);
  EXPECT_EQ(read_all(batch() + payment("10003", 100) + sums(1, 100) + "\x1a" + "garbage after it").size(), 1u);
}

// The totals start again at each record 0, and a batch may hold no payments if its record 9 says 0
// and 0. The three batches give 1, 0 and 2 payments, the correction being one of them.
TEST(Records, ManyBatchesEachCheckedOnItsOwn) {
  const std::string f = batch() + payment("10003", 100) + sums(1, 100) + batch() + sums(0, 0) + batch() +
                        payment("10016", 200) + payment("10016", 200, '1') + sums(1, 200, 1, 200);
  EXPECT_EQ(read_all(f).size(), 3u);
}

struct RefusedCase {
  const char* what;
  std::string file;
  std::string refusal;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// The whole message is compared, so a change to the reader's wording, record number or amounts
// needs the matching case below changed too.
TEST_P(Refused, NamesTheRecordAndWhatIsWrong) { EXPECT_EQ(refusal_of(GetParam().file), GetParam().refusal); }

// One good payment of 49.00 that the cases damage. It includes its CR LF, so substr(0, 90) is the
// bare record and substr(0, 89) is one character short.
const std::string kPay = payment("10003", 4900);

// The cases also fix which fault is named first. A line of x without end is refused for its
// length, not its type, so length comes before type. Where record 9 says 2 payments of 50.00 for a
// batch of one payment of 49.00 and one correction of 1.00, both totals differ and the payments
// are named. Tests are named by index, so a case put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"empty", "", "no records: the file is empty"},
        RefusedCase{"a record one short", batch() + kPay.substr(0, 89) + "\r\n" + sums(1, 4900),
                    "record 2: 89 characters, not 90"},
        RefusedCase{"a record one long", batch() + kPay.substr(0, 90) + "X\r\n" + sums(1, 4900),
                    "record 2: 91 characters, not 90"},
        RefusedCase{"a line of no end", batch() + std::string(5000, 'x'),
                    "record 2: longer than 90 characters, or no line end"},
        RefusedCase{"a blank line", batch() + "\r\n" + kPay + sums(1, 4900), "record 2: 0 characters, not 90"},
        RefusedCase{"unknown type", batch() + "7" + kPay.substr(1) + sums(1, 4900), "record 2: unknown record type 7"},
        RefusedCase{"binary type", batch() + "\x01" + kPay.substr(1) + sums(1, 4900),
                    "record 2: unknown record type (byte 1)"},
        RefusedCase{"truncated: no record 9", batch() + kPay,
                    "the file ends inside the batch that record 1 begins, with no record 9: it is not whole"},
        RefusedCase{"truncated in a record", batch() + kPay.substr(0, 40), "record 2: 40 characters, not 90"},
        RefusedCase{"a payment less", batch() + kPay + sums(2, 9800),
                    "record 3: the batch of record 1 holds 1 payment of 49.00, its record 9 says 2 payments of 98.00: "
                    "it is not whole"},
        RefusedCase{"a sum that differs", batch() + kPay + sums(1, 4901),
                    "record 3: the batch of record 1 holds 1 payment of 49.00, its record 9 says 1 payment of 49.01: "
                    "it is not whole"},
        RefusedCase{"a correction less", batch() + kPay + sums(1, 4900, 1, 100),
                    "record 3: the batch of record 1 holds 0 corrections of 0.00, its record 9 says 1 correction of "
                    "1.00: it is not whole"},
        RefusedCase{"a correction counted as a payment", batch() + kPay + payment("10003", 100, '1') + sums(2, 5000),
                    "record 4: the batch of record 1 holds 1 payment of 49.00, its record 9 says 2 payments of 50.00: "
                    "it is not whole"},
        RefusedCase{"a payment outside a batch", kPay + sums(1, 4900),
                    "record 1: a payment outside a batch (no record 0 before it)"},
        RefusedCase{"a record 9 outside a batch", batch() + sums(0, 0) + sums(0, 0),
                    "record 3: a record 9 outside a batch (no record 0 before it)"},
        RefusedCase{"a new batch before the record 9", batch() + kPay + batch() + sums(1, 4900),
                    "record 3: a new batch, but the batch of record 1 has had no record 9"},
        RefusedCase{"the amount not digits", batch() + kPay.substr(0, 77) + "00000049 0" + kPay.substr(87) + sums(1, 4900),
                    "record 2: the amount is not digits"},
        RefusedCase{"a correction code 2", batch() + kPay.substr(0, 87) + "2" + kPay.substr(88) + sums(1, 4900),
                    "record 2: the correction code is not 0 or 1"},
        RefusedCase{"the date not a date", batch() + payment("10003", 100, '0', "", "N", '3', "261301") + sums(1, 100),
                    "record 2: the booking date is not YYMMDD, a day of the calendar: '261301'"},
        RefusedCase{"the reference not digits", batch() + payment("0000000000000001000X", 100) + sums(1, 100),
                    "record 2: the reference is not digits"},
        RefusedCase{"a payment not in euros", batch() + kPay.substr(0, 75) + "0" + kPay.substr(76) + sums(1, 4900),
                    "record 2: the payment is not in euros (currency code is not 1)"},
        RefusedCase{"a batch not in euros", padded("02612011200470208406990", 90) + "\r\n" + sums(0, 0),
                    "record 1: the batch is not in euros (currency code is not 1)"},
        RefusedCase{"sums not digits", batch() + kPay + padded("9000001000000049OO", 90) + "\r\n",
                    "record 3: the sums are not digits"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return "case" + std::to_string(info.index); });

TEST(Refusal, AHugeLineIsRefusedAfterItsFirstBytes) {
  // A gigabyte of no line end costs no memory: the reader stops at once.
  Recorder r;
  ReferencePaymentReader reader(r);
  reader.feed(batch());
  const std::string chunk(1 << 16, 'x');
  // The throw must come from feed itself, with no line end seen and finish() not called; waiting
  // for either would mean holding the whole line.
  EXPECT_THROW(reader.feed(chunk), Refusal);
}

// The files are built once, so generated ids cannot differ between readings. Each of the three
// records of the second file takes 92 bytes, which puts character 26 at offset 276: it starts a
// piece for sizes such as 1, 12, 46 and 92.
TEST(Refusal, TheSameWhateverPiecesTheFileComesIn) {
  // A long line, and a character 26 that starts a piece: what the reader
  // says does not hang on where the reads end.
  const std::string files[] = {batch() + std::string(120, '3') + "\r\n" + sums(0, 0),
                               batch() + payment("10003", 100) + sums(1, 100) + "\x1a" + std::string(200, 'x')};
  for (const std::string& f : files) {
    // Holds either the number of payments or the refusal, so a file taken in one piece but refused
    // in another size is also a mismatch.
    std::string whole;
    try {
      whole = std::to_string(read_all(f).size());
    } catch (const Refusal& r) {
      whole = r.what();
    }
    for (std::size_t piece = 1; piece <= 100; ++piece) {
      std::string got;
      try {
        got = std::to_string(read_all(f, piece).size());
      } catch (const Refusal& r) {
        got = r.what();
      }
      ASSERT_EQ(got, whole) << piece;
    }
  }
}

// The sink's own text gets the record number in front: the batch is record 1, so the payment is
// record 2. No record 9 or finish() is needed, as the refusal comes out of the feed that completes
// the payment.
TEST(Refusal, WhatTheSinkCannotCountIsRefusedAtItsRecord) {
  Recorder r;
  r.refusal = "the sum is too large";
  ReferencePaymentReader reader(r);
  try {
    reader.feed(batch() + kPay);
    FAIL();
  } catch (const Refusal& e) {
    EXPECT_STREQ(e.what(), "record 2: the sum is too large");
  }
}

}  // namespace
