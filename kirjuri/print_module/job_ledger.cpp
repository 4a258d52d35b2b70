// The job ledger: what the server told of each job of the run, and what
// follows from it at a given time.
#include "kirjuri/print_module/job_ledger.h"

#include <algorithm>

#include "kit/model/failure.h"

namespace kirjuri {

using namespace kit;

namespace {

bool terminal(int state) {
  return state == ipp_job::kCompleted || state == ipp_job::kCanceled || state == ipp_job::kAborted;
}

bool waiting(int state) { return state == ipp_job::kPending || state == ipp_job::kHeld; }

}  // namespace

JobLedger::JobLedger(std::chrono::milliseconds stall, bool events) : stall_(stall), events_(events) {}

const JobLedger::Job* JobLedger::find(int id) const {
  if (id <= 0) return nullptr;
  for (const Job& job : jobs_)
    if (job.id == id) return &job;
  return nullptr;
}

JobLedger::Job* JobLedger::find(int id) {
  return const_cast<Job*>(static_cast<const JobLedger*>(this)->find(id));
}

void JobLedger::progress(LedgerTime) { stalled_since_.reset(); }

void JobLedger::sent(int id, const std::string& name, const JobForm& form, bool held, LedgerTime now) {
  Job job;
  job.id = id;
  job.name = name;
  job.form = form;
  job.sequence = ++sent_;
  job.held = held;
  job.last.state = held ? ipp_job::kHeld : ipp_job::kPending;
  if (!held) job.released_at = now;
  jobs_.push_back(job);
}

void JobLedger::submitted(int id, const JobForm& form, bool held, LedgerTime now) {
  if (!find(id)) sent(id, {}, form, held, now);
}

void JobLedger::sent_unanswered(const std::string& name, const JobForm& form, bool held, LedgerTime now) {
  sent(0, name, form, held, now);
}

void JobLedger::found(const std::string& name, int id, LedgerTime) {
  for (Job& job : jobs_)
    if (job.id == 0 && job.name == name && !job.missing) {
      if (find(id)) {
        job.missing = true;  // known already under its number
        return;
      }
      job.id = id;
      return;
    }
}

void JobLedger::not_found(const std::string& name, LedgerTime) {
  for (Job& job : jobs_)
    if (job.id == 0 && job.name == name) job.missing = true;
}

std::vector<std::string> JobLedger::unanswered() const {
  std::vector<std::string> names;
  for (const Job& job : jobs_)
    if (job.id == 0 && !job.missing) names.push_back(job.name);
  return names;
}

bool JobLedger::one_released() const {
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) {
    return job.id > 0 && (!job.held || job.released) && !over(job) && !job.purged;
  });
}

bool JobLedger::one_held() const {
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) {
    return job.id > 0 && job.held && !job.released && !over(job) && !job.purged;
  });
}

std::optional<int> JobLedger::to_release() const {
  if (stopped_ || lost_ || one_released()) return std::nullopt;
  for (const Job& job : jobs_)
    if (job.id > 0 && job.held && !job.released && !over(job) && !job.purged) return job.id;
  return std::nullopt;
}

void JobLedger::released(int id, LedgerTime now) {
  Job* job = find(id);
  if (!job || job->released) return;
  job->released = true;
  job->released_at = now;
}

void JobLedger::told(int id, const JobReport& report, bool current, LedgerTime now) {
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
    if (has(job->last.reasons, "processing-to-stop-point")) job->started = true;
    return;
  }
  // An event is history: one read after a later state is no news of a
  // job going back to wait.
  if (!current && job->started && waiting(report.state)) return;
  // A job that printed and is waiting again, or printing from a new start,
  // was started again by the server: whatever came out of it before may
  // come out once more.
  if (current && job->started && waiting(report.state)) job->restarted = true;
  // A job back from a restart of the server that had been printing waits
  // with the reason job-printing.
  if (current && waiting(report.state) && has(report.reasons, "job-printing")) {
    job->started = true;
    job->restarted = true;
  }
  // Printing, or already ended, from another start than the one seen: the
  // server ran it again between two looks.
  if (current && job->started && report.started != 0 && job->started_at != 0 && report.started != job->started_at) {
    job->restarted = true;
    job->printing_again = true;
  }
  if (job->held && !job->released && report.state == ipp_job::kPending) {
    // A server that does not hold jobs: it is free to print.
    job->released = true;
    job->released_at = now;
  }
  if (report.state == ipp_job::kProcessing) {
    if (job->restarted) job->printing_again = true;
    if (!job->started) job->started_at = report.started;
    job->started = true;
    if (job->held && !job->released) {
      // Released by someone else: it prints all the same.
      job->released = true;
      job->released_at = now;
    }
  }
  job->last = report;
  if (terminal(report.state)) {
    job->ended = true;
    // A job cancelled as it printed stopped somewhere inside its form.
    if (has(report.reasons, "processing-to-stop-point") && report.state != ipp_job::kCompleted) job->started = true;
    progress(now);
    if (report.state == ipp_job::kCompleted && !completed_with_errors(report)) {
      if (job->released_at) pace_ = now - *job->released_at;
      if (job->sequence > last_printed_sequence_) {
        last_printed_ = job->form;
        last_printed_sequence_ = job->sequence;
        last_printed_twice_ = job->restarted;
      }
    }
    return;
  }
  if (report.state == ipp_job::kProcessing) {
    // The oldest of ours that prints: a new one printing is progress.
    int printing = 0;
    for (const Job& j : jobs_)
      if (j.id > 0 && !j.ended && !j.purged && j.last.state == ipp_job::kProcessing) {
        printing = j.id;
        break;
      }
    if (printing != printing_) progress(now);
    printing_ = printing;
  }
}

void JobLedger::state_seen(int id, const JobReport& report, LedgerTime now) { told(id, report, true, now); }

void JobLedger::event_seen(int id, const JobReport& report, LedgerTime now) { told(id, report, false, now); }

void JobLedger::purged(int id, LedgerTime now) {
  Job* job = find(id);
  if (!job || job->purged) return;
  job->purged = true;
  job->purged_at = now;
  // Without events nothing more will ever tell its end.
  if (!events_) job->purge_decided = true;
}

void JobLedger::lost(int id, LedgerTime now) {
  purged(id, now);
  if (Job* job = find(id)) job->lost = true;
}

void JobLedger::events_read(LedgerTime now) {
  for (Job& job : jobs_)
    if (job.purged && job.purged_at && *job.purged_at <= now) job.purge_decided = true;
}

void JobLedger::no_more_events() {
  events_ = false;
  for (Job& job : jobs_)
    if (job.purged) job.purge_decided = true;
}

void JobLedger::printer_seen(int state, const std::vector<std::string>& reasons, const std::string& message,
                             LedgerTime now) {
  OurJobs ours;
  for (const Job& job : jobs_) {
    if (job.id == 0 || job.ended || job.purged) continue;
    // A held job waits for us, not for the printer.
    if (job.held && !job.released) continue;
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
  if (!stalled_since_) stalled_since_ = now;
}

void JobLedger::server_lost(const std::string& why, LedgerTime) {
  lost_ = why;
  // What was free to print may have started meanwhile, unseen.
  for (Job& job : jobs_)
    if (!over(job) && (!job.held || job.released)) job.free_when_lost = true;
}

void JobLedger::server_back(LedgerTime now) {
  lost_.reset();
  progress(now);
}

bool JobLedger::over(const Job& job) const {
  return job.ended || (job.purged && job.purge_decided) || job.missing;
}

std::optional<LedgerFailure> JobLedger::job_failure(const Job& job) const {
  if (job.id == 0) return std::nullopt;
  if (job.ended) {
    if (job.last.state == ipp_job::kCompleted) {
      if (const auto why = completed_with_errors(job.last))
        return LedgerFailure{kDeviceIoError,
                             form_words(job.form) + " did not print: the printer could not take it (" + *why + ")",
                             StopCause::kRefused};
      if (!job.restarted) return std::nullopt;
    } else {
      return LedgerFailure{printer_job_state_failure(job.last.state), job_end_words(job.form, job.last),
                           StopCause::kCancelledOnServer};
    }
  }
  if (job.restarted)
    return LedgerFailure{kDeviceIoError,
                         "the print server put " + form_words(job.form) +
                             ", which it had been printing, back in its queue; it may come out again",
                         StopCause::kServerGone};
  if (job.purged && job.purge_decided && job.lost)
    return LedgerFailure{kDeviceIoError, "the print server restarted and lost " + form_words(job.form),
                         StopCause::kServerGone};
  if (job.purged && job.purge_decided)
    return LedgerFailure{kDeviceIoError,
                         form_words(job.form) + " is gone from the print server, which never told that it printed",
                         StopCause::kCancelledOnServer};
  return std::nullopt;
}

bool JobLedger::stall_exceeded(LedgerTime now) const {
  return stalled_since_ && now - *stalled_since_ >= stall_;
}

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
  if (lost_) return LedgerFailure{kDeviceUnavailable, "lost the print server (" + *lost_ + ")", StopCause::kServerGone};
  if (printer_.failure) {
    const bool stopped = printer_.reason == "stopped";
    const std::string what = stopped ? "the queue is stopped" : "reports " + printer_.reason;
    const StopCause kind = stopped                              ? StopCause::kQueueStopped
                           : printer_.failure == kOutOfPaper ? StopCause::kPaperOut
                                                                : StopCause::kUnknown;
    return LedgerFailure{printer_.failure, with_message(what, printer_message_), kind};
  }
  if (stall_exceeded(now)) {
    const std::string why = printer_.reason == "idle"       ? "idle with our job waiting"
                            : printer_.reason == "printing" ? "our job does not finish"
                                                            : printer_.reason;
    return LedgerFailure{kDeviceTimeout,
                         with_message("no progress for " + duration_words(stall_) + " (" + why + ")", printer_message_),
                         StopCause::kPrinterSilent};
  }
  return std::nullopt;
}

std::vector<int> JobLedger::unfinished(LedgerTime now) const {
  std::vector<int> ids;
  for (const Job& job : jobs_) {
    if (job.id == 0) continue;
    const JobFate f = fate(job.id, now);
    if (f == JobFate::kPrinting || f == JobFate::kStalled) ids.push_back(job.id);
  }
  return ids;
}

void JobLedger::drop_printed(LedgerTime now) {
  if (stopped_) return;
  std::erase_if(jobs_, [&](const Job& job) { return job.id > 0 && fate(job.id, now) == JobFate::kPrinted; });
}

std::optional<LedgerTime> JobLedger::expected_end() const {
  if (!pace_) return std::nullopt;
  // Three quarters of the last one's time: a job that ends sooner is seen
  // soon enough all the same, and the time measured next does not grow by
  // the wait for the look (it would, at the whole of it).
  for (const Job& job : jobs_)
    if (job.id > 0 && !over(job) && !job.purged && job.released_at && (!job.held || job.released))
      return *job.released_at + *pace_ * 3 / 4;
  return std::nullopt;
}

void JobLedger::clear() {
  jobs_.clear();
  stalled_since_.reset();
  printing_ = 0;
  printer_ = {};
  printer_message_.clear();
  lost_.reset();
  stopped_ = false;
  take_printing_ = false;
}

}  // namespace kirjuri
