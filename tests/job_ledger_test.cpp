// The print server's job ledger, fed what a server tells over simulated
// time: each case is a script of steps and what the ledger must answer
// after them.
#include "kirjuri/destinations/job_ledger.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/model/failure.h"

namespace {

using kirjuri::JobFate;
using kirjuri::JobLedger;
using kirjuri::JobReport;
using kirjuri::LedgerFailure;
using kirjuri::LedgerTime;
using std::chrono::milliseconds;
namespace job = kit::ipp_job;
namespace printer = kit::ipp_printer;

constexpr milliseconds kStall{20000};

struct Step {
  enum Kind { kSubmit, kState, kEvent, kPurge, kEventsRead, kPrinter, kLost, kBack } kind;
  int at_ms = 0;
  int id = 0;
  JobReport report{};
  std::vector<std::string> printer_reasons{};
};

Step submit(int at, int id) { return {Step::kSubmit, at, id}; }
Step state(int at, int id, int s, std::vector<std::string> reasons = {}, std::string message = "") {
  return {Step::kState, at, id, {s, std::move(reasons), std::move(message)}};
}
Step event(int at, int id, int s, std::vector<std::string> reasons = {}, std::string message = "") {
  return {Step::kEvent, at, id, {s, std::move(reasons), std::move(message)}};
}
Step purge(int at, int id) { return {Step::kPurge, at, id}; }
Step events_read(int at) { return {Step::kEventsRead, at}; }
Step printer_state(int at, int s, std::vector<std::string> reasons = {}) {
  return {Step::kPrinter, at, 0, {s, {}, ""}, std::move(reasons)};
}
Step lost(int at) { return {Step::kLost, at}; }
Step back(int at) { return {Step::kBack, at}; }

struct Case {
  const char* what;
  bool events;
  std::vector<Step> steps;
  int look_at_ms;
  std::vector<std::pair<int, JobFate>> fates;
  std::optional<LedgerFailure> failure;
};

LedgerTime at(int ms) { return LedgerTime{} + milliseconds(ms); }

void play(JobLedger& ledger, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::kSubmit: ledger.submitted(s.id, at(s.at_ms)); break;
      case Step::kState: ledger.state_seen(s.id, s.report, at(s.at_ms)); break;
      case Step::kEvent: ledger.event_seen(s.id, s.report, at(s.at_ms)); break;
      case Step::kPurge: ledger.purged(s.id, at(s.at_ms)); break;
      case Step::kEventsRead: ledger.events_read(at(s.at_ms)); break;
      case Step::kPrinter: ledger.printer_seen(s.report.state, s.printer_reasons, "", at(s.at_ms)); break;
      case Step::kLost: ledger.server_lost("Connection refused", at(s.at_ms)); break;
      case Step::kBack: ledger.server_back(at(s.at_ms)); break;
    }
  }
}

TEST(JobLedger, FatesAndTheRunsFailure) {
  const int kIdle = printer::kIdle, kBusy = printer::kProcessing;
  const Case cases[] = {
      {"completed, told by its state", true,
       {submit(0, 1), state(100, 1, job::kProcessing), printer_state(100, kBusy), state(900, 1, job::kCompleted)},
       1000, {{1, JobFate::kPrinted}}, std::nullopt},
      {"completed, told by an event, then purged", true,
       {submit(0, 1), event(500, 1, job::kCompleted), purge(600, 1), events_read(700)},
       1000, {{1, JobFate::kPrinted}}, std::nullopt},
      {"cancelled on the server by a user (cancel -a)", true,
       {submit(0, 1), submit(0, 2), event(500, 1, job::kCanceled, {"job-canceled-by-user"}, "Job canceled by user."),
        purge(600, 1), purge(600, 2), events_read(700)},
       1000, {{1, JobFate::kFailed}, {2, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "job 1 was cancelled on the server by a user"}},
      {"cancelled by CUPS itself, which names no canceller but says why", true,
       {submit(0, 2), event(300, 2, job::kCanceled, {"job-canceled-by-user"}, "Canceling stuck job after 2 seconds."),
        purge(400, 2), events_read(500)},
       1000, {{2, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "job 2 was cancelled on the server: Canceling stuck job after 2 seconds."}},
      {"cancelled by the server itself, with its words", true,
       {submit(0, 4), state(300, 4, job::kCanceled, {"none"}, "Printer cannot print with supplied options.")},
       1000, {{4, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "job 4 was cancelled on the server: Printer cannot print with supplied options."}},
      {"aborted by the printer", true,
       {submit(0, 3), state(300, 3, job::kAborted, {"aborted-by-system"}, "The printer refused the job")},
       1000, {{3, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "job 3 was aborted by the printer: The printer refused the job"}},
      {"aborted by the print server", true,
       {submit(0, 3), event(300, 3, job::kAborted, {"job-aborted-by-system"})},
       1000, {{3, JobFate::kFailed}}, LedgerFailure{kit::kDeviceIoError, "job 3 was aborted by the print server"}},
      {"purged without an event: a failure once the events are read", true,
       {submit(0, 7), state(100, 7, job::kProcessing), purge(800, 7), events_read(900)},
       1000, {{7, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "job 7 is gone from the print server, which never told that it printed"}},
      {"purged, the events not yet read: still open", true,
       {submit(0, 7), purge(800, 7), events_read(700)},
       1000, {{7, JobFate::kPrinting}}, std::nullopt},
      {"purged on a server without events: a failure at once", false,
       {submit(0, 7), purge(800, 7)},
       1000, {{7, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "job 7 is gone from the print server, which never told that it printed"}},
      {"cancelled while printing: the stop's reasons first, the canceller's after", true,
       {submit(0, 3), event(100, 3, job::kCanceled, {"processing-to-stop-point"}),
        event(150, 3, job::kCanceled, {"job-canceled-by-user"}), purge(200, 3), events_read(300)},
       1000, {{3, JobFate::kFailed}}, LedgerFailure{kit::kDeviceIoError, "job 3 was cancelled on the server by a user"}},
      {"cancelled while printing: the canceller's state read before the older event", true,
       {submit(0, 3), state(100, 3, job::kCanceled, {"job-canceled-by-user"}),
        event(150, 3, job::kCanceled, {"processing-to-stop-point"}, "Job canceled.")},
       1000, {{3, JobFate::kFailed}}, LedgerFailure{kit::kDeviceIoError, "job 3 was cancelled on the server by a user"}},
      {"an end once told stays", true,
       {submit(0, 1), event(100, 1, job::kCompleted), state(200, 1, job::kCanceled)},
       1000, {{1, JobFate::kPrinted}}, std::nullopt},
      {"the oldest failure is the run's", true,
       {submit(0, 1), submit(0, 2), state(100, 2, job::kAborted), state(200, 1, job::kCanceled, {"job-canceled-at-device"})},
       1000, {{1, JobFate::kFailed}, {2, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "job 1 was cancelled at the printer"}},
      {"idle with ours waiting stalls after the limit", true,
       {submit(0, 1), state(0, 1, job::kPending), printer_state(0, kIdle), printer_state(19000, kIdle)},
       20000, {{1, JobFate::kStalled}},
       LedgerFailure{kit::kDeviceTimeout, "no progress for 20 s (idle with our job waiting)"}},
      {"idle with ours waiting: not yet at the limit", true,
       {submit(0, 1), printer_state(1000, kIdle)},
       20999, {{1, JobFate::kPrinting}}, std::nullopt},
      {"printing with no reason for the limit stalls (a backend that cannot reach its printer)", true,
       {submit(0, 1), state(0, 1, job::kProcessing), printer_state(0, kBusy)},
       20000, {{1, JobFate::kStalled}},
       LedgerFailure{kit::kDeviceTimeout, "no progress for 20 s (our job does not finish)"}},
      {"a reason of 24 stalls", true,
       {submit(0, 1), printer_state(0, kBusy, {"connecting-to-device"})},
       25000, {{1, JobFate::kStalled}},
       LedgerFailure{kit::kDeviceTimeout, "no progress for 20 s (connecting-to-device)"}},
      {"a job that ends is progress: the clock starts again", true,
       {submit(0, 1), submit(0, 2), state(0, 1, job::kProcessing), printer_state(0, kBusy),
        state(15000, 1, job::kCompleted), state(15000, 2, job::kProcessing), printer_state(15000, kBusy)},
       30000, {{1, JobFate::kPrinted}, {2, JobFate::kPrinting}}, std::nullopt},
      {"someone else's job printing while ours waits is no stall", true,
       {submit(0, 1), printer_state(0, kBusy), printer_state(30000, kBusy)},
       40000, {{1, JobFate::kPrinting}}, std::nullopt},
      {"out of paper", true,
       {submit(0, 1), printer_state(0, kBusy, {"media-empty-error"})},
       100, {{1, JobFate::kPrinting}}, LedgerFailure{kit::kOutOfPaper, "reports media-empty-error"}},
      {"a stopped queue", true,
       {submit(0, 1), printer_state(0, printer::kStopped, {"paused"})},
       100, {{1, JobFate::kPrinting}}, LedgerFailure{kit::kDeviceFault, "the queue is stopped"}},
      {"the server gone", true,
       {submit(0, 1), state(0, 1, job::kProcessing), lost(500)},
       1000, {{1, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceUnavailable, "lost the print server (Connection refused)"}},
      {"the server gone and back: the job is followed again", true,
       {submit(0, 1), lost(500), back(900), state(1000, 1, job::kCompleted)},
       1000, {{1, JobFate::kPrinted}}, std::nullopt},
      {"never submitted", true, {}, 0, {{9, JobFate::kUnknown}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobLedger ledger(kStall, c.events);
    play(ledger, c.steps);
    for (const auto& [id, fate] : c.fates) EXPECT_EQ(ledger.fate(id, at(c.look_at_ms)), fate) << "job " << id;
    const auto failure = ledger.failure(at(c.look_at_ms));
    EXPECT_EQ(failure.has_value(), c.failure.has_value());
    if (failure && c.failure) {
      EXPECT_EQ(failure->number, c.failure->number);
      EXPECT_EQ(failure->cause, c.failure->cause);
    }
  }
}

TEST(JobLedger, UnfinishedDropAndTakeBack) {
  JobLedger ledger(kStall, true);
  for (int id : {1, 2, 3}) ledger.submitted(id, at(0));
  ledger.state_seen(1, {job::kCompleted, {}, ""}, at(100));
  ledger.state_seen(2, {job::kProcessing, {}, ""}, at(100));
  EXPECT_EQ(ledger.unfinished(at(200)), (std::vector<int>{2, 3}));
  ledger.drop_printed(at(200));
  EXPECT_EQ(ledger.fate(1, at(200)), JobFate::kUnknown);
  // What a stop cancels: what may still print, once each.
  EXPECT_EQ(ledger.to_take_back(), (std::vector<int>{2, 3}));
  ledger.taken_back(2);
  EXPECT_EQ(ledger.to_take_back(), (std::vector<int>{3}));
  // A job purged may print no more: nothing to take back.
  ledger.purged(3, at(300));
  EXPECT_EQ(ledger.to_take_back(), std::vector<int>{});
  ledger.clear();
  EXPECT_EQ(ledger.unfinished(at(400)), std::vector<int>{});
  EXPECT_FALSE(ledger.failure(at(400)));
}

TEST(JobLedger, EventsThatStopComingDecideThePurgedJobs) {
  JobLedger ledger(kStall, true);
  ledger.submitted(1, at(0));
  ledger.submitted(2, at(0));
  ledger.purged(1, at(100));
  EXPECT_FALSE(ledger.failure(at(100)));
  ledger.no_more_events();
  EXPECT_EQ(ledger.fate(1, at(100)), JobFate::kFailed);
  ledger.state_seen(2, {job::kCompleted, {}, ""}, at(150));
  EXPECT_EQ(ledger.fate(2, at(200)), JobFate::kPrinted);
}

TEST(JobEndWords, WhoEndedIt) {
  EXPECT_EQ(kirjuri::job_end_words(5, {job::kCompleted, {}, ""}), "");
  EXPECT_EQ(kirjuri::job_end_words(5, {job::kProcessing, {}, ""}), "");
  EXPECT_EQ(kirjuri::job_end_words(5, {job::kCanceled, {"job-canceled-by-operator"}, "x"}),
            "job 5 was cancelled on the server by an operator");
  // CUPS gives each job it cancels job-canceled-by-user, its own cancels
  // too: its words tell whose cancel it was (texts as cupsd 2.4 sends them).
  const struct {
    const char* message;
    const char* words;
  } cancels[] = {
      {"", "job 5 was cancelled on the server by a user"},
      {"Job canceled by \"anna\"", "job 5 was cancelled on the server by a user"},
      {"Job canceled by user.", "job 5 was cancelled on the server by a user"},
      {"Job canceled.", "job 5 was cancelled on the server by a user"},
      {"Canceling stuck job after 2 seconds.", "job 5 was cancelled on the server: Canceling stuck job after 2 seconds."},
      {"Marking stuck job as completed after 2 seconds.",
       "job 5 was cancelled on the server: Marking stuck job as completed after 2 seconds."},
      {"Job canceled because the destination printer/class has gone away.",
       "job 5 was cancelled on the server: Job canceled because the destination printer/class has gone away."},
  };
  for (const auto& c : cancels)
    EXPECT_EQ(kirjuri::job_end_words(5, {job::kCanceled, {"job-canceled-by-user"}, c.message}), c.words) << c.message;
  // The server's words, safe below the last screen.
  EXPECT_EQ(kirjuri::job_end_words(5, {job::kAborted, {}, "bad\x1b[2Jthing\n"}),
            "job 5 was aborted by the printer: bad?[2Jthing");
}

}  // namespace
