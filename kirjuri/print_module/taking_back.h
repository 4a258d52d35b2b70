// Taking back the jobs of a print server's run that stopped (a failure, a
// stop from outside), and settling it: every job not yet printing is
// cancelled, the newest first, and cancelled again at every try until its
// end is told; the one printing is left to finish (cut off inside, its form
// is garbled, and what the printer holds of it prints all the same) unless
// the clerk has named the form to go on from; a job whose answer never
// came is looked for by its name among the server's unfinished jobs of
// ours; and each is watched until the server tells its end or no longer
// knows it. Every try is bounded by its budget, throws nothing, and leaves
// what it could not do for the next.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "kirjuri/print_module/job_events.h"
#include "kirjuri/print_module/job_ledger.h"
#include "kirjuri/print_module/server_link.h"

namespace kit {
class BreakLook;
}  // namespace kit

namespace kirjuri {

// A job on its way: the server may have it, its answer has not come yet.
struct OnItsWay {
  std::string name;
  JobForm form;
  bool held = false;
};

class TakingBack {
 public:
  using Clock = std::chrono::steady_clock;

  // The time that ending the run's jobs may take at the stop, connecting
  // included, before the recovery screen is drawn: a server that does not
  // answer must not hold it up. The rest is tried again while the screen
  // waits. The last try, when the program ends, has as long.
  static constexpr std::chrono::milliseconds kFirstTry{1000};
  static constexpr std::chrono::milliseconds kLastTry{1000};
  // Between two tries at a server that could not be reached.
  static constexpr std::chrono::milliseconds kRetry{250};

  // `brk` (may be null) ends a try.
  TakingBack(ServerLink& link, JobLedger& ledger, JobEvents& events, const kit::BreakLook* brk)
      : link_(link), ledger_(ledger), events_(events), brk_(brk) {}

  // The run stops: its jobs are to be ended; `take_printing`, the one that
  // prints too. The job `on_its_way` (then none) is one of them.
  void stop(bool take_printing, std::optional<OnItsWay>& on_its_way) noexcept;
  // Tries to end the stopped run's jobs and learn their ends until they are
  // all ended, `budget` has passed or a break came. A break or the user's
  // stop during a request ends the try, the connection closed.
  void settle_for(std::chrono::milliseconds budget) noexcept;

 private:
  // One round of it: what is unanswered looked for, what is to end
  // cancelled, what is unended looked at; false when the server could not
  // be reached or asked.
  bool round(Clock::time_point until);
  bool look_for_unanswered(Clock::time_point until);
  bool break_raised() const;

  ServerLink& link_;
  JobLedger& ledger_;
  JobEvents& events_;
  const kit::BreakLook* brk_;
};

}  // namespace kirjuri
