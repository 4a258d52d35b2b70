// The form page output, byte for byte: normal forms and alignment pages,
// where the reference lands, the blanks, the printer's width-80 rule, and a
// printer that fails in the middle of a form.
#include "kirjuri/form_page.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/model/failure.h"
#include "support/capturing_sink.h"
#include "support/failure_of.h"

namespace {

using testing_support::CapturingSink;
using testing_support::failure_of;

const std::string kCrLf = "\r\n";
const std::string kSample = "123456789012345678";

// A count of zero gives an empty string. A negative count would turn into a huge size and throw,
// so the cases without blanks leave the call out.
std::string blanks(int n) { return std::string(n, ' '); }
std::string empty_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kCrLf;
  return s;
}
// Lines first..last of an alignment page: " i " CR LF each.
std::string numbered(int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) s += " " + std::to_string(i) + " " + kCrLf;
  return s;
}

// The form types, and a type of other lines for the printer's rules alone.
constexpr auto kNormal = kirjuri::FormMode::kNormal;
constexpr auto kAlignment = kirjuri::FormMode::kAlignment;
const kirjuri::FormType kTwelveInch = *kirjuri::form_type(1);
const kirjuri::FormType kFourInch = *kirjuri::form_type(3);
kirjuri::FormType of_lines(int lines) { return {0, "", lines, {}}; }

struct FormCase {
  const char* name;
  std::string reference, line, column;
  kirjuri::FormType form;
  kirjuri::FormMode mode;
  std::string bytes;
};

class FormPage : public testing::TestWithParam<FormCase> {};

TEST_P(FormPage, WritesExactlyTheseBytesInOneWrite) {
  const FormCase& c = GetParam();
  CapturingSink sink;
  kirjuri::FormChannel printer(sink);
  kirjuri::form_page(printer, c.reference, c.line, c.column, c.form, c.mode);
  EXPECT_EQ(sink.bytes(), c.bytes);
  EXPECT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(printer.column(), 0);
  // A page-taking printer learns the form type, the mode and the reference.
  ASSERT_EQ(sink.facts.size(), 1u);
  EXPECT_EQ(sink.facts[0].type.number, c.form.number);
  EXPECT_EQ(sink.facts[0].type.lines, c.form.lines);
  EXPECT_EQ(sink.facts[0].alignment, c.mode == kirjuri::FormMode::kAlignment);
  EXPECT_EQ(sink.facts[0].reference, c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormPage,
    testing::Values(
        FormCase{"NormalFormOf58Bytes", "10003", "3", "5", kFourInch, kNormal,
                 empty_lines(2) + blanks(5) + "10003" + kCrLf + empty_lines(21)},
        FormCase{"TypicalForm", "10003", "30", "40", kTwelveInch, kNormal,
                 empty_lines(29) + blanks(40) + "10003" + kCrLf + empty_lines(42)},
        FormCase{"AlignmentPage", kSample, "3", "0", kFourInch, kAlignment,
                 numbered(1, 2) + kSample + kCrLf + numbered(4, 24)},
        FormCase{"ReferenceOnTheFirstLine", "10003", "1", "0", kFourInch, kNormal,
                 "10003" + kCrLf + empty_lines(23)},
        FormCase{"ReferenceOnTheLastLine", "10003", "24", "", kFourInch, kNormal,
                 empty_lines(23) + "10003" + kCrLf},
        FormCase{"LineZeroHasNoReference", "10003", "0", "5", kFourInch, kNormal, empty_lines(24)},
        FormCase{"EmptyLineTextHasNoReference", "10003", "", "5", kFourInch, kNormal, empty_lines(24)},
        FormCase{"NegativeLineHasNoReference", "10003", "-5", "5", kFourInch, kNormal, empty_lines(24)},
        FormCase{"TextLineHasNoReference", "10003", "abc", "5", kFourInch, kNormal, empty_lines(24)},
        FormCase{"FractionalLineHasNoReference", "10003", "2.5", "5", kFourInch, kNormal, empty_lines(24)},
        FormCase{"LineBeyondThePageHasNoReference", "10003", "25", "5", kFourInch, kNormal, empty_lines(24)},
        FormCase{"AlignmentPageWithoutReference", kSample, "0", "0", kFourInch, kAlignment, numbered(1, 24)},
        FormCase{"EmptyColumnNoBlanks", "R", "1", "", kFourInch, kNormal, "R" + kCrLf + empty_lines(23)},
        FormCase{"NegativeColumnNoBlanks", "R", "1", "-3", kFourInch, kNormal, "R" + kCrLf + empty_lines(23)},
        FormCase{"ColumnBelowOneNoBlanks", "R", "1", "0.5", kFourInch, kNormal, "R" + kCrLf + empty_lines(23)},
        FormCase{"FractionalColumnIsFloored", "R", "1", "10.7", kFourInch, kNormal,
                 blanks(10) + "R" + kCrLf + empty_lines(23)},
        FormCase{"EmptyReferenceLineIsTheBlanksAlone", "", "2", "4", kFourInch, kNormal,
                 kCrLf + blanks(4) + kCrLf + empty_lines(22)},
        FormCase{"LinesWithBlanksInTheirText", "10003", " 3 ", "5", kFourInch, kNormal,
                 empty_lines(2) + blanks(5) + "10003" + kCrLf + empty_lines(21)},
        // The printer's width: 61 blanks and the sample fit on one line.
        FormCase{"Column61Fits", kSample, "2", "61", kFourInch, kAlignment,
                 numbered(1, 1) + blanks(61) + kSample + kCrLf + numbered(3, 24)},
        // 80 characters exactly: the printer ends the line, then the line end.
        FormCase{"Column62FillsTheLine", kSample, "2", "62", kFourInch, kAlignment,
                 numbered(1, 1) + blanks(62) + kSample + kCrLf + kCrLf + numbered(3, 24)},
        // The sample does not fit behind 70 blanks: it starts a new line.
        FormCase{"Column70MovesTheReference", kSample, "2", "70", kFourInch, kAlignment,
                 numbered(1, 1) + blanks(70) + kCrLf + kSample + kCrLf + numbered(3, 24)},
        // A 20-character reference: 60 blanks fill the line, behind 61 it
        // does not fit.
        FormCase{"TwentyCharactersFillTheLineFromColumn60", std::string(20, '8'), "1", "60", of_lines(2), kNormal,
                 blanks(60) + std::string(20, '8') + kCrLf + kCrLf + kCrLf},
        FormCase{"TwentyCharactersMoveFromColumn61", std::string(20, '8'), "1", "61", of_lines(2), kNormal,
                 blanks(61) + kCrLf + std::string(20, '8') + kCrLf + kCrLf},
        FormCase{"LongReferenceFromColumnZeroWraps", std::string(85, '7'), "1", "0", of_lines(2), kNormal,
                 std::string(80, '7') + kCrLf + "77777" + kCrLf + kCrLf}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormPageFailure, PrinterFailureStopsTheFormAndTheNextFormStartsClean) {
  CapturingSink sink;
  kirjuri::FormChannel printer(sink);
  kirjuri::form_page(printer, "10003", "1", "0", of_lines(3), kNormal);
  sink.fail_call(3, kit::kOutOfPaper);  // open, the first form, then this one
  EXPECT_EQ(failure_of([&] { kirjuri::form_page(printer, "10016", "1", "0", of_lines(3), kNormal); }),
            kit::kOutOfPaper);
  EXPECT_EQ(sink.bytes(), "10003\r\n\r\n\r\n");
  kirjuri::form_page(printer, "10029", "1", "0", of_lines(3), kNormal);
  EXPECT_EQ(sink.bytes(), "10003\r\n\r\n\r\n10029\r\n\r\n\r\n");
}

TEST(FormPageFailure, LineTextBeyondTheNumberRangeIsOverflowBeforeAnyByte) {
  CapturingSink sink;
  kirjuri::FormChannel printer(sink);
  EXPECT_EQ(failure_of(
                [&] { kirjuri::form_page(printer, "1", "1E999", "0", kFourInch, kNormal); }),
            kit::kOverflow);
  EXPECT_EQ(sink.bytes(), "");
}

}  // namespace
