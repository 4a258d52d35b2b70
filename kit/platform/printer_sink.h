// What every printer destination behind kirjuri's printer channel shares:
// a ByteSink with a label for its cause lines, its limits, the program's
// break flag and the one list of failure causes.
//
// A write that waits looks at the break flag between its slices and, when
// it is raised, gives up the write and throws BreakOutcome (never a
// Failure): the program's ending runs higher up, in the dialogue loop.
// Every failure adds "<label>: <cause>" to the causes before it is thrown.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kit/channels/printer_channel.h"
#include "kit/system/fd_output.h"

namespace kit {

class BreakFlag;
class FailureCauses;

struct PrinterLimits {
  // A write that takes nothing for this long is the device timeout (24).
  std::chrono::milliseconds stall{20000};
  // How long a command may take to end after its form has gone in.
  std::chrono::milliseconds job{20000};
};

// What a sink stops on and reports to; either may be absent (a benchmark,
// a test of one sink): without a break flag a write waits up to the stall
// limit, without causes a failure is only thrown.
struct SinkContext {
  const BreakFlag* brk = nullptr;
  FailureCauses* causes = nullptr;
};

class PrinterSink : public ByteSink {
 public:
  // `label` names the destination in the cause lines ("printer /dev/lp0").
  PrinterSink(std::string label, const SinkContext& context, const PrinterLimits& limits);

 protected:
  // Records "<label>: <cause>" and throws Failure{number}.
  [[noreturn]] void fail(int number, std::string_view cause);
  // The limits of one write: the break flag and the stall limit.
  WriteLimits write_limits() const;
  // A write or a wait stopped on a break: throws BreakOutcome.
  [[noreturn]] static void broken_by_break();
  // "no progress for 20 s", the words of the stall limit.
  std::string stall_words() const;
  // The break flag is raised.
  bool break_raised() const;

  void set_label(std::string label) { label_ = std::move(label); }
  const PrinterLimits& limits() const { return limits_; }

 private:
  std::string label_;
  SinkContext context_;
  PrinterLimits limits_;
};

}  // namespace kit
