// camt.054 through the streaming reader: the payments of the vectors'
// notification, what counts (booked credits, reversals taken off) and what
// does not, the places a later version moves a field to, the message handed
// where there is no reference, the ids told twice by and their places, the
// dates as days of the calendar, the names made text, the totals, and every
// kind of bad input refused with its line.
#include "laskuri/camt054.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using laskuri::Payment;
using laskuri::Refusal;

// Turns each payment into one line of text, so that a test can compare a whole file's result with
// a list of strings. The strings are copied inside take(), because the payment's views do not
// outlive the call.
class Recorder final : public laskuri::PaymentSink {
 public:
  const char* take(const Payment& p) override {
    // The line is reference|amount|date|payer|id, with "|message ..." added only when there is a
    // message. A payment that takes off gets a minus: a reversal of 10.00 for 10003 reads
    // "10003|-10.00|2026-12-01||XR\x1fT", its empty payer leaving two bars side by side.
    got.push_back(std::string(p.reference) + "|" + laskuri::euros(p.takes_off ? -p.amount : p.amount) + "|" +
                  std::string(p.date) + "|" + std::string(p.payer) + "|" + std::string(p.id) +
                  (p.message.empty() ? "" : "|message " + std::string(p.message)));
    payments.push_back(p);
    shown.push_back(std::string(p.id_shown));
    other_dates.push_back(std::string(p.other_date));
    // Null for each payment: the reader then goes on to the next one, so a refusal in these tests
    // comes from the reader and not from the sink.
    return nullptr;
  }
  std::vector<std::string> got;
  std::vector<Payment> payments;  // their views are gone: places only
  std::vector<std::string> shown, other_dates;
};

// Serves a string in reads of at most `piece` bytes, to show that the result does not hang on
// where the input is cut.
class StringSource final : public laskuri::ByteSource {
 public:
  explicit StringSource(std::string bytes, std::size_t piece = 4096) : bytes_(std::move(bytes)), piece_(piece) {}
  long read(char* buffer, std::size_t size) override {
    // The smallest of the room, the piece and what is left. Ten bytes in pieces of 7 come as 7, 3
    // and then 0, and 0 is the end of the input.
    const std::size_t n = std::min({size, piece_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  std::size_t piece_, at_ = 0;
};

// Read in binary, so the parser gets the file's bytes unchanged. A file that cannot be opened
// gives an empty string, and the comparison with the expected payments then fails.
std::string vector_file() {
  std::ifstream in(std::string(PAYMENT_VECTORS) + "/notification.xml", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A Refusal thrown by the reader passes through to the caller, and the payments recorded before it
// are lost with the recorder.
std::vector<std::string> read_all(const std::string& xml, std::size_t piece = 4096) {
  Recorder r;
  StringSource source(xml, piece);
  laskuri::read_camt054(source, r);
  return r.got;
}

// Gives the refusal's text, or "(taken)" when the whole input was read. No expected refusal starts
// that way, so input wrongly taken shows up as a plain mismatch. Exceptions of other types are not
// caught and fail the test.
std::string refusal_of(const std::string& xml) {
  try {
    read_all(xml);
  } catch (const Refusal& r) {
    return r.what();
  }
  return "(taken)";
}

// A notification of the given version around the entries, one a line.
std::string document(const std::string& entries, const std::string& version = "02", const std::string& summary = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001." +
         version + "\">\n<BkToCstmrDbtCdtNtfctn><GrpHdr><MsgId>T</MsgId></GrpHdr>\n<Ntfctn><Id>N</Id>\n" + summary +
         entries + "</Ntfctn></BkToCstmrDbtCdtNtfctn></Document>\n";
}

// The defaults make a booked credit of 10.00 euros with the bank's reference E1, so a test sets
// only the fields it is about. `status` holds the whole element, because later versions nest a
// code inside it; `extra` is raw XML put between the indicator and the status.
struct EntryFields {
  std::string amount = "10.00", indicator = "CRDT", status = "<Sts>BOOK</Sts>", date = "2026-12-01",
              ref = "E1", extra = "", details;
};

// Ends with the only line break it adds itself, so each entry takes one line unless its details
// hold breaks. An empty `ref` still writes an AcctSvcrRef element, with nothing in it; empty
// details leave NtryDtls out altogether.
std::string entry(const EntryFields& f) {
  return "<Ntry><Amt Ccy=\"EUR\">" + f.amount + "</Amt><CdtDbtInd>" + f.indicator + "</CdtDbtInd>" + f.extra +
         f.status + "<BookgDt><Dt>" + f.date + "</Dt></BookgDt><AcctSvcrRef>" + f.ref + "</AcctSvcrRef>" +
         (f.details.empty() ? "" : "<NtryDtls>" + f.details + "</NtryDtls>") + "</Ntry>\n";
}

std::string tx(const std::string& inside) { return "<TxDtls>" + inside + "</TxDtls>"; }
std::string tx_ref(const std::string& r) { return "<Refs><AcctSvcrRef>" + r + "</AcctSvcrRef></Refs>"; }
// An empty `ccy` still writes the attribute, as Ccy="", which is how the case without a currency
// is made.
std::string amount(const std::string& a, const std::string& ccy = "EUR") {
  return "<AmtDtls><TxAmt><Amt Ccy=\"" + ccy + "\">" + a + "</Amt></TxAmt></AmtDtls>";
}
std::string payer(const std::string& n) { return "<RltdPties><Dbtr><Nm>" + n + "</Nm></Dbtr></RltdPties>"; }
std::string reference(const std::string& r) {
  return "<RmtInf><Strd><CdtrRefInf><Tp><CdOrPrtry><Cd>SCOR</Cd></CdOrPrtry></Tp><Ref>" + r +
         "</Ref></CdtrRefInf></Strd></RmtInf>";
}
std::string text(const std::string& t) { return "<RmtInf><Ustrd>" + t + "</Ustrd></RmtInf>"; }

TEST(Vectors, TheNotificationsPayments) {
  // The byte 0x1F parts the entry's reference from the transaction's in the id. A hex escape in
  // C++ swallows each hex digit that follows it, so "\x1fT1" is right as one literal, but a
  // reference starting with a digit or A to F would need the literal split after the escape.
  const std::vector<std::string> expected = {
      "10058|50.00|2026-12-04|Heikkinen Oy|XE1\x1fT1",
      "RF5710007|33.00|2026-12-04|Koskinen Ky|XE2\x1fT2",
      "|12.00|2026-12-05|Jarvinen R|XE3\x1fT3|message 10061",
      "10074|40.00|2026-12-05|Lehtonen S|XE4\x1fT4",
      "RF18 5390 0754 7034|50.00|2026-12-05|Mattila T|XE4\x1fT5",
      "|8.00|2026-12-05|Saarinen E|XE5\x1fT6|message Lasku 4711",
  };
  EXPECT_EQ(read_all(vector_file()), expected);
  // Pieces of one byte cut inside tags and names wherever that is possible; pieces of 65536 leave
  // the reader's own buffer size, or the file's end, to set the length.
  for (std::size_t piece : {1, 7, 100, 1 << 16}) EXPECT_EQ(read_all(vector_file(), piece), expected) << piece;
}

TEST(Counts, BookedCreditsOnlyAndReversalsTakenOff) {
  // Five entries go in and three payments come out. The pending credit and the plain debit give
  // nothing, while the reversal flag makes a payment come off whichever way its indicator points:
  // both the DBIT and the CRDT entry that carry it are negative.
  EntryFields pending, debit, reversal, credit_reversal, booked;
  pending.status = "<Sts>PDNG</Sts>";
  pending.ref = "P";
  debit.indicator = "DBIT";
  debit.ref = "D";
  reversal.indicator = "DBIT";
  reversal.extra = "<RvslInd>true</RvslInd>";
  reversal.ref = "R";
  reversal.details = tx(tx_ref("T") + amount("10.00") + reference("10003"));
  credit_reversal.extra = "<RvslInd>true</RvslInd>";
  credit_reversal.ref = "C";
  credit_reversal.details = tx(tx_ref("T") + amount("1.00") + reference("10003"));
  booked.ref = "B";
  booked.details = tx(tx_ref("T") + amount("10.00") + reference("10003") + payer("A"));
  const std::vector<std::string> expected = {
      "10003|-10.00|2026-12-01||XR\x1fT",
      "10003|-1.00|2026-12-01||XC\x1fT",
      "10003|10.00|2026-12-01|A|XB\x1fT",
  };
  EXPECT_EQ(read_all(document(entry(pending) + entry(debit) + entry(reversal) + entry(credit_reversal) + entry(booked))),
            expected);
}

TEST(Counts, AnEntryWithoutTransactionsIsOnePaymentOfItsAmount) {
  EntryFields e;
  e.amount = "12.50";
  // With no TxDtls the entry itself is the payment, and its id ends in #0. Transactions are
  // numbered from 1, so the two kinds of id cannot meet.
  EXPECT_EQ(read_all(document(entry(e))), std::vector<std::string>{"|12.50|2026-12-01||XE1\x1f#0"});
}

TEST(Counts, ATransactionWithoutAmountTakesTheEntrysAndOneWithoutRefItsPlace) {
  EntryFields e;
  // Neither transaction has an amount or a reference of the bank. Each takes the entry's full
  // 10.00, which is not divided between them, and its place among the entry's transactions, #1 and
  // #2, keeps the two ids apart.
  e.details = tx(reference("10003")) + tx(reference("10016"));
  EXPECT_EQ(read_all(document(entry(e))),
            (std::vector<std::string>{"10003|10.00|2026-12-01||XE1\x1f#1", "10016|10.00|2026-12-01||XE1\x1f#2"}));
}

TEST(Counts, AnEntryWithoutItsBanksRefHasNoIdToTellTwiceBy) {
  EntryFields e;
  e.ref = "";
  // The transaction has its own reference T1, yet the id stays empty: without the entry's
  // reference in front, T1 is not taken as an id.
  e.details = tx(tx_ref("T1") + reference("10003"));
  EXPECT_EQ(read_all(document(entry(e))), std::vector<std::string>{"10003|10.00|2026-12-01||"});
}

TEST(Counts, ACurrencyIsReadWhateverWayItsAttributeIsWritten) {
  // Plain, with blanks at its ends, or by character references.
  for (const char* ccy : {"EUR", " EUR ", "E&#x55;R", "&#69;&#85;&#82;"}) {
    EntryFields e;
    e.details = tx(tx_ref("T") + amount("3.00", ccy) + reference("10003"));
    EXPECT_EQ(read_all(document(entry(e))), std::vector<std::string>{"10003|3.00|2026-12-01||XE1\x1fT"}) << ccy;
  }
}

TEST(Versions, LaterPlacesOfStatusPayerAndAmountAreRead) {
  EntryFields e;
  // Three places move at once here: the status code into Sts/Cd, the payer's name into
  // Dbtr/Pty/Nm, and the amount straight under TxDtls. The date carries a time as well, and only
  // its first ten characters are handed on.
  e.status = "<Sts><Cd>BOOK</Cd></Sts>";
  e.date = "2026-12-07T10:11:12";
  e.details = tx(tx_ref("T") + "<Amt Ccy=\"EUR\">7.10</Amt>" +
                 "<RltdPties><Dbtr><Pty><Nm>Uusi Oy</Nm></Pty></Dbtr></RltdPties>" + reference("10003"));
  // \x31 is the digit 1, so this is the same id XE1 as in the other tests.
  EXPECT_EQ(read_all(document(entry(e), "08")), std::vector<std::string>{"10003|7.10|2026-12-07|Uusi Oy|XE\x31\x1fT"});
  EXPECT_EQ(read_all(document(entry(e), "13")).size(), 1u);
}

TEST(FreeText, WithoutAReferenceTheMessageIsHandedItsTextsOneALine) {
  // The ledger finds the reference in it (tests/ledger_test.cpp).
  const struct {
    std::string rmtinf;
    std::string handed;
  } cases[] = {
      // The reference, a bar, the message.
      {text("10061"), "|10061"},
      {text(" RF18 5390 0754 7034 "), "| RF18 5390 0754 7034 "},
      {text("Vastike tammikuu, viite 11659"), "|Vastike tammikuu, viite 11659"},
      {"<RmtInf><Ustrd>Vastike tammikuu</Ustrd><Ustrd>viite 11 659</Ustrd></RmtInf>",
       "|Vastike tammikuu\nviite 11 659"},
      {"<RmtInf><Ustrd>10061</Ustrd><Strd><CdtrRefInf><Ref>10074</Ref></CdtrRefInf></Strd></RmtInf>", "10074|"},
      {"<RmtInf><Strd><RfrdDocInf><Nb>1</Nb></RfrdDocInf></Strd><Ustrd>10061</Ustrd></RmtInf>", "|10061"},
      {"", "|"},
  };
  // What the cases pin down: a structured Ref wins over free text even when the text comes first,
  // and no message is then handed; a Strd without a Ref does not hide the text; blanks around a
  // message stay; several texts are joined by line breaks.
  for (const auto& c : cases) {
    EntryFields e;
    e.details = tx(tx_ref("T") + c.rmtinf);
    const std::vector<std::string> got = read_all(document(entry(e)));
    ASSERT_EQ(got.size(), 1u);
    const std::string& line = got[0];
    const std::size_t message = line.find("|message ");
    // Keeps the reference with its bar and then the message, leaving out the amount, date, payer
    // and id between them. "|message " is 9 characters long, hence the 9. A line without a message
    // gives just its first part, such as "10074|".
    EXPECT_EQ(line.substr(0, line.find('|') + 1) + (message == std::string::npos ? "" : line.substr(message + 9)),
              c.handed)
        << c.rmtinf;
  }
}

TEST(FreeText, AMessageIsAsLongAsOneTextMayBeItsTextsLeftOutWhole) {
  EntryFields e;
  // 1020 bytes, a line break and the 11 of "viite 11659" make 1032, more than the 1024 one text
  // may have. The second text is then dropped whole; cut at the limit, it could end inside a
  // number and hand on a wrong reference.
  const std::string long_text(1020, 'x');
  e.details = tx(tx_ref("T") + "<RmtInf><Ustrd>" + long_text + "</Ustrd><Ustrd>viite 11659</Ustrd></RmtInf>");
  EXPECT_EQ(read_all(document(entry(e))), std::vector<std::string>{"|10.00|2026-12-01||XE1\x1fT|message " + long_text});
}

TEST(Ids, EachPaymentNamesItsIdAndItsLineForARefusal) {
  EntryFields a, b;
  a.details = tx(tx_ref("T1") + reference("10003"));
  b.ref = "E2";
  b.details = "\n" + tx(reference("10003")) + "\n" + tx(reference("10016"));
  Recorder r;
  StringSource source(document(entry(a) + entry(b)));
  laskuri::read_camt054(source, r);
  EXPECT_EQ(r.shown, (std::vector<std::string>{"AcctSvcrRef E1, T1", "AcctSvcrRef E2, transaction 1",
                                               "AcctSvcrRef E2, transaction 2"}));
  ASSERT_EQ(r.payments.size(), 3u);
  EXPECT_EQ(r.payments[0].place, 5u);
  EXPECT_EQ(r.payments[1].place, 7u);
  EXPECT_EQ(r.payments[2].place, 8u);
}

// 2024 and 2000 are leap years, the latter because 400 divides it. The value date is handed apart
// from the booking date, and is empty when the entry gives none.
TEST(Dates, TheValueDateIsHandedAndADayOfTheCalendarIsTaken) {
  const struct {
    std::string booked, value;
  } cases[] = {{"2024-02-29", "<ValDt><Dt>2024-02-29</Dt></ValDt>"},
               {"2026-12-31", "<ValDt><DtTm>2026-12-31T23:59:59+02:00</DtTm></ValDt>"},
               {"2000-02-29", ""}};
  for (const auto& c : cases) {
    EntryFields e;
    e.date = c.booked;
    e.extra = c.value;
    e.details = tx(tx_ref("T") + reference("10003"));
    Recorder r;
    StringSource source(document(entry(e)));
    laskuri::read_camt054(source, r);
    ASSERT_EQ(r.got.size(), 1u) << c.booked;
    // "10003|10.00|" is 12 characters and the date 10, which makes 22.
    EXPECT_EQ(r.got[0].substr(0, 22), "10003|10.00|" + c.booked);
    // The search from 8 skips the end of <ValDt>, at 6, and finds that of <Dt> or <DtTm>; the ten
    // characters after it are the day, without any time.
    EXPECT_EQ(r.other_dates[0], c.value.empty() ? "" : c.value.substr(c.value.find('>', 8) + 1, 10));
  }
}

TEST(Dates, ADayThatDoesNotExistRefusesTheFileWithItsLine) {
  // 2026 is no leap year, nor is 1900, which 100 divides but 400 does not. The other cases try a
  // month of 30 days, months 13 and 00 and day 00. Some refusals are given only by their start, as
  // just that much is compared.
  const struct {
    std::string booked, value, refusal;
  } cases[] = {
      {"2026-02-30", "", "line 5: the entry's booking date is not YYYY-MM-DD, a day of the calendar: '2026-02-30'"},
      {"2026-02-29", "", "line 5: the entry's booking date is not YYYY-MM-DD, a day of the calendar: '2026-02-29'"},
      {"1900-02-29", "", "line 5: the entry's booking date is not YYYY-MM-DD"},
      {"2026-04-31", "", "line 5: the entry's booking date is not YYYY-MM-DD"},
      {"2026-13-01", "", "line 5: the entry's booking date is not YYYY-MM-DD"},
      {"2026-00-10", "", "line 5: the entry's booking date is not YYYY-MM-DD"},
      {"2026-12-00", "", "line 5: the entry's booking date is not YYYY-MM-DD"},
      {"2026-12-01", "<ValDt><Dt>2026-11-31</Dt></ValDt>",
       "line 5: the entry's value date is not YYYY-MM-DD, a day of the calendar: '2026-11-31'"},
      {"2026-12-01", "<ValDt><DtTm>2026-02-30T10:00:00</DtTm></ValDt>", "line 5: the entry's value date is not"},
  };
  for (const auto& c : cases) {
    EntryFields e;
    e.date = c.booked;
    e.extra = c.value;
    // Also where the entry is not counted: a file with a day that does not
    // exist cannot be trusted.
    e.indicator = c.value.empty() ? "CRDT" : "DBIT";
    e.details = tx(reference("10003"));
    const std::string got = refusal_of(document(entry(e)));
    EXPECT_EQ(got.substr(0, c.refusal.size()), c.refusal) << got;
  }
}

TEST(Names, ControlCodesBecomeBlanksAndEntitiesOfXmlItselfAreRead) {
  EntryFields e;
  // Hex e4 and decimal 228 are the same letter, two bytes in UTF-8. The tab and the line break,
  // one written as a character and one as a reference, each become a blank, and the blanks at the
  // ends of the name go.
  e.details = tx(tx_ref("T") + payer(" M&#xe4;kel&#228; &amp;\tSons&#10;Oy ") + reference("10003"));
  EXPECT_EQ(read_all(document(entry(e))),
            std::vector<std::string>{"10003|10.00|2026-12-01|M\xc3\xa4kel\xc3\xa4 & Sons Oy|XE1\x1fT"});
}

TEST(Names, CarryOnlyText) {
  // C1 controls (U+009B is a terminal's CSI) and the bidirectional
  // embeddings, overrides and isolates, written as characters or as
  // references, become blanks; other letters stay.
  const struct {
    std::string nm, payer;
  } cases[] = {
      {"Evil\xc2\x9b[2JOy", "Evil [2JOy"},
      {"Evil&#x9b;[31mOy", "Evil [31mOy"},
      {"&#x85;Next&#x80;", "Next"},
      {"Abc\xe2\x80\xae" "dcba", "Abc dcba"},
      {"&#x202A;a&#x202B;b&#x202C;c&#x202D;d&#x202E;e", "a b c d e"},
      {"&#x2066;f&#x2067;g&#x2068;h&#x2069;", "f g h"},
      {"&#x7f;Del", "Del"},
      {"Mar&#x200f;ja \xe2\x82\xac \xf0\x9f\x98\x80", "Mar\xe2\x80\x8fja \xe2\x82\xac \xf0\x9f\x98\x80"},
  };
  // Only the control itself is replaced: the "[2J" after U+009B stays as ordinary text. Blanks
  // left at the ends are trimmed, so "Next" comes out bare. The right-to-left mark U+200F is not
  // among the replaced codes and is kept, as are the euro sign and the emoji.
  for (const auto& c : cases) {
    EntryFields e;
    e.details = tx(tx_ref("T") + payer(c.nm) + reference("10003"));
    EXPECT_EQ(read_all(document(entry(e))), std::vector<std::string>{"10003|10.00|2026-12-01|" + c.payer + "|XE1\x1fT"})
        << c.nm;
  }
}

TEST(Totals, AgreeingTotalsAreTaken) {
  EntryFields a, b;
  b.ref = "E2";
  // One decimal is enough: 5.5 counts as 5.50, and with the default 10.00 of the first entry it
  // makes the 15.50 of the summary.
  b.amount = "5.5";
  const std::string summary = "<TxsSummry><TtlNtries><NbOfNtries>2</NbOfNtries><Sum>15.50</Sum></TtlNtries></TxsSummry>\n";
  EXPECT_EQ(read_all(document(entry(a) + entry(b), "02", summary)).size(), 2u);
}

// One input that must be refused. `what` only describes the case for a reader of the list: neither
// the check nor the test's name uses it.
struct RefusedCase {
  const char* what;
  std::string xml;
  std::string refusal;  // its start
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, NamesTheLineAndWhatIsWrong) {
  const std::string got = refusal_of(GetParam().xml);
  EXPECT_EQ(got.substr(0, GetParam().refusal.size()), GetParam().refusal) << got;
}

std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return document("<Ntry>" + open + close + "</Ntry>");
}

// Replaces whatever details `e` had with one transaction; the other fields of `e` stay, which is
// how the bad date gets in.
std::string with_tx(const std::string& inside, EntryFields e = {}) {
  e.details = tx(inside);
  return document(entry(e));
}

const std::string kSummary = "<TxsSummry><TtlNtries><NbOfNtries>2</NbOfNtries><Sum>20.00</Sum></TtlNtries></TxsSummry>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"empty", "", "line 1: "},
        RefusedCase{"truncated", vector_file().substr(0, 2000), "line 29: "},
        RefusedCase{"binary", std::string("<\x00\x01\x02\xff\xfe", 6), "line 1: "},
        RefusedCase{"not XML at all", "<<<>>>", "line 1: "},
        RefusedCase{"a count that disagrees", document(entry(EntryFields()), "02", kSummary),
                    "line 4: the notification holds 1 entries of 10.00, its TxsSummry/TtlNtries says 2 of 20.00: it is not whole"},
        RefusedCase{"a sum that disagrees",
                    document(entry(EntryFields()) + entry(EntryFields()), "02",
                             "<TxsSummry><TtlNtries><NbOfNtries>2</NbOfNtries><Sum>20.01</Sum></TtlNtries></TxsSummry>"),
                    "line 4: the notification holds 2 entries of 20.00, its TxsSummry/TtlNtries says 2 of 20.01"},
        RefusedCase{"a count that is no number",
                    document("", "02", "<TxsSummry><TtlNtries><NbOfNtries>two</NbOfNtries></TtlNtries></TxsSummry>"),
                    "line 5: NbOfNtries is not a number"},
        RefusedCase{"a DOCTYPE with entities, never expanded",
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE Document [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n" +
                        document("").substr(document("").find('\n') + 1),
                    "line 2: a document type declaration"},
        RefusedCase{"an external DTD, never fetched",
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE Document SYSTEM \"http://127.0.0.1:9/x.dtd\">\n<Document/>",
                    "line 2: a document type declaration"},
        RefusedCase{"an undeclared entity", with_tx(payer("&foo;")), "line 5: "},
        // libxml2 tells it over two lines: one line here.
        RefusedCase{"a byte that is not UTF-8", with_tx(payer("\xb9<")),
                    "line 5: Input is not proper UTF-8, indicate encoding ! Bytes: 0xB9 0x3C"},
        RefusedCase{"nested deeper than 64", nested(100), "line 5: elements nested deeper than 64"},
        RefusedCase{"nested a hundred thousand deep", nested(100000), "line 5: elements nested deeper than 64"},
        RefusedCase{"a long name", with_tx(payer(std::string(1025, 'x'))), "line 5: the text of <Nm> is longer than 1024 bytes"},
        RefusedCase{"a fraction of a cent", with_tx(amount("1.005")), "line 5: the transaction's TxAmt/Amt is not an amount"},
        RefusedCase{"an exponent", with_tx(amount("1e3")), "line 5: the transaction's TxAmt/Amt is not an amount"},
        RefusedCase{"a negative amount", with_tx(amount("-1.00")), "line 5: the transaction's TxAmt/Amt is not an amount"},
        RefusedCase{"an amount of 31 digits", with_tx(amount(std::string(31, '9'))), "line 5: the transaction's TxAmt/Amt"},
        RefusedCase{"another currency", with_tx(amount("1.00", "SEK")), "line 5: an amount in 'SEK': only euros are counted"},
        RefusedCase{"no currency", with_tx(amount("1.00", "")), "line 5: an amount in no currency"},
        RefusedCase{"an entry without its amount", document("<Ntry><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts></Ntry>"),
                    "line 5: an entry (Ntry) without its Amt"},
        RefusedCase{"the status after the transactions",
                    document("<Ntry><Amt Ccy=\"EUR\">1</Amt><CdtDbtInd>CRDT</CdtDbtInd><NtryDtls><TxDtls/></NtryDtls>"
                             "<Sts>BOOK</Sts></Ntry>"),
                    "line 5: the entry of line 5 gives no CdtDbtInd or Sts before its transactions"},
        RefusedCase{"a bad date", with_tx("", [] { EntryFields e; e.date = "1.12.2026"; return e; }()),
                    "line 5: the entry's booking date is not YYYY-MM-DD"},
        RefusedCase{"a currency not fit to show, in a refusal", with_tx(amount("1.00", "S\xc2\x9b" "EK")),
                    "line 5: an amount in 'S EK': only euros are counted"},
        RefusedCase{"a statement, not a notification",
                    "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt/></Document>",
                    "line 1: not a camt.054 notification"},
        RefusedCase{"the first version", document("", "01"), "line 2: not a camt.054 notification"},
        RefusedCase{"no namespace", "<Document><BkToCstmrDbtCdtNtfctn/></Document>", "line 1: not a camt.054 notification"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return "case" + std::to_string(info.index); });

TEST(Refusal, AReadThatFailsIsTold) {
  class Failing final : public laskuri::ByteSource {
   public:
    long read(char* buffer, std::size_t size) override {
      // The first read gives a good beginning, so the failure strikes a document already being
      // read. From the second call on, each read fails.
      if (calls_++ == 0) {
        const std::string start = "<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001.02\">";
        const std::size_t n = std::min(size, start.size());
        std::memcpy(buffer, start.data(), n);
        return static_cast<long>(n);
      }
      // The refusal's text is built from errno, so it is set right before the return. The expected
      // message names the system's reason and no line.
      errno = EIO;
      return -1;
    }

   private:
    int calls_ = 0;
  } source;
  Recorder r;
  try {
    laskuri::read_camt054(source, r);
    // Reached only if nothing was thrown; it ends the test as failed.
    FAIL();
  } catch (const Refusal& e) {
    EXPECT_EQ(std::string(e.what()), std::string("cannot read it: ") + std::strerror(EIO));
  }
}

TEST(Refusal, ManyNotificationsEachCheckedAgainstItsOwnTotals) {
  const std::string one = "<Ntfctn><Id>N</Id><TxsSummry><TtlNtries><NbOfNtries>1</NbOfNtries></TtlNtries></TxsSummry>" +
                          entry(EntryFields()) + "</Ntfctn>\n";
  const std::string head = "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001.02\"><BkToCstmrDbtCdtNtfctn>\n";
  // Each notification claims one entry and holds one. A count carried over from the first would
  // make two at the second and refuse the file. These totals give no Sum, and the count alone is
  // enough to be checked.
  EXPECT_EQ(read_all(head + one + one + "</BkToCstmrDbtCdtNtfctn></Document>").size(), 2u);
  const std::string two_entries = "<Ntfctn><Id>N</Id><TxsSummry><TtlNtries><NbOfNtries>1</NbOfNtries></TtlNtries></TxsSummry>" +
                                  entry(EntryFields()) + entry(EntryFields()) + "</Ntfctn>\n";
  EXPECT_EQ(refusal_of(head + one + two_entries + "</BkToCstmrDbtCdtNtfctn></Document>").substr(0, 7), "line 4:");
}

}  // namespace
