// The print server's jobs of one run as a pure ledger: fed the jobs
// submitted, the states and events the server told, the jobs it no longer
// knows, the printer's state, the server lost and back, and the time (a
// clock value passed in); it answers for each job printed, still printing,
// stalled or failed with its cause, and for the run the first failure.
//
// A form counts as printed only when the server says its job completed: a
// job state read, or an event (job-completed, job-state-changed) read from
// the run's subscription. A job the server no longer knows and whose end
// no event told is a failure, never a printed form: on a server that keeps
// no job history a cleared queue leaves nothing else behind. Where events
// come, such a job fails only once the events were read after it went, so
// an event on its way is not missed; where the server gives none, it fails
// at once.
//
// The printer stalls the run when its state says our jobs make no progress
// (printer_state_verdict: a reason of 24, idle with ours waiting, ours
// printing): once that has lasted the stall limit, the run fails with the
// device timeout. A job of ours that ends or starts printing is progress.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/model/printer_failures.h"

namespace kirjuri {

using LedgerTime = std::chrono::steady_clock::time_point;

// What the server told of a job.
struct JobReport {
  int state = 0;                     // job-state
  std::vector<std::string> reasons;  // job-state-reasons
  std::string message;               // job-state-message, or the event's notify-text
};

struct LedgerFailure {
  int number = 0;
  std::string cause;
  bool operator==(const LedgerFailure&) const = default;
};

enum class JobFate { kPrinted, kPrinting, kStalled, kFailed, kUnknown };

class JobLedger {
 public:
  // `stall`: the limit on no progress; `events`: the server tells the jobs'
  // ends by events (a subscription).
  JobLedger(std::chrono::milliseconds stall, bool events);

  void submitted(int id, LedgerTime now);
  // Get-Job-Attributes answered for the job.
  void state_seen(int id, const JobReport& report, LedgerTime now);
  // An event of the subscription told the job's state.
  void event_seen(int id, const JobReport& report, LedgerTime now);
  // The server answered that it does not know the job.
  void purged(int id, LedgerTime now);
  // The subscription's events were all read at `now`.
  void events_read(LedgerTime now);
  // The subscription is gone (its lease ended, the server forgot it): from
  // now on a job purged is decided at once, and so is one purged already.
  void no_more_events();
  // The printer's state (printer-state, printer-state-reasons) and its
  // message, looked at after our jobs' states.
  void printer_seen(int state, const std::vector<std::string>& reasons, const std::string& message,
                    LedgerTime now);
  // The server could not be reached (`why`: what the connection said), and
  // answers again. While it is lost the run has failed (68); its jobs stay
  // to be taken back.
  void server_lost(const std::string& why, LedgerTime now);
  void server_back(LedgerTime now);

  // The job's fate; kUnknown for one never submitted.
  JobFate fate(int id, LedgerTime now) const;
  // The run's failure: the first job that failed (oldest first), the server
  // lost, the printer's failure, or the stall beyond the limit.
  std::optional<LedgerFailure> failure(LedgerTime now) const;
  // The jobs still unfinished (printing or stalled), oldest first.
  std::vector<int> unfinished(LedgerTime now) const;
  // Drops the jobs whose fate is decided and printed; the rest stay.
  void drop_printed(LedgerTime now);

  // The jobs that may still print and were not taken back: what a stop
  // cancels. taken_back() removes one for good.
  std::vector<int> to_take_back() const;
  void taken_back(int id);
  // The run is over (the last forms print on): forgets every job.
  void clear();

 private:
  struct Job {
    int id = 0;
    JobReport last;            // the last state told
    bool ended = false;        // a terminal state was told
    bool purged = false;       // the server no longer knows it
    std::optional<LedgerTime> purged_at;
    bool purge_decided = false;  // events were read after it was purged
  };

  const Job* find(int id) const;
  Job* find(int id);
  void told(int id, const JobReport& report, LedgerTime now);
  std::optional<LedgerFailure> job_failure(const Job& job) const;
  bool stall_exceeded(LedgerTime now) const;
  void progress(LedgerTime now);

  std::chrono::milliseconds stall_;
  bool events_;
  std::vector<Job> jobs_;  // oldest first
  kit::PrinterVerdict printer_;
  std::string printer_message_;
  std::optional<LedgerTime> stalled_since_;
  int printing_ = 0;  // our job that printed at the last look, 0: none
  std::optional<std::string> lost_;
};

// The words of a job's end that is no print: who ended it ("job 7 was
// cancelled on the server by a user", "job 7 was aborted by the printer:
// ..."); empty for a completed or unfinished job.
std::string job_end_words(int id, const JobReport& report);

}  // namespace kirjuri
