// The job ledger: what the server told of each job of the run, and what
// follows from it at a given time.
#include "kirjuri/destinations/job_ledger.h"

#include <algorithm>
#include <cctype>

#include "kit/model/failure.h"

namespace kirjuri {

using namespace kit;

namespace {

bool has(const std::vector<std::string>& all, std::string_view one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

// After one of these three states told() fixes the job's end; any other state leaves the job open.
bool terminal(int state) {
  return state == ipp_job::kCompleted || state == ipp_job::kCanceled || state == ipp_job::kAborted;
}

// Only the last line of the message is used, and when that is empty the words stand without a
// trailing colon.
std::string with_message(std::string what, const std::string& message) {
  const std::string m = last_line(message);
  return m.empty() ? what : what + ": " + m;
}

// CUPS gives every job it cancels the reason job-canceled-by-user, its own
// cancels too ("Canceling stuck job after 30 seconds."), so only its words
// tell a user's cancel ("Job canceled by \"anna\"", "Job canceled by user.")
// from the server's. No words: the reason is all there is.
bool told_as_a_users_cancel(const std::string& message) {
  std::string m = last_line(message);
  // The lambda takes unsigned char because tolower is undefined for a negative char, which a
  // non-ASCII byte of the message can be.
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (m.empty()) return true;
  for (std::string_view words : {"job canceled", "job cancelled"}) {
    if (m.compare(0, words.size(), words) != 0) continue;
    // What follows the opening words decides: "job canceled by user." leaves " by user." and is a
    // user's cancel, while "canceling stuck job after 30 seconds." never matches the opening words
    // and is the server's.
    const std::string_view rest = std::string_view(m).substr(words.size());
    if (rest.empty() || rest == "." || rest.substr(0, 4) == " by ") return true;
  }
  return false;
}

}  // namespace

std::string job_end_words(int id, const JobReport& report) {
  const std::string job = "job " + std::to_string(id);
  if (report.state == ipp_job::kAborted) {
    if (has(report.reasons, "job-aborted-by-system"))
      return with_message(job + " was aborted by the print server", report.message);
    return with_message(job + " was aborted by the printer", report.message);
  }
  if (report.state != ipp_job::kCanceled) return {};
  // Someone's cancel says all there is to say.
  if (has(report.reasons, "job-canceled-by-operator")) return job + " was cancelled on the server by an operator";
  // A user reason with the server's own message falls through to the lines below, which quote that
  // message instead of blaming a user.
  if (has(report.reasons, "job-canceled-by-user") && told_as_a_users_cancel(report.message))
    return job + " was cancelled on the server by a user";
  if (has(report.reasons, "job-canceled-at-device")) return with_message(job + " was cancelled at the printer", report.message);
  return with_message(job + " was cancelled on the server", report.message);
}

JobLedger::JobLedger(std::chrono::milliseconds stall, bool events) : stall_(stall), events_(events) {}

const JobLedger::Job* JobLedger::find(int id) const {
  for (const Job& job : jobs_)
    if (job.id == id) return &job;
  return nullptr;
}

JobLedger::Job* JobLedger::find(int id) {
  return const_cast<Job*>(static_cast<const JobLedger*>(this)->find(id));
}

// Only clears the start of the stall; the count begins again at the next printer_seen() that still
// finds the printer stalling.
void JobLedger::progress(LedgerTime) { stalled_since_.reset(); }

void JobLedger::submitted(int id, LedgerTime now) {
  // A job submitted twice keeps its first entry, with its state and its place in the order.
  if (find(id)) return;
  Job job;
  job.id = id;
  // Until the server tells more, the job counts as waiting in printer_seen().
  job.last.state = ipp_job::kPending;
  jobs_.push_back(job);
  (void)now;
}

// States read and events both come through here, so it does not matter which of them tells an end
// first. Ids that were never submitted or were taken back are ignored.
void JobLedger::told(int id, const JobReport& report, LedgerTime now) {
  Job* job = find(id);
  if (!job) return;
  if (job->ended) {
    // An end once told stays; a later word of the same end may say who
    // ended it (CUPS tells a printing job's cancel first with the stop's
    // reasons, then with the canceller's), in whatever order the states
    // and events are read.
    if (report.state != job->last.state) return;
    for (const std::string& reason : report.reasons)
      if (!has(job->last.reasons, reason)) job->last.reasons.push_back(reason);
    if (job->last.message.empty()) job->last.message = report.message;
    return;
  }
  job->last = report;
  // A purged job can still end here: job_failure() looks at `ended` before the purge, so a late
  // completed event makes it printed.
  if (terminal(report.state)) {
    job->ended = true;
    progress(now);
    return;
  }
  if (report.state == ipp_job::kProcessing) {
    // The oldest of ours that prints: a new one printing is progress.
    int printing = 0;
    for (const Job& j : jobs_)
      if (!j.ended && !j.purged && j.last.state == ipp_job::kProcessing) {
        printing = j.id;
        break;
      }
    // Hearing again that the same job prints is no progress. When job 7 has ended and job 8 is
    // told printing, printing_ goes from 7 to 8 and the stall is cleared.
    if (printing != printing_) progress(now);
    printing_ = printing;
  }
}

void JobLedger::state_seen(int id, const JobReport& report, LedgerTime now) { told(id, report, now); }

void JobLedger::event_seen(int id, const JobReport& report, LedgerTime now) { told(id, report, now); }

void JobLedger::purged(int id, LedgerTime now) {
  Job* job = find(id);
  // The first time it went is kept, so repeated answers do not move purged_at later.
  if (!job || job->purged) return;
  job->purged = true;
  job->purged_at = now;
  // Without events nothing more will ever tell its end.
  if (!events_) job->purge_decided = true;
}

// A job purged at second 10 is not decided by events read at second 9, but is by those read at 10
// or later.
void JobLedger::events_read(LedgerTime now) {
  for (Job& job : jobs_)
    if (job.purged && job.purged_at && *job.purged_at <= now) job.purge_decided = true;
}

void JobLedger::no_more_events() {
  // Cleared so that jobs purged from now on are decided in purged() itself; the loop settles those
  // already waiting for events.
  events_ = false;
  for (Job& job : jobs_)
    if (job.purged) job.purge_decided = true;
}

void JobLedger::printer_seen(int state, const std::vector<std::string>& reasons, const std::string& message,
                             LedgerTime now) {
  // Every open job not told as processing counts as waiting. The verdict depends on these two
  // flags, so the jobs' states must be fed in before the printer's.
  OurJobs ours;
  for (const Job& job : jobs_) {
    if (job.ended || job.purged) continue;
    if (job.last.state == ipp_job::kProcessing)
      ours.printing = true;
    else
      ours.waiting = true;
  }
  printer_ = printer_state_verdict(state, reasons, ours);
  printer_message_ = message;
  if (!printer_.stalls || (!ours.printing && !ours.waiting)) {
    stalled_since_.reset();
    return;
  }
  // The first stalled look sets the start and later ones keep it; moving it at each look would
  // keep the limit from being reached.
  if (!stalled_since_) stalled_since_ = now;
}

void JobLedger::server_lost(const std::string& why, LedgerTime) { lost_ = why; }

// A stall begun before the loss is forgotten, so the outage does not count towards the limit.
void JobLedger::server_back(LedgerTime now) {
  lost_.reset();
  progress(now);
}

std::optional<LedgerFailure> JobLedger::job_failure(const Job& job) const {
  if (job.ended) {
    if (job.last.state == ipp_job::kCompleted) return std::nullopt;
    return LedgerFailure{printer_job_state_failure(job.last.state), job_end_words(job.id, job.last)};
  }
  if (job.purged && job.purge_decided)
    return LedgerFailure{kDeviceIoError, "job " + std::to_string(job.id) +
                                             " is gone from the print server, which never told that it printed"};
  return std::nullopt;
}

bool JobLedger::stall_exceeded(LedgerTime now) const {
  // With a limit of 60 seconds and a stall seen at second 100, this holds from second 160 on.
  return stalled_since_ && now - *stalled_since_ >= stall_;
}

// The order matters: a job told completed stays printed while the server is lost, and only open
// jobs fail then. That failure is worked out at each call, so it goes away after server_back().
JobFate JobLedger::fate(int id, LedgerTime now) const {
  const Job* job = find(id);
  if (!job) return JobFate::kUnknown;
  if (job_failure(*job)) return JobFate::kFailed;
  if (job->ended) return JobFate::kPrinted;
  if (lost_) return JobFate::kFailed;
  return stall_exceeded(now) ? JobFate::kStalled : JobFate::kPrinting;
}

std::optional<LedgerFailure> JobLedger::failure(LedgerTime now) const {
  for (const Job& job : jobs_)
    if (auto f = job_failure(job)) return f;
  if (lost_) return LedgerFailure{kDeviceUnavailable, "lost the print server (" + *lost_ + ")"};
  // A printer failure is reported at once, without waiting for the stall limit.
  if (printer_.failure) {
    const std::string what = printer_.reason == "stopped" ? "the queue is stopped" : "reports " + printer_.reason;
    return LedgerFailure{printer_.failure, with_message(what, printer_message_)};
  }
  if (stall_exceeded(now)) {
    const std::string why = printer_.reason == "idle"       ? "idle with our job waiting"
                            : printer_.reason == "printing" ? "our job does not finish"
                                                            : printer_.reason;
    return LedgerFailure{kDeviceTimeout,
                         with_message("no progress for " + duration_words(stall_) + " (" + why + ")", printer_message_)};
  }
  return std::nullopt;
}

std::vector<int> JobLedger::unfinished(LedgerTime now) const {
  std::vector<int> ids;
  for (const Job& job : jobs_) {
    // While the server is lost open jobs are failed, so none of them is listed here.
    const JobFate f = fate(job.id, now);
    if (f == JobFate::kPrinting || f == JobFate::kStalled) ids.push_back(job.id);
  }
  return ids;
}

// Failed jobs stay, so failure() goes on reporting them.
void JobLedger::drop_printed(LedgerTime now) {
  std::erase_if(jobs_, [&](const Job& job) { return fate(job.id, now) == JobFate::kPrinted; });
}

// Goes by the job's own flags and not by fate(), so stalled jobs and those open while the server
// is lost are still listed.
std::vector<int> JobLedger::to_take_back() const {
  std::vector<int> ids;
  for (const Job& job : jobs_)
    if (!job.ended && !job.purged) ids.push_back(job.id);
  return ids;
}

// Afterwards fate() gives kUnknown for the id and later reports of its cancel are ignored, so
// taking a job back does not become a failure of the run.
void JobLedger::taken_back(int id) {
  std::erase_if(jobs_, [id](const Job& job) { return job.id == id; });
}

// The stall limit and events_ stay as they are: after no_more_events() a purged job is still
// decided at once.
void JobLedger::clear() {
  jobs_.clear();
  stalled_since_.reset();
  printing_ = 0;
  printer_ = {};
  printer_message_.clear();
  lost_.reset();
}

}  // namespace kirjuri
