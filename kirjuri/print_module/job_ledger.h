// The print server's jobs of one run as a pure ledger: fed the jobs
// submitted (held or not), released, the states and events the server
// told, the jobs it no longer knows, the printer's state, the server lost
// and back, and the time (a clock value passed in); it answers for each job
// printed, still printing, stalled or failed with its cause, for the run
// the first failure, and once the run has stopped, what is left to end and
// what the printer side knows of each form.
//
// A form counts as printed only when the server says its job completed: a
// job state read, or an event (job-completed, job-state-changed) read from
// the run's subscription. A job the server no longer knows and whose end
// no event told is a failure, never a printed form: on a server that keeps
// no job history a cleared queue leaves nothing else behind. Where events
// come, such a job fails only once the events were read after it went, so
// an event on its way is not missed; where the server gives none, it fails
// at once. A job that completed with errors (the printer could not take
// its document) is no printed form either.
//
// On a CUPS queue the run's jobs are sent held and released one at a time,
// each once the one before it has completed: a job still held cannot print
// by itself after kirjuri lost the server. A job the server started again
// (it went back from printing to waiting, or its start time changed: a
// scheduler that restarted runs again the job it was printing) fails the
// run, and its form may be on paper twice.
//
// The printer stalls the run when its state says our jobs make no progress
// (printer_state_verdict: a reason of 24, idle with ours waiting, ours
// printing): once that has lasted the stall limit, the run fails with the
// device timeout. A job of ours that ends or starts printing is progress.
//
// Once the run stops (a failure, or a stop from outside) every job of it
// that is not over is to be ended: cancelled, but for the one that prints,
// which may finish until the run goes on. The run is settled when the
// server has told the end of each, or no longer knows it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kirjuri/print_module/job_words.h"
#include "kit/model/printer_failures.h"
#include "kit/model/printer_side.h"

namespace kirjuri {

using LedgerTime = std::chrono::steady_clock::time_point;

struct LedgerFailure {
  int number = 0;
  std::string cause;
  kit::StopCause kind = kit::StopCause::kUnknown;
  bool operator==(const LedgerFailure&) const = default;
};

enum class JobFate { kPrinted, kPrinting, kStalled, kFailed, kUnknown };

class JobLedger {
 public:
  // `stall`: the limit on no progress; `events`: the server tells the jobs'
  // ends by events (a subscription).
  JobLedger(std::chrono::milliseconds stall, bool events);

  // A job the server took, held (it waits for released()) or not.
  void submitted(int id, const JobForm& form, bool held, LedgerTime now);
  // A job sent under `name` whose answer never came: the server may have
  // taken it all the same. found() gives it the server's id, not_found()
  // says the server's unfinished jobs do not hold it.
  void sent_unanswered(const std::string& name, const JobForm& form, bool held, LedgerTime now);
  void found(const std::string& name, int id, LedgerTime now);
  void not_found(const std::string& name, LedgerTime now);
  // The names of the jobs sent without an answer, not yet looked for.
  std::vector<std::string> unanswered() const;

  // The held job to release now: the oldest, while no released job of the
  // run is unfinished and the run goes on.
  std::optional<int> to_release() const;
  void released(int id, LedgerTime now);
  // A released job of the run is unfinished: a job sent now must be held.
  bool one_released() const;
  // A job of the run is held, waiting for its release.
  bool one_held() const;

  // Get-Job-Attributes answered for the job.
  void state_seen(int id, const JobReport& report, LedgerTime now);
  // An event of the subscription told the job's state.
  void event_seen(int id, const JobReport& report, LedgerTime now);
  // The server answered that it does not know the job.
  void purged(int id, LedgerTime now);
  // The server knows the job only as a number: it lost it as it restarted.
  void lost(int id, LedgerTime now);
  // The subscription's events were all read at `now`.
  void events_read(LedgerTime now);
  // The subscription is gone (its lease ended, the server forgot it): from
  // now on a job purged is decided at once, and so is one purged already.
  void no_more_events();
  // A subscription was made (again): the jobs' ends come by events.
  void events_come() { events_ = true; }
  // The printer's state (printer-state, printer-state-reasons) and its
  // message, looked at after our jobs' states.
  void printer_seen(int state, const std::vector<std::string>& reasons, const std::string& message,
                    LedgerTime now);
  // The server could not be reached (`why`: what the connection said), and
  // answers again. While it is lost the run has failed (68); its jobs stay
  // to be ended.
  void server_lost(const std::string& why, LedgerTime now);
  void server_back(LedgerTime now);

  // The job's fate; kUnknown for one never submitted.
  JobFate fate(int id, LedgerTime now) const;
  // The run's failure: the first job that failed (oldest first), a job the
  // server started again, the server lost, the printer's failure, or the
  // stall beyond the limit.
  std::optional<LedgerFailure> failure(LedgerTime now) const;
  // The jobs still unfinished (printing, stalled or held), oldest first.
  std::vector<int> unfinished(LedgerTime now) const;
  // Drops the jobs whose fate is decided and printed; the rest stay.
  void drop_printed(LedgerTime now);
  // Before when the oldest job that prints is not expected to end: three
  // quarters of the time the last one took from its release to its end
  // being seen; none when nothing prints or nothing is known yet.
  std::optional<LedgerTime> expected_end() const;

  // ---- the run stopped ----
  // The run stops: every job of it that is not over is to be ended. The
  // job that prints is left to finish (a form cut off inside is garbled,
  // and what the printer has of it prints all the same), unless
  // `take_printing`: the run goes on behind the form the clerk named, and
  // nothing of the stopped run may print behind it.
  void stop(bool take_printing, LedgerTime now);
  bool stopped() const { return stopped_; }
  // The jobs to cancel now, newest first, so that the server starts none
  // of them as an older one ends.
  std::vector<int> to_cancel(LedgerTime now) const;
  // The jobs whose end is still to be learnt, oldest first.
  std::vector<int> to_watch() const;
  // Nothing of the stopped run is left to end (true while none stopped).
  bool settled() const;
  // What the printer side knows, for the clerk: the last form it confirmed,
  // and the forms of the stopped run whose fate is open or unknown.
  kit::PrinterSide side() const;
  // The words of each form whose fate became known as unknown since the
  // last call ("form 10045 was printing when the run stopped; it may have
  // printed"), each form told once.
  std::vector<std::string> news();
  // The words of each form still to be ended ("form 10045 may still
  // print"), for the end of the program.
  std::vector<std::string> unsettled_words() const;
  // The run is over (its last forms printed, or the stopped run settled):
  // its jobs are forgotten. The last form printed stays known.
  void clear();

 private:
  struct Job {
    int id = 0;                // 0: sent, the server's answer never came
    std::string name;          // of a job whose answer never came
    JobForm form;
    long sequence = 0;         // the order sent
    bool held = false;         // waits for its release
    bool released = false;     // was held, and was released
    JobReport last;            // the last state told
    bool ended = false;        // a terminal state was told
    bool purged = false;       // the server no longer knows it
    bool lost = false;         // ... since it restarted without it
    std::optional<LedgerTime> purged_at;
    bool purge_decided = false;  // events were read after it was purged
    bool missing = false;      // sent without an answer, and not at the server
    bool started = false;      // seen printing
    long long started_at = 0;  // time-at-processing when first seen printing
    bool restarted = false;    // the server started it again
    bool printing_again = false;  // seen printing after it was started again
    bool free_when_lost = false;  // free to print when the server was lost
    std::optional<LedgerTime> released_at;  // when it could start printing
    bool told = false;         // its unknown fate was told
  };

  void sent(int id, const std::string& name, const JobForm& form, bool held, LedgerTime now);
  const Job* find(int id) const;
  Job* find(int id);
  // `current`: the state now (Get-Job-Attributes), not an event of before.
  void told(int id, const JobReport& report, bool current, LedgerTime now);
  std::optional<LedgerFailure> job_failure(const Job& job) const;
  bool stall_exceeded(LedgerTime now) const;
  void progress(LedgerTime now);
  bool over(const Job& job) const;
  bool settled(const Job& job) const;
  std::optional<kit::FormOutcome> outcome(const Job& job) const;
  bool may_be_printing(const Job& job) const;

  std::chrono::milliseconds stall_;
  bool events_;
  std::vector<Job> jobs_;  // oldest first
  long sent_ = 0;
  kit::PrinterVerdict printer_;
  std::string printer_message_;
  std::optional<LedgerTime> stalled_since_;
  int printing_ = 0;  // our job that printed at the last look, 0: none
  std::optional<std::string> lost_;
  bool stopped_ = false;
  bool take_printing_ = false;
  std::optional<std::chrono::steady_clock::duration> pace_;  // how long the last job took
  // The last form printed, over every run.
  std::optional<JobForm> last_printed_;
  long last_printed_sequence_ = 0;
  bool last_printed_twice_ = false;
};

}  // namespace kirjuri
