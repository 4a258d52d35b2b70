// The job ledger of a run that stopped: what is to be cancelled and
// watched, when the run is settled, and what the printer side knows of each
// of its forms.
#include "kirjuri/print_module/job_ledger.h"

#include <algorithm>

namespace kirjuri {

using kit::FormOutcome;
namespace ipp_job = kit::ipp_job;

void JobLedger::stop(bool take_printing, LedgerTime) {
  stopped_ = true;
  take_printing_ = take_printing_ || take_printing;
}

// A job the server no longer knows can print no more: its end is known
// once the events were read after it went (an end on its way is not
// missed), at once where the server gives none.
bool JobLedger::settled(const Job& job) const { return over(job); }

bool JobLedger::may_be_printing(const Job& job) const { return job.last.state == ipp_job::kProcessing; }

std::vector<int> JobLedger::to_cancel(LedgerTime) const {
  std::vector<int> ids;
  if (!stopped_) return ids;
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    const Job& job = *it;
    // A job the server no longer knows has nothing to cancel.
    if (job.id == 0 || settled(job) || job.purged) continue;
    // The form that prints may finish: cut off inside it would be garbled,
    // and what the printer has of it prints all the same.
    if (!take_printing_ && may_be_printing(job) && !job.restarted) continue;
    ids.push_back(job.id);
  }
  return ids;
}

std::vector<int> JobLedger::to_watch() const {
  std::vector<int> ids;
  for (const Job& job : jobs_)
    if (job.id > 0 && !settled(job) && !job.purged) ids.push_back(job.id);
  return ids;
}

bool JobLedger::settled() const {
  if (!stopped_) return true;
  return std::all_of(jobs_.begin(), jobs_.end(), [&](const Job& job) { return settled(job); });
}

std::optional<FormOutcome> JobLedger::outcome(const Job& job) const {
  const bool never_free = job.held && !job.released;  // it could not print
  if (!settled(job)) return never_free ? FormOutcome::kBeingTakenBack : FormOutcome::kMayStillPrint;
  if (job.missing || (job.purged && !job.ended)) {
    if (never_free) return std::nullopt;
    return FormOutcome::kMayHavePrinted;
  }
  if (job.last.state == ipp_job::kCompleted) {
    if (completed_with_errors(job.last)) return std::nullopt;
    return job.restarted ? FormOutcome::kMayBeTwice : FormOutcome::kPrinted;
  }
  // Cancelled or aborted.
  if (!job.started && !job.free_when_lost) return std::nullopt;
  return job.restarted && job.printing_again ? FormOutcome::kMayBeTwice : FormOutcome::kMayHavePrinted;
}

kit::PrinterSide JobLedger::side() const {
  kit::PrinterSide side;
  side.confirms = true;
  if (last_printed_) {
    side.any_printed = true;
    side.last_printed = {last_printed_->reference, last_printed_->alignment,
                         last_printed_twice_ ? FormOutcome::kMayBeTwice : FormOutcome::kPrinted};
  }
  if (!stopped_) return side;
  for (const Job& job : jobs_) {
    const auto o = outcome(job);
    if (!o || *o == FormOutcome::kPrinted) continue;
    side.forms.push_back({job.form.reference, job.form.alignment, *o});
  }
  return side;
}

std::vector<std::string> JobLedger::news() {
  std::vector<std::string> words;
  if (!stopped_) return words;
  for (Job& job : jobs_) {
    if (job.told || !settled(job)) continue;
    const auto o = outcome(job);
    if (o != FormOutcome::kMayHavePrinted && o != FormOutcome::kMayBeTwice) continue;
    job.told = true;
    const std::string form = form_words(job.form);
    if (*o == FormOutcome::kMayBeTwice)
      words.push_back(form + " was printed again by the print server; it may be on paper twice");
    else if (job.missing)
      words.push_back(form + " was sent, and the print server never answered for it; it may have printed");
    else if (job.purged && !job.ended && job.lost)
      words.push_back(form + " was lost by the print server as it restarted; it may have printed");
    else if (job.purged && !job.ended)
      words.push_back(form + " is gone from the print server, which never told whether it printed");
    else
      words.push_back(form + " was printing when it was stopped; it may have printed");
  }
  return words;
}

std::vector<std::string> JobLedger::unsettled_words() const {
  std::vector<std::string> words;
  if (!stopped_) return words;
  for (const Job& job : jobs_)
    if (!settled(job)) words.push_back(form_words(job.form) + " may still print");
  return words;
}

}  // namespace kirjuri
