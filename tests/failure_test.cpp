// Failure messages and the one armed handler with its handling state.
#include "kit/model/failure.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kit/channels/console.h"
#include "kit/model/program_end.h"
#include "kit/screens/report.h"
#include "support/scripted.h"

namespace {

TEST(FailureMessage, EveryNumberHasItsText) {
  const struct {
    int number;
    const char* text;
  } cases[] = {
      {5, "Illegal function call"}, {6, "Overflow"}, {24, "Device timeout"},
      {25, "Device fault"}, {27, "Out of paper"}, {53, "File not found"},
      {55, "File already open"}, {57, "Device I/O error"}, {61, "Disk full"},
      {62, "Input past end of file"}, {64, "Bad file name"}, {67, "Too many files"},
      {68, "Device unavailable"}, {70, "Permission denied"}, {71, "Disk not ready"},
      {72, "Disk-media error"}, {75, "Path/File access error"}, {76, "Path not found"},
      {99, "Unprintable error"}, {0, "Unprintable error"}, {52, "Unprintable error"},
      {-1, "Unprintable error"}, {1000, "Unprintable error"},
  };
  // Numbers without a text of their own, such as 0, 52, -1 and 1000, must all give the fallback
  // text that 99 gives. EXPECT_STREQ compares the characters, not the pointers, and the streamed
  // number tells which case failed.
  for (const auto& c : cases) EXPECT_STREQ(kit::failure_message(c.number), c.text) << c.number;
}

// The report on a console, with one key for its wait.
struct ReportFixture : testing::Test {
  testing_support::ScriptedKeys keys;
  testing_support::RecordingPresenter presenter;
  kit::BreakFlag brk;
  // Members are initialised in declaration order, so the keys, presenter and flag must stay
  // declared above the console that is built from them.
  kit::Console console{keys, presenter, brk};

  // Drops the padding blanks of a screen row. On a blank row find_last_not_of gives npos, and npos
  // + 1 wraps to 0, so the result is the empty string.
  std::string row(int r) {
    std::string text = console.screen().row_text(r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(ReportFixture, ReportWritesTheMessageWaitsForAKeyAndEndsTheProgram) {
  // The key has to be queued before the report runs, because the report waits for one before it
  // throws ProgramEnd.
  keys.key("x");
  // Leaves the cursor in the middle of row 1, so the checks below show that the report starts on a
  // fresh row instead of continuing this text.
  console.write("Tiedosto");
  EXPECT_THROW(kit::report_failure(console, kit::Failure{6}, "LASKURI", "0000:0004"),
               kit::ProgramEnd);
  EXPECT_EQ(row(1), "Tiedosto");
  EXPECT_EQ(row(2), "Overflow in line 0 of module LASKURI at address 0000:0004");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "Hit any key to return to system");
  // The wait took the one queued key.
  EXPECT_TRUE(keys.empty());
  EXPECT_GE(presenter.presents, 1);
}

TEST_F(ReportFixture, UnknownNumberIsReportedAsUnprintable) {
  keys.key("\r");
  EXPECT_THROW(kit::report_failure(console, kit::Failure{99}, "KIRJURI", "0001:0A2C"),
               kit::ProgramEnd);
  EXPECT_EQ(row(2), "Unprintable error in line 0 of module KIRJURI at address 0001:0A2C");
}

enum class Point { kStart, kNameHandler, kRecovery, kMenu };

// trap() gives no point to go to, yet still records the failure, so current() can supply its
// number afterwards.
TEST(FailureHandling, WithNoHandlerAFailureEndsTheProgram) {
  kit::FailureHandling<Point> failures;
  EXPECT_EQ(failures.trap(kit::Failure{53}), std::nullopt);
  EXPECT_EQ(failures.current().number, 53);
}

TEST(FailureHandling, ArmedHandlerIsEnteredAndContinuingEndsTheHandling) {
  kit::FailureHandling<Point> failures;
  failures.arm(Point::kNameHandler);
  EXPECT_EQ(failures.trap(kit::Failure{53}), Point::kNameHandler);
  EXPECT_TRUE(failures.handling());
  EXPECT_EQ(failures.current().number, 53);

  EXPECT_EQ(failures.continue_at(Point::kMenu), Point::kMenu);
  EXPECT_FALSE(failures.handling());
  // Still armed: the next failure goes to the handler again.
  EXPECT_EQ(failures.trap(kit::Failure{64}), Point::kNameHandler);
  EXPECT_EQ(failures.current().number, 64);
}

// The handler stays armed during handling but is not entered a second time: 24 finds it busy with
// 27, gets no point, and replaces 27 as the current failure.
TEST(FailureHandling, FailureWhileHandlingEndsTheProgramWithTheNewFailure) {
  kit::FailureHandling<Point> failures;
  failures.arm(Point::kRecovery);
  ASSERT_EQ(failures.trap(kit::Failure{27}), Point::kRecovery);
  EXPECT_EQ(failures.trap(kit::Failure{24}), std::nullopt);
  EXPECT_EQ(failures.current().number, 24);
}

// There is one slot and no stack of handlers, so the later arm() wins.
TEST(FailureHandling, ArmingReplacesTheHandler) {
  kit::FailureHandling<Point> failures;
  failures.arm(Point::kNameHandler);
  failures.arm(Point::kRecovery);
  EXPECT_EQ(failures.trap(kit::Failure{99}), Point::kRecovery);
}

TEST(FailureHandling, DisarmOutsideHandlingLeavesNoHandler) {
  kit::FailureHandling<Point> failures;
  failures.arm(Point::kNameHandler);
  EXPECT_EQ(failures.disarm(), std::nullopt);
  EXPECT_FALSE(failures.armed());
  EXPECT_EQ(failures.trap(kit::Failure{53}), std::nullopt);
}

// Outside handling disarm() returns nothing; here it hands back the failure still being handled,
// so that the caller can end the program with it.
TEST(FailureHandling, DisarmWhileHandlingGivesTheFailureAtHand) {
  kit::FailureHandling<Point> failures;
  failures.arm(Point::kNameHandler);
  ASSERT_EQ(failures.trap(kit::Failure{76}), Point::kNameHandler);
  std::optional<kit::Failure> at_hand = failures.disarm();
  ASSERT_TRUE(at_hand.has_value());
  EXPECT_EQ(at_hand->number, 76);
}

}  // namespace
