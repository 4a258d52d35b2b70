// What every printer destination behind kirjuri's printer channel shares:
// a FormSink with a label for its cause lines, its limits, the program's
// break flag and the one list of failure causes.
//
// A write that waits looks at the break flag between its slices and, when
// it is raised, gives up the write and throws BreakOutcome (never a
// Failure): the program's ending runs higher up, in the dialogue loop. It
// looks at the user's stop (Esc in a continuous run) the same way, and
// gives up with the user stop, Failure 99, which the run's recovery takes
// like any printer failure; no cause line is added for it.
// Every failure adds "<label>: <cause>" to the causes before it is thrown.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kirjuri/printer/destination.h"
#include "kirjuri/printer/form_channel.h"
#include "kit/system/fd_output.h"
#include "kit/system/file_identity.h"

namespace kit {
class BreakLook;
class FailureCauses;
class ListFile;
class StopLook;
}  // namespace kit

namespace kirjuri {

using kit::FailureCauses;
using kit::ListFile;
using kit::WaitEnd;
using kit::Waiter;
using kit::WriteLimits;
using kit::WriteResult;
using kit::StopLook;

struct PrinterLimits {
  // A write that takes nothing for this long is the device timeout (24).
  std::chrono::milliseconds stall{20000};
  // How long a command may take to end after its form has gone in.
  std::chrono::milliseconds job{20000};
};

class LibrarySinks;

// What a sink stops on and reports to, what draws its pages and what makes
// the sinks that need the print server's libraries; any may be absent (a
// benchmark, a test of one sink): without a break flag a write waits up to
// the stall limit, without causes a failure is only thrown, without a page
// maker a destination that takes pages fails at its first use, without a
// stop look no user's stop ends a wait, and without library sinks a print
// server's destination and a PDF file fail at their first use.
struct SinkContext {
  const kit::BreakLook* brk = nullptr;
  FailureCauses* causes = nullptr;
  PageMaker* pages = nullptr;
  StopLook* stop = nullptr;
  LibrarySinks* libraries = nullptr;
};

class PrinterSink : public FormSink {
 public:
  // The destination names itself in the cause lines (Destination::label).
  PrinterSink(const Destination& destination, const SinkContext& context, const PrinterLimits& limits);

  // The list file being printed, which the sink must never be: a printer
  // that is the list file feeds itself. A destination that is the same file
  // (device and inode) fails to open (70). Kept by reference.
  virtual void keep_off(const ListFile& list_file);
  // The same, by the identity of the file being read (none: no list file),
  // kept by reference.
  void keep_off_identity(const std::optional<kit::FileIdentity>& list_identity) { list_identity_ = &list_identity; }

 protected:
  // Records "<label>: <cause>" and throws Failure{number}. The sink has
  // failed: its next close says nothing more (closed()).
  [[noreturn]] void fail(int number, std::string_view cause);
  // Records "<label>: <cause>" with its number, and goes on: what the
  // sink learnt after its failure, for the end of the program.
  void tell(int number, std::string_view cause);
  // The sink is open: a failure from here on is news.
  void opened() { failed_ = false; }
  // The sink is closed. A failure its close found (`number` 0: none) is
  // told as fail() tells it, unless the sink failed, or was broken, since
  // it was opened: a failure is told once, and a broken sink closes
  // quietly (the recovery screen closes all files in its handling state,
  // where one more failure would end the program).
  void closed(int number = 0, std::string_view cause = {});
  // The limits of one write: the break flag and the stall limit.
  WriteLimits write_limits() const;
  // A wait of the sink: the break flag and the user's stop end it, and the
  // deadline, where there is one.
  Waiter waiter(std::optional<Waiter::Clock::time_point> deadline = std::nullopt) const {
    return Waiter(context_.brk, context_.stop, deadline);
  }
  // A write or a wait that ended on a break throws BreakOutcome, one that
  // ended on the user's stop the user stop, failure 99 (kit::throw_if_stopped),
  // and the sink then closes quietly, as after a failure. Any other end
  // comes back.
  void end_wait(WaitEnd end);
  // "no progress for 20 s", the words of the stall limit.
  std::string stall_words() const;
  // The break flag is raised.
  bool break_raised() const;
  const kit::BreakLook* break_look() const { return context_.brk; }
  kit::StopLook* stop_look() const { return context_.stop; }
  // The open descriptor `fd` is the list file being printed.
  bool is_list_file(int fd) const;

  // The destination is known better now (the device found, the queue of
  // the CUPS default): the cause lines name it so from here on.
  void set_label(const Destination& destination) { label_ = destination.label(); }
  const PrinterLimits& limits() const { return limits_; }
  PageMaker* page_maker() const { return context_.pages; }

 private:
  std::string label_;
  SinkContext context_;
  PrinterLimits limits_;
  const std::optional<kit::FileIdentity>* list_identity_ = nullptr;
  bool failed_ = false;  // since the last open: the close says nothing more
};

}  // namespace kirjuri
