// The dialogue loop: a failure goes to the armed handler's point; with no
// handler, or while one is handling, it ends the program with the report and
// the point's location code.
#include "kit/screens/dialogue_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/program_end.h"
#include "support/scripted.h"

namespace {

enum class Point { kStart, kWork, kHandler, kAfter, kEnd };

// A program of a few points whose steps the test writes.
struct Program {
  testing_support::ScriptedConsole con;
  kit::DialogueLoop<Point> loop{con.console, "TESTI", 0x0C0D};
  std::map<Point, std::function<Point()>> steps;
  std::vector<Point> visited;

  void run() {
    con.keys.type("x");  // for the report's key wait
    EXPECT_THROW(loop.run(Point::kStart,
                          [this](Point p) {
                            visited.push_back(p);
                            return steps.at(p)();
                          }),
                 kit::ProgramEnd);
  }
  std::string row(int r) const {
    std::string text = con.console.screen().row_text(r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST(DialogueLoop, FailureGoesToTheArmedHandlerAndContinuingEndsTheHandling) {
  Program p;
  p.steps[Point::kStart] = [&] {
    p.loop.failures().arm(Point::kHandler);
    return Point::kWork;
  };
  p.steps[Point::kWork] = []() -> Point { throw kit::Failure{kit::kOutOfPaper}; };
  p.steps[Point::kHandler] = [&] {
    EXPECT_EQ(p.loop.failures().current().number, kit::kOutOfPaper);
    return p.loop.failures().continue_at(Point::kAfter);
  };
  p.steps[Point::kAfter] = [&]() -> Point {
    EXPECT_FALSE(p.loop.failures().handling());
    throw kit::ProgramEnd{};
  };
  p.run();
  EXPECT_EQ(p.visited, (std::vector<Point>{Point::kStart, Point::kWork, Point::kHandler,
                                           Point::kAfter}));
  EXPECT_EQ(p.row(2), "");  // no report
}

struct ReportCase {
  const char* name;
  bool arm;               // a handler is armed before the failure
  bool fail_in_handler;   // the handler fails again
  std::string report;     // row 2 after the ending
};

class DialogueLoopReports : public testing::TestWithParam<ReportCase> {};

TEST_P(DialogueLoopReports, UncaughtFailureEndsWithTheReportAtItsPoint) {
  const ReportCase& c = GetParam();
  Program p;
  p.steps[Point::kStart] = [&] {
    if (c.arm) p.loop.failures().arm(Point::kHandler);
    return Point::kWork;
  };
  p.steps[Point::kWork] = []() -> Point { throw kit::Failure{kit::kDeviceTimeout}; };
  p.steps[Point::kHandler] = [&]() -> Point {
    if (c.fail_in_handler) throw kit::Failure{kit::kFileNotFound};
    p.loop.disarm(Point::kHandler);  // disarming while handling ends the program too
    return Point::kAfter;
  };
  p.run();
  EXPECT_EQ(p.row(2), c.report);
  EXPECT_EQ(p.row(4), "Hit any key to return to system");
  EXPECT_TRUE(p.con.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogueLoopReports,
    testing::Values(
        ReportCase{"NoHandler", false, false,
                   "Device timeout in line 0 of module TESTI at address 0C0D:0010"},
        ReportCase{"FailureWhileHandling", true, true,
                   "File not found in line 0 of module TESTI at address 0C0D:0020"},
        ReportCase{"DisarmWhileHandling", true, false,
                   "Device timeout in line 0 of module TESTI at address 0C0D:0020"}),
    [](const auto& info) { return std::string(info.param.name); });

// A break is no failure: whatever saw it threw the break outcome, and the
// loop ends the program with the ending after a break, even with a handler
// armed, and even when the break comes while a failure is being reported.
struct BreakCase {
  const char* name;
  kit::BreakKind kind;
  bool then_fail;  // the step raises the flag and throws a failure with no handler
  std::vector<std::string> rows;  // rows 1-3 afterwards
  bool key_taken;  // the closing steps waited for the key
};

class DialogueLoopBreaks : public testing::TestWithParam<BreakCase> {};

TEST_P(DialogueLoopBreaks, EndTheProgramWithTheEndingOfTheirKind) {
  const BreakCase& c = GetParam();
  Program p;
  p.steps[Point::kStart] = [&] {
    if (!c.then_fail) p.loop.failures().arm(Point::kHandler);
    p.con.console.write("Paina Enter");
    return Point::kWork;
  };
  p.steps[Point::kWork] = [&]() -> Point {
    p.con.brk.raise(c.kind);
    if (c.then_fail) throw kit::Failure{kit::kDeviceTimeout};
    throw kit::BreakOutcome{};
  };
  p.steps[Point::kHandler] = []() -> Point { throw kit::ProgramEnd{}; };
  p.run();
  EXPECT_EQ(p.visited, (std::vector<Point>{Point::kStart, Point::kWork}));
  EXPECT_EQ((std::vector<std::string>{p.row(1), p.row(2), p.row(3)}), c.rows);
  EXPECT_EQ(p.con.keys.empty(), c.key_taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogueLoopBreaks,
    testing::Values(
        BreakCase{"Keyboard", kit::BreakKind::kKeyboard, false,
                  {"Paina Enter*Break*", "Hit any key to return to system", ""}, true},
        BreakCase{"Signal", kit::BreakKind::kSignal, false, {"Paina Enter", "", ""}, false},
        BreakCase{"Hangup", kit::BreakKind::kHangup, false, {"Paina Enter", "", ""}, false},
        BreakCase{"KeyboardDuringTheReport", kit::BreakKind::kKeyboard, true,
                  {"Paina Enter*Break*", "Hit any key to return to system", ""}, true},
        BreakCase{"SignalDuringTheReport", kit::BreakKind::kSignal, true,
                  {"Paina Enter", "", ""}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
