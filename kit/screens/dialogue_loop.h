// The loop both programs run: a program is a set of dialogue points, each a
// step that returns the next point. A Failure thrown by a step goes to the
// armed handler's point, or ends the program with the failure report when no
// handler is armed or one is already handling. A break is not a failure:
// whatever below the loop saw it threw BreakOutcome, and the loop turns that
// into the ending after a break (the console's break_ending) and the end of
// the program. The end of the program (ProgramEnd) passes through.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "kit/channels/console.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/program_end.h"
#include "kit/screens/report.h"

namespace kit {

// The location code of the failure report: a segment of the program's own
// and the dialogue point, "SSSS:PPPP" in hexadecimal (the point times 16).
inline std::string location_code(unsigned segment, int point) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment & 0xFFFFu,
                static_cast<unsigned>(point) * 16u & 0xFFFFu);
  return text;
}

template <class Point>
class DialogueLoop {
 public:
  // `program` is the program name in capitals, as the report shows it;
  // `segment` the first half of its location codes.
  DialogueLoop(Console& console, std::string_view program, unsigned segment)
      : console_(console), program_(program), segment_(segment) {}

  FailureHandling<Point>& failures() { return failures_; }
  const FailureHandling<Point>& failures() const { return failures_; }

  // Runs the points from `first` on; `step(point)` runs one point and gives
  // the next. Never returns: the program ends by throwing ProgramEnd.
  template <class Step>
  [[noreturn]] void run(Point first, Step&& step) {
    Point point = first;
    try {
      for (;;) {
        try {
          point = step(point);
        } catch (const Failure& failure) {
          const auto handler = failures_.trap(failure);
          if (!handler) report(failure, point);
          point = *handler;
        }
      }
    } catch (const BreakOutcome&) {
      // From a step, or from the report's own writes.
      console_.break_ending();
      throw ProgramEnd{};
    }
  }

  // Disarms failure handling at point `at`. Disarming while a handler is
  // still handling ends the program with the report of its failure.
  void disarm(Point at) {
    if (const auto pending = failures_.disarm()) report(*pending, at);
  }

 private:
  [[noreturn]] void report(const Failure& failure, Point at) {
    report_failure(console_, failure, program_,
                   location_code(segment_, static_cast<int>(at)));
  }

  Console& console_;
  std::string program_;
  unsigned segment_;
  FailureHandling<Point> failures_;
};

}  // namespace kit
