/*
 * Keeps one pull subscription at the print server and turns its notifications into ledger entries.
 * A run subscribes, then reads repeatedly, each read first renewing the lease if due; cancelling
 * gives the id back. An id of 0 means no subscription, and then no events are asked for. The
 * ledger hears of each gain or loss, because without events it decides a purged job at once, and
 * with them it waits for a later read.
 */
#include "kirjuri/print_module/job_events.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "kirjuri/print_module/ipp_answers.h"

namespace kirjuri {
namespace {

using std::chrono::milliseconds;

// The subscription's lease, and how often it is renewed while a run goes
// on.
constexpr int kLeaseSeconds = 3600;
// Half the lease: a renewal due at 1800 s still has 1800 s left to reach the server.
constexpr std::chrono::seconds kRenewEvery{1800};
// The time for ending the subscription when the sink closes.
constexpr milliseconds kUnsubscribeTime{1000};
constexpr int kRenewSubscription = 0x001A;
constexpr int kCancelSubscription = 0x001B;

const char* const kWhat = "the subscription to our jobs";

}  // namespace

void JobEvents::subscribe(bool offered, RunAsks& run) {
  // A subscription already there keeps its id and its place in the event sequence; only the ledger
  // is told again.
  if (subscription_) {
    ledger_.events_come();
    return;
  }
  if (offered) {
    ipp_t* request = link_.request(kCreatePrinterSubscriptions);
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    static const char* const kEvents[] = {"job-completed", "job-state-changed"};
    ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                  static_cast<int>(std::size(kEvents)), nullptr, kEvents);
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
    // A server that will not subscribe us (too many subscriptions, say)
    // still prints; its jobs' ends are then only what their states tell.
    const Ipp answer = run.ask(request, kWhat, IPP_STATUS_ERROR_NOT_POSSIBLE);
    if (answer) subscription_ = number_of(answer.get(), "notify-subscription-id", 0);
    next_event_ = 1;
    subscribed_at_ = Clock::now();
  }
  if (subscription_)
    ledger_.events_come();
  else
    ledger_.no_more_events();
}

void JobEvents::renew(RunAsks& run) {
  if (!subscription_ || Clock::now() - subscribed_at_ < kRenewEvery) return;
  ipp_t* request = link_.request(kRenewSubscription);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscription_);
  ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
  // No answer here means the id is gone, so read() checks it again before asking for events.
  if (!run.ask(request, kWhat, IPP_STATUS_ERROR_NOT_FOUND)) {
    subscription_ = 0;
    ledger_.no_more_events();
  }
  subscribed_at_ = Clock::now();
}

void JobEvents::read(RunAsks& run) {
  if (!subscription_) return;
  renew(run);
  if (!subscription_) return;
  // Taken before the request goes out: a job purged while the answer was on its way may have an
  // end event that is not in it, so it must wait for the next read.
  const Clock::time_point asked = Clock::now();
  const Ipp answer = run.ask(events_request(), "the events of our jobs", IPP_STATUS_ERROR_NOT_FOUND);
  told(answer.get(), asked);
}

bool JobEvents::read_within(milliseconds patience) {
  if (!subscription_) return true;
  const Clock::time_point asked = Clock::now();
  const IppSide::Answer a = link_.ask(events_request(), patience);
  if (a.outcome != IppSide::Outcome::kAnswered) return false;
  // Not-found is passed on as null, which drops the subscription. On other errors the ledger hears
  // nothing and purged jobs stay undecided, yet the result is true because the server did answer.
  if (a.status < IPP_STATUS_ERROR_BAD_REQUEST || a.status == IPP_STATUS_ERROR_NOT_FOUND)
    told(a.status == IPP_STATUS_ERROR_NOT_FOUND ? nullptr : a.ipp.get(), asked);
  return true;
}

void JobEvents::cancel() noexcept {
  if (!subscription_) return;
  const int id = subscription_;
  // Cleared before anything that can fail, so a second cancel() returns at once whatever the
  // server does.
  subscription_ = 0;
  // No event tells a job's end from now on.
  ledger_.no_more_events();
  try {
    if (link_.connect(kUnsubscribeTime).reach != IppSide::Reach::kConnected) return;
    ipp_t* request = link_.request(kCancelSubscription);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
    (void)link_.ask(request, kUnsubscribeTime);
  } catch (...) {
    // Its lease ends it.
  }
}

ipp_t* JobEvents::events_request() const {
  ipp_t* request = link_.request(kGetNotifications);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", subscription_);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", next_event_);
  // The server answers at once with what it has, instead of holding the request until an event
  // comes.
  ippAddBoolean(request, IPP_TAG_OPERATION, "notify-wait", 0);
  return request;
}

void JobEvents::told(ipp_t* answer, Clock::time_point asked) {
  if (!answer) {
    // The server forgot the subscription (restarted, or its lease ended).
    subscription_ = 0;
    ledger_.no_more_events();
    return;
  }
  // Each event is a group of its own.
  int job = 0;
  JobReport report;
  const auto job_told = [&] {
    // Job 0 means nothing is collected, so repeated calls do no harm; the reset keeps one event's
    // state out of the next.
    if (job > 0) ledger_.event_seen(job, report, Clock::now());
    job = 0;
    report = {};
  };
  for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
    const char* name = ippGetName(a);
    if (!name || ippGetGroupTag(a) != IPP_TAG_EVENT_NOTIFICATION) {
      job_told();
      continue;
    }
    const std::string_view n(name);
    if (n == "notify-sequence-number") {
      job_told();
      // After event 7 the next request starts at 8; a lower number read later does not move it
      // back.
      next_event_ = std::max(next_event_, ippGetInteger(a, 0) + 1);
    } else if (n == "notify-job-id") {
      job = ippGetInteger(a, 0);
    } else if (n == "job-state") {
      report.state = ippGetInteger(a, 0);
    } else if (n == "job-state-reasons") {
      report.reasons = texts_of(a);
    } else if (n == "notify-text") {
      const char* s = ippGetString(a, 0, nullptr);
      report.message = s ? s : "";
    }
  }
  // The last event may have nothing after it that would hand it over.
  job_told();
  ledger_.events_read(asked);
}

}  // namespace kirjuri
