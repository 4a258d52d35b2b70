// The events of the printer's jobs, the second way the print server tells
// the run's jobs' ends (the first is their states): a subscription
// (Create-Printer-Subscriptions of job-completed and job-state-changed,
// pulled with ippget), made at the open where the printer offers it,
// renewed while the run goes on, read with Get-Notifications after the
// jobs' states, and cancelled when the sink closes. What the events tell
// goes to the job ledger, and so does whether events come at all: a
// server that will not subscribe us, or forgets the subscription (it
// restarted, its lease ended), gives none, and a job it no longer knows is
// then decided at once.
#pragma once

#include <chrono>

#include "kirjuri/print_module/job_ledger.h"
#include "kirjuri/print_module/server_link.h"

namespace kirjuri {

class JobEvents {
 public:
  // IPP operations libcups names differently across versions.
  static constexpr int kCreatePrinterSubscriptions = 0x0016;
  static constexpr int kGetNotifications = 0x001C;

  JobEvents(ServerLink& link, JobLedger& ledger) : link_(link), ledger_(ledger) {}

  // A subscription is there: the events are read after the states.
  bool on() const { return subscription_ != 0; }
  // At the open: subscribed, where the printer offers it (`offered`) and
  // no subscription is there yet.
  void subscribe(bool offered, RunAsks& run);
  // During the run, after the jobs' states: renewed once its time has
  // come, then read.
  void read(RunAsks& run);
  // While a stopped run is settled: read within `patience`, no failure
  // thrown; false when the server did not answer.
  bool read_within(std::chrono::milliseconds patience);
  // When the sink closes: cancelled, within a second, as far as the server
  // can be reached (its lease ends it otherwise). Throws nothing.
  void cancel() noexcept;

 private:
  using Clock = std::chrono::steady_clock;
  ipp_t* events_request() const;
  // The events in `answer` (null: the subscription is gone), asked for at
  // `asked`, to the ledger.
  void told(ipp_t* answer, Clock::time_point asked);
  void renew(RunAsks& run);

  ServerLink& link_;
  JobLedger& ledger_;
  int subscription_ = 0;  // notify-subscription-id, 0: none
  int next_event_ = 1;    // notify-sequence-number of the next event
  Clock::time_point subscribed_at_;
};

}  // namespace kirjuri
