#include "kirjuri/print_module/taking_back.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "kirjuri/print_module/ipp_answers.h"
#include "kit/model/break.h"
#include "kit/system/waiter.h"

namespace kirjuri {
namespace {

using std::chrono::milliseconds;

// Between two tries at ending the jobs of a stopped run, when the last
// one reached the server.
constexpr milliseconds kSettleNap{50};

}  // namespace

bool TakingBack::break_raised() const { return brk_ && brk_->raised(); }

void TakingBack::stop(bool take_printing, std::optional<OnItsWay>& on_its_way) noexcept {
  try {
    if (on_its_way) {
      ledger_.sent_unanswered(on_its_way->name, on_its_way->form, on_its_way->held, Clock::now());
      on_its_way.reset();
    }
  } catch (...) {
  }
  ledger_.stop(take_printing, Clock::now());
}

bool TakingBack::look_for_unanswered(Clock::time_point until) {
  const std::vector<std::string> names = ledger_.unanswered();
  if (names.empty()) return true;
  const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
  ipp_t* request = link_.request(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  static const char* const kWanted[] = {"job-id", "job-name"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  const IppSide::Answer a = link_.ask(request, left);
  if (a.outcome != IppSide::Outcome::kAnswered || a.status >= IPP_STATUS_ERROR_BAD_REQUEST) return false;
  // One group of attributes a job, the groups apart by a separator.
  std::vector<std::string> seen;
  int id = 0;
  std::string name;
  const auto job_ends = [&] {
    if (id > 0 && std::find(names.begin(), names.end(), name) != names.end()) {
      ledger_.found(name, id, Clock::now());
      seen.push_back(name);
    }
    id = 0;
    name.clear();
  };
  for (ipp_attribute_t* at = ippFirstAttribute(a.ipp.get()); at; at = ippNextAttribute(a.ipp.get())) {
    const char* const n = ippGetName(at);
    if (!n || ippGetGroupTag(at) != IPP_TAG_JOB) {
      job_ends();
    } else if (std::strcmp(n, "job-id") == 0 && ippGetValueTag(at) == IPP_TAG_INTEGER) {
      id = ippGetInteger(at, 0);
    } else if (std::strcmp(n, "job-name") == 0) {
      const char* const text = ippGetString(at, 0, nullptr);
      name = text ? text : "";
    }
  }
  job_ends();
  for (const std::string& n : names)
    if (std::find(seen.begin(), seen.end(), n) == seen.end()) ledger_.not_found(n, Clock::now());
  return true;
}

bool TakingBack::round(Clock::time_point until) {
  const auto left = [&] { return std::chrono::ceil<milliseconds>(until - Clock::now()); };
  if (left().count() <= 0) return false;
  if (!link_.locate()) return false;
  if (link_.connect(std::min(left(), kRetry)).reach != IppSide::Reach::kConnected) return false;
  ledger_.server_back(Clock::now());
  // A job sent whose answer never came: among the server's unfinished jobs
  // of ours under its name, or not there.
  if (!look_for_unanswered(until)) return false;
  // The newest first, so that the server starts none of them as an older
  // one ends. Done, or over already (completed, or forgotten): its state
  // tells which.
  for (const int id : ledger_.to_cancel(Clock::now())) {
    ipp_t* request = link_.request(IPP_OP_CANCEL_JOB);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    const IppSide::Answer a = link_.ask(request, left());
    if (a.outcome != IppSide::Outcome::kAnswered) return false;
    if (a.status == IPP_STATUS_ERROR_NOT_FOUND) ledger_.purged(id, Clock::now());
  }
  for (const int id : ledger_.to_watch()) {
    const IppSide::Answer a = link_.ask(link_.job_request(id), left());
    if (a.outcome != IppSide::Outcome::kAnswered) return false;
    if (a.status >= IPP_STATUS_ERROR_BAD_REQUEST && a.status != IPP_STATUS_ERROR_NOT_FOUND) continue;
    job_told(ledger_, id, a.status == IPP_STATUS_ERROR_NOT_FOUND ? nullptr : a.ipp.get());
  }
  // An end told before a job was forgotten (a form left to finish, which
  // completed) is read after the states.
  if (!events_.read_within(left())) return false;
  // The printer's state tells whether a form left to finish makes progress.
  if (!ledger_.settled()) {
    const IppSide::Answer a = link_.ask(link_.printer_state_request(), left());
    if (a.outcome != IppSide::Outcome::kAnswered) return false;
    if (a.status < IPP_STATUS_ERROR_BAD_REQUEST)
      ledger_.printer_seen(number_of(a.ipp.get(), "printer-state", 0), texts_of(a.ipp.get(), "printer-state-reasons"),
                           text_of(a.ipp.get(), "printer-state-message"), Clock::now());
  }
  return true;
}

void TakingBack::settle_for(milliseconds budget) noexcept {
  try {
    const Clock::time_point until = Clock::now() + budget;
    while (ledger_.stopped() && !ledger_.settled() && Clock::now() < until) {
      if (break_raised()) break;
      const bool asked = round(until);
      if (ledger_.settled()) break;
      // A cancelled job that is still stopping is looked at again soon; a
      // server that cannot be reached is tried again a little later.
      const auto nap = std::min<Clock::duration>(asked ? kSettleNap : kRetry, until - Clock::now());
      if (nap <= Clock::duration::zero()) break;
      (void)kit::Waiter(brk_).nap(nap);
    }
  } catch (...) {
    // A break or the user's stop: what is left is tried again later.
    link_.close();
  }
}

}  // namespace kirjuri
