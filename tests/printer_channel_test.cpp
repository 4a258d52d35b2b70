// The printer channel: the width-80 rule, line ends, a form's bytes in one
// write, opening and failures.
#include "kit/channels/printer_channel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/model/failure.h"
#include "support/failure_of.h"
#include "support/capturing_sink.h"

namespace {

using testing_support::failure_of;

using testing_support::CapturingSink;

// Builds the long blank or filler runs, so that a column count can be read straight off a case.
std::string n(int count, char c = ' ') { return std::string(count, c); }
const std::string kDigits = "0123456789";

// One call to the channel's write: the text, and whether a line end is asked for after it.
struct Item {
  std::string text;
  bool end_line;
};

// What the sink must have received once the form is ended, and the column, counted from 0, where
// the next character would go.
struct WidthCase {
  const char* name;
  std::vector<Item> items;
  std::string bytes;
  int column;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a dump
// of its raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

// Separate one-character writes, so the column has to carry over from one call to the next.
std::vector<Item> one_by_one(int count, char c = ' ') {
  return std::vector<Item>(count, Item{std::string(1, c), false});
}

// Takes `a` by value, so the append changes a copy and the caller's list stays as it was.
std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Width : public testing::TestWithParam<WidthCase> {};

TEST_P(Width, BreaksLinesAtEightyColumns) {
  CapturingSink sink;
  kit::PrinterChannel printer(sink);
  for (const Item& item : GetParam().items) printer.write(item.text, item.end_line);
  // The channel holds the text back until the form ends; without this the sink would have no bytes
  // to compare.
  printer.end_form();
  EXPECT_EQ(sink.bytes(), GetParam().bytes);
  EXPECT_EQ(printer.column(), GetParam().column);
}

// An item that does not fit the rest of the line moves down whole: 75 + 10 is 85, so the digits
// start a new line and end at column 10. One longer than a line is cut: 170 gives 80, 80 and 10.
// After "ab", 90 characters first get a new line, then split into 80 and 10. ESC takes no column
// but the E behind it does, so 1 + 79 fills the line; the literal is split there because E would
// otherwise be read as a hex digit. After a carriage return, "ab" and 78 more make 80.
INSTANTIATE_TEST_SUITE_P(
    Items, Width,
    testing::Values(
        // The text fits exactly: its last character ends the line, then the
        // asked line end follows.
        WidthCase{"SeventyBlanksThenTenEnded", one_by_one(70) + std::vector<Item>{{kDigits, true}},
                  n(70) + kDigits + "\r\n\r\n", 0},
        WidthCase{"SeventyFiveBlanksThenTen", one_by_one(75) + std::vector<Item>{{kDigits, false}},
                  n(75) + "\r\n" + kDigits, 10},
        WidthCase{"EightiethCharacterEndsTheLine", one_by_one(80, 'x'), n(80, 'x') + "\r\n", 0},
        WidthCase{"LongItemFromColumnZeroWraps", {{n(170, 'a'), false}},
                  n(80, 'a') + "\r\n" + n(80, 'a') + "\r\n" + n(10, 'a'), 10},
        WidthCase{"LongItemAfterTextStartsOnANewLine", {{"ab", false}, {n(90, 'c'), true}},
                  "ab\r\n" + n(80, 'c') + "\r\n" + n(10, 'c') + "\r\n", 0},
        WidthCase{"EmptyLineEnded", {{"", true}}, "\r\n", 0},
        WidthCase{"ControlCodesTakeNoColumn", {{"\x1b" "E" + n(79, 'y'), false}},
                  "\x1b" "E" + n(79, 'y') + "\r\n", 0},
        WidthCase{"HighBytesArePrintable", {{n(79) + "\x84\x94", false}},
                  n(79) + "\x84\r\n\x94", 1},
        WidthCase{"CarriageReturnInTextRestartsTheColumn", {{n(60) + "\r" + "ab", false},
                                                            {n(78, 'z'), false}},
                  n(60) + "\rab" + n(78, 'z') + "\r\n", 0},
        WidthCase{"LineFeedInTextRestartsTheColumn", {{n(60) + "\n", false}, {n(70, 'q'), false}},
                  n(60) + "\n" + n(70, 'q'), 70}));

// The 75 blanks and ten digits would reach column 85, so the line breaks before the digits, and
// that break is part of the same single write.
TEST(Printer, AFormIsOneWriteAtItsEnd) {
  CapturingSink sink;
  kit::PrinterChannel printer(sink);
  for (int i = 0; i < 75; ++i) printer.write(" ");
  printer.write(kDigits, true);
  EXPECT_TRUE(sink.writes.empty());
  printer.end_form();
  printer.end_form();  // nothing more to hand over
  printer.write("next", true);
  printer.end_form();
  EXPECT_EQ(sink.writes, (std::vector<std::string>{n(75) + "\r\n" + kDigits + "\r\n",
                                                   "next\r\n"}));
}

// Empty lines in one step are the same bytes as that many empty lines
// written one by one, however many (a form may be longer than any block).
TEST(Printer, EmptyLinesAreThatManyLineEnds) {
  // The first line end finishes the "ab" line, so a count of 1 leaves no blank line. With 0 the
  // "c" follows on the same line, at column 3; otherwise it stands alone and the column is 1.
  for (int count : {0, 1, 29, 80, 81, 250}) {
    CapturingSink sink;
    kit::PrinterChannel printer(sink);
    printer.write("ab");
    printer.empty_lines(count);
    printer.write("c");
    printer.end_form();
    std::string expected = "ab";
    for (int i = 0; i < count; ++i) expected += "\r\n";
    EXPECT_EQ(sink.bytes(), expected + "c") << count;
    EXPECT_EQ(printer.column(), count == 0 ? 3 : 1) << count;
  }
}

// No end_form is called here: close itself writes the pending text, and does so before it closes
// the sink.
TEST(Printer, CloseHandsOverAFormInProgress) {
  CapturingSink sink;
  kit::PrinterChannel printer(sink);
  printer.write("half", true);
  printer.close();
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"open", "write", "close"}));
  EXPECT_EQ(sink.bytes(), "half\r\n");
}

TEST(Printer, CancelDropsTheFormInProgressAndTakesBackWhatIsQueued) {
  CapturingSink sink;
  kit::PrinterChannel printer(sink);
  printer.write("sent", true);
  printer.end_form();
  printer.write("half");
  printer.cancel();
  EXPECT_EQ(sink.cancels, std::vector<std::size_t>{1});
  // "half" had moved the column to 4; dropping it must undo that too, or the next line would break
  // too early.
  EXPECT_EQ(printer.column(), 0);  // the column of what went to the sink
  printer.close();                 // nothing of the dropped form follows
  EXPECT_EQ(sink.bytes(), "sent\r\n");
  printer.cancel();  // closed: nothing to take back
  EXPECT_EQ(sink.cancels.size(), 1u);
}

// The number brings its own blanks: one in front where a minus sign would stand, and one behind.
// "Viite" is written without a blank, yet 10003 comes out apart from it.
TEST(Printer, NumberIsItsPrintFormLineEnded) {
  CapturingSink sink;
  kit::PrinterChannel printer(sink);
  printer.write("Viite");
  printer.write_number(10003.0f);
  printer.write_number(-1.5f);
  printer.end_form();
  EXPECT_EQ(sink.bytes(), "Viite 10003 \r\n-1.5 \r\n");
}

TEST(Printer, OpensOnFirstUseAndAgainAfterClose) {
  CapturingSink sink;
  kit::PrinterChannel printer(sink);
  printer.close();  // never opened: nothing to close
  EXPECT_TRUE(sink.calls.empty());
  printer.write("a");
  printer.end_form();
  // This form is never ended, so the second "write" in the expected calls comes from the close.
  printer.write("b");
  printer.close();
  EXPECT_FALSE(printer.is_open());
  printer.write("c");
  printer.end_form();
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"open", "write", "write", "close", "open",
                                                  "write"}));
  // Only "c" counts: the column started again from 0 with the new open.
  EXPECT_EQ(printer.column(), 1);
}

TEST(Printer, FailedOpenLeavesItClosedAndTheNextUseTriesAgain) {
  CapturingSink sink;
  // The sink's first call is the open, which the channel makes from within its first write; that
  // is why the failure surfaces there.
  sink.fail_call(1, 68);
  kit::PrinterChannel printer(sink);
  EXPECT_EQ(failure_of([&] { printer.write("a", true); }), 68);
  EXPECT_FALSE(printer.is_open());
  // The text of the failed write was not kept, so the sink gets a single "a" line.
  printer.write("a", true);
  printer.end_form();
  EXPECT_EQ(sink.bytes(), "a\r\n");
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"open", "open", "write"}));
}

TEST(Printer, FailedFormIsDroppedAndTheColumnIsWhereTheSinkStopped) {
  CapturingSink sink;
  // Counted over all sink calls: open, the first form's write, then the second form's write, which
  // fails.
  sink.fail_call(3, 27);
  kit::PrinterChannel printer(sink);
  printer.write(n(50));
  printer.end_form();
  printer.write(n(20, 'x'), true);
  EXPECT_EQ(failure_of([&] { printer.end_form(); }), 27);
  // The first form left the paper at column 50 without a line end. The 20 characters and line end
  // of the dropped form never got out, so the column goes back to 50, not to 0, and "y" continues
  // that line.
  EXPECT_EQ(printer.column(), 50);
  EXPECT_TRUE(printer.is_open());
  printer.write("y", true);
  printer.end_form();  // the failed form is not sent again
  EXPECT_EQ(sink.bytes(), n(50) + "y\r\n");
}

TEST(Printer, FailedCloseStillCloses) {
  CapturingSink sink;
  // The third call is the close, after the open and one write.
  sink.fail_call(3, 57);
  kit::PrinterChannel printer(sink);
  printer.write("abc");
  printer.end_form();
  EXPECT_EQ(failure_of([&] { printer.close(); }), 57);
  EXPECT_FALSE(printer.is_open());
  // "abc" had left the column at 3; it is reset although the close failed.
  EXPECT_EQ(printer.column(), 0);
  printer.write("d");
  printer.end_form();
  EXPECT_EQ(sink.calls.back(), "write");
  // An open just before the last write shows that the channel opened the sink afresh after the
  // failed close.
  EXPECT_EQ(sink.calls[sink.calls.size() - 2], "open");
}

}  // namespace
