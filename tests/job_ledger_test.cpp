// The print server's job ledger, fed what a server tells over simulated
// time: each case is a script of steps and what the ledger must answer
// after them.
#include "kirjuri/print_module/job_ledger.h"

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

// Each ledger here gets this stall limit. The expected causes spell it out as "20 s" and the look
// times sit on both sides of it: a printer seen idle at 1000 has not stalled at 20999. Changing
// the value means changing those texts and times too.
constexpr milliseconds kStall{20000};

// A job's state with nothing more.
JobReport report(int state) { return {state, {}, "", 0}; }

// The form of job `id`: its reference is 10000 + id.
kirjuri::JobForm form_of(int id) { return {std::to_string(10000 + id)}; }

// One thing the ledger is told, at one moment. The kind decides which of the other fields play()
// reads. The helpers below fill in just those and leave the rest at their defaults, so a case
// reads as a short script.
struct Step {
  // Each kind leads to one ledger call in play(), whose switch has no default: a kind added here
  // without a case there would be passed over and its step would do nothing.
  enum Kind {
    kSubmit, kSubmitHeld, kState, kEvent, kPurge, kEventsRead, kPrinter, kLost, kBack,
    kLostJob, kStop, kStopFromOutside, kUnanswered, kUnansweredHeld, kFound, kNotFound
  } kind;
  // Simulated milliseconds from the start of the script. Nothing sleeps: the number becomes the
  // time argument of the ledger call, so a case that spans a minute still runs at once.
  int at_ms = 0;
  int id = 0;
  // What the server says of the job. A printer step borrows its state field for the printer's own
  // state, and play() ignores the rest of it there.
  JobReport report{};
  // Reasons of the printer, kept apart from the job's reasons in the report because the ledger
  // takes them by another call.
  std::vector<std::string> printer_reasons{};
};

// A job sent free to print. From here on it may come out on paper, so a cancel later leaves its
// form in doubt unless the server told how it ended.
Step submit(int at, int id) { return {Step::kSubmit, at, id}; }
// A job sent held, which the server is to keep until it is released. That it cannot have printed
// meanwhile is what lets a stopped run cancel it without any doubt about the paper.
Step submit_held(int at, int id) { return {Step::kSubmitHeld, at, id}; }
// A state with the time the server says the job started printing.
Step started(int at, int id, int s, long long since, std::vector<std::string> reasons = {}) {
  // The start time is what gives a second printing away. Processing since 1000 and then since 1009
  // is two starts and a failure, while 1000 seen twice is the same printing still going on.
  return {Step::kState, at, id, {s, std::move(reasons), "", since}};
}
// The run stops: the printer side failed (its printing job is cancelled
// too), or it was stopped from outside.
Step stop(int at) { return {Step::kStop, at}; }
// Leaves the job that is printing out of to_cancel() but still takes back the held ones. A later
// stop() in the same script widens it: the job left to finish at 0 is to be cancelled at 60000.
Step stop_from_outside(int at) { return {Step::kStopFromOutside, at}; }
// A job sent as "kirjuri-<id>" whose answer never came, then found under
// `id` or not found.
Step unanswered(int at, int id) { return {Step::kUnanswered, at, id}; }
// Being held matters when the job is then not found: it cannot have printed, so nothing is said of
// it. The same form sent free to print ends as kMayHavePrinted.
Step unanswered_held(int at, int id) { return {Step::kUnansweredHeld, at, id}; }
// Ties the name the job was sent under to the number the server gave it. After that the job can be
// listed in to_cancel(), which speaks of numbers.
Step found(int at, int id) { return {Step::kFound, at, id}; }
// The id serves only to build the name here, since the server has no number to give for a job it
// does not know.
Step not_found(int at, int id) { return {Step::kNotFound, at, id}; }
// What the server answers when asked about the job now. No start time is given, so such a step
// gives the ledger no two starts to compare.
Step state(int at, int id, int s, std::vector<std::string> reasons = {}, std::string message = "") {
  return {Step::kState, at, id, {s, std::move(reasons), std::move(message)}};
}
// Takes the same report as state() but goes in by another call, because an event may be older than
// the last state read. A pending event read after the job was seen printing is no restart. A
// pending state with job-printing at that point is one.
Step event(int at, int id, int s, std::vector<std::string> reasons = {}, std::string message = "") {
  return {Step::kEvent, at, id, {s, std::move(reasons), std::move(message)}};
}
// The server has forgotten the job, which alone does not tell whether it printed. With events the
// ledger waits for a later events_read(), as a completion may still be unread; without events the
// job fails at once.
Step purge(int at, int id) { return {Step::kPurge, at, id}; }
// The server knows the job only as a number: it restarted without it.
Step lost_job(int at, int id) { return {Step::kLostJob, at, id}; }
// Tells that the events were read up to this time, and the time counts, not the place in the list.
// A purge at 800 stays open after a reading at 700 and is decided by one at 900.
Step events_read(int at) { return {Step::kEventsRead, at}; }
// The printer's state and reasons, with job id 0 because no job is meant. The state travels in the
// report, the reasons in their own field.
Step printer_state(int at, int s, std::vector<std::string> reasons = {}) {
  return {Step::kPrinter, at, 0, {s, {}, ""}, std::move(reasons)};
}
// While the server is away its open jobs count as failed and the run's failure is
// kDeviceUnavailable. That is not final: after back() the jobs are followed again and may still
// turn out printed.
Step lost(int at) { return {Step::kLost, at}; }
// Lifts the failure of lost(). What is read next decides the jobs: completed is printed, while a
// job that was printing and now waits again has been put back in the queue.
Step back(int at) { return {Step::kBack, at}; }

// One script and what the ledger must answer after it. All answers are asked for at one moment,
// after the last step has been played.
struct Case {
  const char* what;
  // Whether the server sends events. It goes to the ledger's constructor and decides whether a
  // purged job waits for the events to be read or fails straight away.
  bool events;
  std::vector<Step> steps;
  // May lie well after the last step, so that silence counts: with nothing told after 0, a look at
  // 20000 finds the job stalled.
  int look_at_ms;
  // Only the jobs listed are checked. The case of a held job behind an idle printer names job 2
  // and leaves out job 1, which has completed.
  std::vector<std::pair<int, JobFate>> fates;
  // Number and cause must both match, word for word. Where several jobs failed it is the one sent
  // first that counts: job 2 aborted at 100 and job 1 cancelled at 200 give the cause of job 1.
  std::optional<LedgerFailure> failure;
};

// A moment of simulated time, counted from the clock's zero point and not from now, so that steps
// and looks compare exactly and the results do not depend on the machine's speed.
LedgerTime at(int ms) { return LedgerTime{} + milliseconds(ms); }

// Feeds a script to the ledger in list order, without sorting by time. A case can therefore hand
// over something old after something newer, as a server's events may arrive.
void play(JobLedger& ledger, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.kind) {
      // The form comes from the id, so job 3 carries reference 10003. This is why the expected
      // causes can speak of "form 10003".
      case Step::kSubmit: ledger.submitted(s.id, form_of(s.id), false, at(s.at_ms)); break;
      case Step::kSubmitHeld: ledger.submitted(s.id, form_of(s.id), true, at(s.at_ms)); break;
      case Step::kStop: ledger.stop(true, at(s.at_ms)); break;
      case Step::kStopFromOutside: ledger.stop(false, at(s.at_ms)); break;
      case Step::kUnanswered:
      case Step::kUnansweredHeld:
        // No job number is known yet, so the ledger keeps the job by this name. The kFound and
        // kNotFound cases must build the very same text, or the ledger could not match their
        // answer to the job.
        ledger.sent_unanswered("kirjuri-" + std::to_string(s.id), form_of(s.id), s.kind == Step::kUnansweredHeld,
                               at(s.at_ms));
        break;
      case Step::kFound: ledger.found("kirjuri-" + std::to_string(s.id), s.id, at(s.at_ms)); break;
      case Step::kNotFound: ledger.not_found("kirjuri-" + std::to_string(s.id), at(s.at_ms)); break;
      case Step::kState: ledger.state_seen(s.id, s.report, at(s.at_ms)); break;
      case Step::kEvent: ledger.event_seen(s.id, s.report, at(s.at_ms)); break;
      case Step::kPurge: ledger.purged(s.id, at(s.at_ms)); break;
      case Step::kLostJob: ledger.lost(s.id, at(s.at_ms)); break;
      case Step::kEventsRead: ledger.events_read(at(s.at_ms)); break;
      // The printer's own message is left empty in each script, so the expected causes are made
      // from its state and reasons alone.
      case Step::kPrinter: ledger.printer_seen(s.report.state, s.printer_reasons, "", at(s.at_ms)); break;
      // This text comes back in the expected cause, "lost the print server (Connection refused)",
      // and must be changed together with it.
      case Step::kLost: ledger.server_lost("Connection refused", at(s.at_ms)); break;
      case Step::kBack: ledger.server_back(at(s.at_ms)); break;
    }
  }
}

// Checks two separate answers: the fate of a job and the failure of the run. They may differ: with
// the paper out or the queue stopped the run has a failure while its job is still kPrinting, since
// it can go on once the printer is seen to.
TEST(JobLedger, FatesAndTheRunsFailure) {
  const int kIdle = printer::kIdle, kBusy = printer::kProcessing;
  // The stall cases turn on when the clock starts. Idle from 0 with a job waiting stalls at 20000.
  // A job that ends at 15000 starts it again, so at 30000 only 15 s have passed. A printer busy
  // while our job is not seen printing is at work for someone else and does not stall at all, even
  // at 40000.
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
       LedgerFailure{kit::kDeviceIoError, "form 10001 was cancelled on the server by a user"}},
      {"cancelled by CUPS itself, which names no canceller but says why", true,
       {submit(0, 2), event(300, 2, job::kCanceled, {"job-canceled-by-user"}, "Canceling stuck job after 2 seconds."),
        purge(400, 2), events_read(500)},
       1000, {{2, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "form 10002 was cancelled on the server: Canceling stuck job after 2 seconds."}},
      {"cancelled by the server itself, with its words", true,
       {submit(0, 4), state(300, 4, job::kCanceled, {"none"}, "Printer cannot print with supplied options.")},
       1000, {{4, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "form 10004 was cancelled on the server: Printer cannot print with supplied options."}},
      {"aborted by the printer", true,
       {submit(0, 3), state(300, 3, job::kAborted, {"aborted-by-system"}, "The printer refused the job")},
       1000, {{3, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "form 10003 was aborted by the printer: The printer refused the job"}},
      {"aborted by the print server", true,
       {submit(0, 3), event(300, 3, job::kAborted, {"job-aborted-by-system"})},
       1000, {{3, JobFate::kFailed}}, LedgerFailure{kit::kDeviceIoError, "form 10003 was aborted by the print server"}},
      {"purged without an event: a failure once the events are read", true,
       {submit(0, 7), state(100, 7, job::kProcessing), purge(800, 7), events_read(900)},
       1000, {{7, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "form 10007 is gone from the print server, which never told that it printed"}},
      {"purged, the events not yet read: still open", true,
       {submit(0, 7), purge(800, 7), events_read(700)},
       1000, {{7, JobFate::kPrinting}}, std::nullopt},
      {"purged on a server without events: a failure at once", false,
       {submit(0, 7), purge(800, 7)},
       1000, {{7, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "form 10007 is gone from the print server, which never told that it printed"}},
      {"cancelled while printing: the stop's reasons first, the canceller's after", true,
       {submit(0, 3), event(100, 3, job::kCanceled, {"processing-to-stop-point"}),
        event(150, 3, job::kCanceled, {"job-canceled-by-user"}), purge(200, 3), events_read(300)},
       1000, {{3, JobFate::kFailed}}, LedgerFailure{kit::kDeviceIoError, "form 10003 was cancelled on the server by a user"}},
      {"cancelled while printing: the canceller's state read before the older event", true,
       {submit(0, 3), state(100, 3, job::kCanceled, {"job-canceled-by-user"}),
        event(150, 3, job::kCanceled, {"processing-to-stop-point"}, "Job canceled.")},
       1000, {{3, JobFate::kFailed}}, LedgerFailure{kit::kDeviceIoError, "form 10003 was cancelled on the server by a user"}},
      {"an end once told stays", true,
       {submit(0, 1), event(100, 1, job::kCompleted), state(200, 1, job::kCanceled)},
       1000, {{1, JobFate::kPrinted}}, std::nullopt},
      {"the oldest failure is the run's", true,
       {submit(0, 1), submit(0, 2), state(100, 2, job::kAborted), state(200, 1, job::kCanceled, {"job-canceled-at-device"})},
       1000, {{1, JobFate::kFailed}, {2, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "form 10001 was cancelled at the printer"}},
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
      {"completed, but the printer could not take the document: no form", true,
       {submit(0, 1), state(300, 1, job::kCompleted, {"job-completed-with-errors", "document-format-error"})},
       1000, {{1, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError,
                     "form 10001 did not print: the printer could not take it (document-format-error)"}},
      {"put back in the queue as it printed (a scheduler that restarted)", true,
       {submit(0, 1), state(100, 1, job::kProcessing), lost(500), back(700),
        state(800, 1, job::kPending, {"job-printing"})},
       1000, {{1, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError,
                     "the print server put form 10001, which it had been printing, back in its queue; it may come out again"}},
      {"completed from another start than the one seen: the server ran it again between two looks", true,
       {submit(0, 1), started(100, 1, job::kProcessing, 1000), started(900, 1, job::kCompleted, 1009)},
       1000, {{1, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError,
                     "the print server put form 10001, which it had been printing, back in its queue; it may come out again"}},
      {"printing from a new start", true,
       {submit(0, 1), started(100, 1, job::kProcessing, 1000), started(900, 1, job::kProcessing, 1009)},
       1000, {{1, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError,
                     "the print server put form 10001, which it had been printing, back in its queue; it may come out again"}},
      {"an event of before the job printed, read after, is no restart", true,
       {submit(0, 1), started(100, 1, job::kProcessing, 1000), event(110, 1, job::kPending),
        started(200, 1, job::kProcessing, 1000)},
       1000, {{1, JobFate::kPrinting}}, std::nullopt},
      {"lost by a server that restarted without it", false,
       {submit(0, 1), state(100, 1, job::kProcessing), lost_job(900, 1)},
       1000, {{1, JobFate::kFailed}},
       LedgerFailure{kit::kDeviceIoError, "the print server restarted and lost form 10001"}},
      {"a held job is no stall while the printer is idle", true,
       {submit(0, 1), submit_held(0, 2), state(0, 1, job::kCompleted), printer_state(0, kIdle),
        printer_state(30000, kIdle)},
       40000, {{2, JobFate::kPrinting}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh ledger for each case, as fates, failures and the stall clock would otherwise carry
    // over from the script before.
    JobLedger ledger(kStall, c.events);
    play(ledger, c.steps);
    // The look time goes in with the question because a fate can change with time alone: the same
    // ledger answers kPrinting before the stall limit and kStalled at it.
    for (const auto& [id, fate] : c.fates) EXPECT_EQ(ledger.fate(id, at(c.look_at_ms)), fate) << "job " << id;
    const auto failure = ledger.failure(at(c.look_at_ms));
    EXPECT_EQ(failure.has_value(), c.failure.has_value());
    // Reading an empty optional is undefined, so the contents are compared only when both sides
    // have one. A failure on one side alone has already been reported by the line above, and the
    // loop goes on to the next case.
    if (failure && c.failure) {
      EXPECT_EQ(failure->number, c.failure->number);
      EXPECT_EQ(failure->cause, c.failure->cause);
    }
  }
}

// Follows one ledger through three jobs that end up in different states: 1 completed, 2 printing,
// 3 not heard of until it is purged.
TEST(JobLedger, UnfinishedDropAndTakeBack) {
  JobLedger ledger(kStall, true);
  for (int id : {1, 2, 3}) ledger.submitted(id, form_of(id), false, at(0));
  ledger.state_seen(1, {job::kCompleted, {}, ""}, at(100));
  ledger.state_seen(2, {job::kProcessing, {}, ""}, at(100));
  // The completed job is left out, and the others come in the order they were sent. to_cancel()
  // further down goes the other way round.
  EXPECT_EQ(ledger.unfinished(at(200)), (std::vector<int>{2, 3}));
  // Printed jobs are forgotten altogether: job 1 now answers kUnknown, just like a number that was
  // never submitted.
  ledger.drop_printed(at(200));
  EXPECT_EQ(ledger.fate(1, at(200)), JobFate::kUnknown);
  // What a stop cancels: everything that may still print, the newest
  // first; a job purged may print no more.
  ledger.purged(3, at(300));
  ledger.stop(true, at(300));
  // Job 3 was purged and its events have not been read, so its fate is open, but there is nothing
  // left at the server to cancel. Only job 2 remains.
  EXPECT_EQ(ledger.to_cancel(at(300)), (std::vector<int>{2}));
  // Job 2 is still printing as far as the ledger knows, so the stopped run has to wait for its
  // end.
  EXPECT_TRUE(ledger.settled() == false);
  // Drops the jobs whatever their state, including the two whose end was never told, so neither an
  // unfinished job nor a failure is left for the next run.
  ledger.clear();
  EXPECT_EQ(ledger.unfinished(at(400)), std::vector<int>{});
  EXPECT_FALSE(ledger.failure(at(400)));
}

// A purged job waits for events that may still tell of its end. When no more will come, that wait
// has to end too, or the job would stay open for good.
TEST(JobLedger, EventsThatStopComingDecideThePurgedJobs) {
  JobLedger ledger(kStall, true);
  ledger.submitted(1, form_of(1), false, at(0));
  ledger.submitted(2, form_of(2), false, at(0));
  ledger.purged(1, at(100));
  // No failure yet: the server sends events, and one saying that job 1 completed could still be
  // unread.
  EXPECT_FALSE(ledger.failure(at(100)));
  // Takes no time, unlike events_read(): it settles the jobs already purged, and job 1 fails
  // without any further step.
  ledger.no_more_events();
  EXPECT_EQ(ledger.fate(1, at(100)), JobFate::kFailed);
  // Losing the events does not end the following of jobs. Job 2, which was not purged, is still
  // decided by a state read from the server.
  ledger.state_seen(2, {job::kCompleted, {}, ""}, at(150));
  EXPECT_EQ(ledger.fate(2, at(200)), JobFate::kPrinted);
}

// Walks three jobs through the queue. One at a time is free to print and those behind it are held,
// so that a stop can take them back before they reach paper.
TEST(JobLedger, HeldJobsAreReleasedOneAtATime) {
  JobLedger ledger(kStall, true);
  // The first form goes free; the next waits, held, for its turn.
  EXPECT_FALSE(ledger.one_released());
  ledger.submitted(1, form_of(1), false, at(0));
  // True as soon as job 1 has gone free, which tells the sender to send the next one held.
  EXPECT_TRUE(ledger.one_released());
  ledger.submitted(2, form_of(2), true, at(10));
  EXPECT_EQ(ledger.unfinished(at(20)), (std::vector<int>{1, 2}));
  // Job 1 is free and has not ended, so job 2 keeps waiting. Seeing job 1 start to print, just
  // below, does not change that; only its end does.
  EXPECT_EQ(ledger.to_release(), std::nullopt);
  ledger.state_seen(1, report(job::kProcessing), at(100));
  EXPECT_EQ(ledger.to_release(), std::nullopt);
  ledger.state_seen(1, report(job::kCompleted), at(2000));
  EXPECT_EQ(ledger.to_release(), 2);
  // Job 2 is now the free one, so to_release() has nothing more to offer. The time given here is
  // also where its expected end is counted from.
  ledger.released(2, at(2010));
  EXPECT_EQ(ledger.to_release(), std::nullopt);
  ledger.submitted(3, form_of(3), true, at(2020));
  // The last one took 2 s from its start to its end: this one is not
  // looked at much before three quarters of that.
  EXPECT_EQ(ledger.expected_end(), at(2010 + 1500));
  // A server that holds nothing: a job sent held waits as pending, free
  // to print, and nothing more is released behind it.
  ledger.state_seen(2, report(job::kCompleted), at(4000));
  // Job 3 was sent held and never released, yet the server calls it pending rather than held. It
  // thus takes the place of the free job although released() was not called for it.
  ledger.state_seen(3, report(job::kPending), at(4000));
  EXPECT_EQ(ledger.to_release(), std::nullopt);
  EXPECT_TRUE(ledger.one_released());
}

// The same situation as when job 2 came up for release in the test before, but with a stop in
// between.
TEST(JobLedger, NothingIsReleasedOnceTheRunStopped) {
  JobLedger ledger(kStall, true);
  ledger.submitted(1, form_of(1), false, at(0));
  ledger.submitted(2, form_of(2), true, at(0));
  ledger.state_seen(1, report(job::kCompleted), at(100));
  // Without this stop the end of job 1 would make job 2 the next to release. Releasing it now
  // would print a form the run has given up.
  ledger.stop(true, at(100));
  EXPECT_EQ(ledger.to_release(), std::nullopt);
  // The held job is not merely left where it is: it moves to the list to cancel, as it would
  // otherwise stay in the server's queue.
  EXPECT_EQ(ledger.to_cancel(at(100)), (std::vector<int>{2}));
}

// A run that stopped, step by step: what is to be cancelled, whether it is
// settled, and what the printer side tells the clerk.
struct Settling {
  // A text that begins with "..." carries on from the case before it, so the two are best read and
  // moved together.
  const char* what;
  std::vector<Step> steps;
  // Used for to_cancel() alone. The other answers checked here take no time and depend on the
  // steps only.
  int look_at_ms;
  // Newest first, so the forms furthest from the paper are taken back before the one that may be
  // printing: with 2 printing and 3 held the order is 3, 2.
  std::vector<int> to_cancel;
  // True when no form is left that may still print or is being taken back. A form whose fate stays
  // unknown for good does not hold it up.
  bool settled;
  // The last form printed (none: "").
  std::string last_printed;
  // The forms the clerk has to know about, oldest first. One that simply printed, or was held and
  // cancelled, is not listed. One that printed twice is listed and can be the last printed as
  // well.
  std::vector<kit::FormOnPrinter> forms;
  // One sentence for each form that ends in doubt. As long as a form can still be decided it
  // brings no news.
  std::vector<std::string> news;
};

// Checks that a form is called in doubt exactly when the paper is. Held and cancelled means it did
// not print. Free to print when it was cancelled or lost means it may have printed. Started twice
// means it may be there twice, even if the second printing was cancelled.
TEST(JobLedger, AStoppedRunIsSettledJobByJob) {
  using O = kit::FormOutcome;
  // Builds the reference the way form_of() does, so f(2, ...) is the form of job 2 with reference
  // 10002.
  const auto f = [](int id, O outcome) { return kit::FormOnPrinter{std::to_string(10000 + id), false, outcome}; };
  // The start times tell a requeued job from one printed again. Pending with the old start 1000
  // and then cancelled gives kMayHavePrinted. Processing from 1008 after 1000 gives kMayBeTwice,
  // and if that one completes, 10002 is the last form printed too.
  const Settling cases[] = {
      {"nothing sent", {stop(0)}, 0, {}, true, "", {}, {}},
      {"the held form is cancelled at once; a stop from outside lets the one printing finish",
       {submit(0, 1), submit_held(0, 2), state(100, 1, job::kProcessing), stop_from_outside(200)},
       300, {2}, false, "", {f(1, O::kMayStillPrint), f(2, O::kBeingTakenBack)}, {}},
      {"... and once both have ended, all is settled: the last form printed is the one that finished",
       {submit(0, 1), submit_held(0, 2), state(100, 1, job::kProcessing), stop_from_outside(200),
        state(300, 2, job::kCanceled, {"job-canceled-by-user"}), state(900, 1, job::kCompleted)},
       1000, {}, true, "10001", {}, {}},
      {"going on behind the clerk's form takes back the one printing too: it may have printed",
       {submit(0, 1), submit_held(0, 2), state(100, 1, job::kProcessing), stop(200),
        state(300, 2, job::kCanceled), state(300, 1, job::kCanceled, {"processing-to-stop-point"})},
       400, {}, true, "", {f(1, O::kMayHavePrinted)},
       {"form 10001 was printing when it was stopped; it may have printed"}},
      {"the cancel failed (the server gone): asked again, nothing settled",
       {submit(0, 1), state(0, 1, job::kCompleted), submit(0, 2), submit_held(0, 3), state(100, 2, job::kProcessing),
        lost(500), stop(500)},
       9000, {3, 2}, false, "10001", {f(2, O::kMayStillPrint), f(3, O::kBeingTakenBack)}, {}},
      {"the server back: a job completed after the failure, the held one cancelled",
       {submit(0, 2), submit_held(0, 3), state(100, 2, job::kProcessing), lost(500), stop(500), back(8000),
        state(8000, 2, job::kCompleted), state(8001, 3, job::kCanceled)},
       8100, {}, true, "10002", {}, {}},
      {"the server back, the job it was printing put back in its queue, then cancelled before it printed again",
       {submit(0, 2), submit_held(0, 3), started(100, 2, job::kProcessing, 1000), lost(500), stop(500),
        back(8000), started(8000, 2, job::kPending, 1000, {"job-printing"}), state(8100, 2, job::kCanceled),
        state(8100, 3, job::kCanceled)},
       8200, {}, true, "", {f(2, O::kMayHavePrinted)},
       {"form 10002 was printing when it was stopped; it may have printed"}},
      {"the server back, the job it was printing started again: twice on paper, however it ends",
       {submit(0, 2), started(100, 2, job::kProcessing, 1000), lost(500), stop(500), back(8000),
        started(8000, 2, job::kProcessing, 1008), state(8100, 2, job::kCanceled, {"processing-to-stop-point"})},
       8200, {}, true, "", {f(2, O::kMayBeTwice)},
       {"form 10002 was printed again by the print server; it may be on paper twice"}},
      {"... or seen only as completed, from another start",
       {submit(0, 2), started(100, 2, job::kProcessing, 1000), stop(500), started(8500, 2, job::kCompleted, 1008)},
       8600, {}, true, "10002", {f(2, O::kMayBeTwice)},
       {"form 10002 was printed again by the print server; it may be on paper twice"}},
      {"... or completed again",
       {submit(0, 2), started(100, 2, job::kProcessing, 1000), lost(500), stop(500), back(8000),
        started(8000, 2, job::kProcessing, 1008), state(8500, 2, job::kCompleted)},
       8600, {}, true, "10002", {f(2, O::kMayBeTwice)},
       {"form 10002 was printed again by the print server; it may be on paper twice"}},
      {"free to print when the server went, never seen printing, cancelled once it is back: it may have printed",
       {submit(0, 2), lost(500), stop(500), back(8000), state(8000, 2, job::kCanceled)},
       8100, {}, true, "", {f(2, O::kMayHavePrinted)},
       {"form 10002 was printing when it was stopped; it may have printed"}},
      {"forgotten by the server after the stop: settled, its fate unknown; a held one could not print",
       {submit(0, 1), submit_held(0, 2), stop(100), purge(200, 1), purge(200, 2), events_read(250)},
       300, {}, true, "", {f(1, O::kMayHavePrinted)},
       {"form 10001 is gone from the print server, which never told whether it printed"}},
      {"forgotten, then an event read after tells it completed: printed",
       {submit(0, 1), state(0, 1, job::kProcessing), stop_from_outside(100), purge(200, 1),
        event(250, 1, job::kCompleted), events_read(250)},
       300, {}, true, "10001", {}, {}},
      {"forgotten, the events not yet read: not settled",
       {submit(0, 1), state(0, 1, job::kProcessing), stop_from_outside(100), purge(200, 1)},
       300, {}, false, "", {f(1, O::kMayStillPrint)}, {}},
      {"lost by the server as it restarted, while it printed: it may have printed",
       {submit(0, 1), state(0, 1, job::kProcessing), submit_held(0, 2), lost(100), stop(100), back(8000),
        lost_job(8000, 1), state(8000, 2, job::kCanceled), events_read(8001)},
       8100, {}, true, "", {f(1, O::kMayHavePrinted)},
       {"form 10001 was lost by the print server as it restarted; it may have printed"}},
      {"an answer that never came: looked for, found, and cancelled",
       {submit(0, 1), unanswered_held(10, 2), stop(100), found(200, 2)},
       300, {2, 1}, false, "", {f(1, O::kMayStillPrint), f(2, O::kBeingTakenBack)}, {}},
      {"an answer that never came, not at the server: held, it never printed",
       {submit(0, 1), state(0, 1, job::kCompleted), unanswered_held(10, 2), stop(100), not_found(200, 2)},
       300, {}, true, "10001", {}, {}},
      {"... sent free to print, it may have printed and been forgotten",
       {unanswered(10, 2), stop(100), not_found(200, 2)},
       300, {}, true, "", {f(2, O::kMayHavePrinted)},
       {"form 10002 was sent, and the print server never answered for it; it may have printed"}},
      {"the form left to finish is left while the clerk decides, however long it takes",
       {submit(0, 1), state(0, 1, job::kProcessing), printer_state(0, printer::kProcessing), stop_from_outside(0),
        printer_state(60000, printer::kProcessing)},
       60000, {}, false, "", {f(1, O::kMayStillPrint)}, {}},
      {"... and taken back once the clerk goes on",
       {submit(0, 1), state(0, 1, job::kProcessing), stop_from_outside(0), stop(60000)},
       60000, {1}, false, "", {f(1, O::kMayStillPrint)}, {}},
  };
  for (const Settling& c : cases) {
    SCOPED_TRACE(c.what);
    // Each of these servers sends events, so a purge in a script settles nothing until an
    // events_read() follows it.
    JobLedger ledger(kStall, true);
    play(ledger, c.steps);
    EXPECT_EQ(ledger.to_cancel(at(c.look_at_ms)), c.to_cancel);
    EXPECT_EQ(ledger.settled(), c.settled);
    const kit::PrinterSide side = ledger.side();
    EXPECT_TRUE(side.confirms);
    // The printer side works out its own answer from the forms it carries, and it has to agree
    // with the ledger's.
    EXPECT_EQ(side.settled(), c.settled);
    // The reference is looked at only when something has printed; otherwise an empty text stands
    // for "none", as in the table.
    EXPECT_EQ(side.any_printed ? side.last_printed.reference : "", c.last_printed);
    EXPECT_EQ(side.forms, c.forms);
    // Asking for the news also empties it, so this must be the first call for it in the round: an
    // earlier one would take the sentences away and leave this comparison with nothing.
    EXPECT_EQ(ledger.news(), c.news);
    // Each told once.
    EXPECT_EQ(ledger.news(), std::vector<std::string>{});
  }
}

// The clerk needs the last printed form to know where to go on, so it has to survive the clearing
// that makes the ledger ready for another run.
TEST(JobLedger, TheLastFormPrintedOutlivesTheRun) {
  JobLedger ledger(kStall, true);
  // Marked as an alignment page, unlike the form sent after it, so the check at the end can tell
  // which of the two was remembered.
  ledger.submitted(1, {"123456789012345678", true}, false, at(0));
  ledger.state_seen(1, report(job::kCompleted), at(100));
  ledger.submitted(2, form_of(2), false, at(200));
  ledger.stop(true, at(300));
  // The second form ends as cancelled and so must not replace the first as the last one printed.
  // With it both jobs have ended, which is why no unsettled words are left.
  ledger.state_seen(2, report(job::kCanceled), at(400));
  EXPECT_EQ(ledger.unsettled_words(), std::vector<std::string>{});
  // Takes away the forms and the stop but keeps the last printed form. The ledger no longer counts
  // as stopped afterwards, so a new run is not held back by the old one.
  ledger.clear();
  const kit::PrinterSide side = ledger.side();
  EXPECT_TRUE(side.any_printed);
  EXPECT_TRUE(side.last_printed.alignment);
  EXPECT_TRUE(side.forms.empty());
  EXPECT_FALSE(ledger.stopped());
}

TEST(FormWords, HowAFormIsNamed) {
  EXPECT_EQ(kirjuri::form_words({"10045"}), "form 10045");
  // The reference of an alignment page is a sample and not a number the clerk knows, so the flag
  // decides and the reference is not named.
  EXPECT_EQ(kirjuri::form_words({"123456789012345678", true}), "the alignment page");
  EXPECT_EQ(kirjuri::form_words({""}), "the form of an empty line");
  // The escape character becomes "?" and the rest stays readable. Passed on as it is, it would
  // make the terminal clear the screen instead of showing the name.
  EXPECT_EQ(kirjuri::form_words({"a\x1b[2J"}), "form a?[2J");
  // A long reference is cut to its first 40 characters with "..." behind them, so 50 sevens come
  // out as 40 and the dots.
  EXPECT_EQ(kirjuri::form_words({std::string(50, '7')}), "form " + std::string(40, '7') + "...");
}

// The words depend on state, reasons and message together. A job that completed or has not ended
// gives none, so an empty answer means there is no bad end to report.
TEST(JobEndWords, WhoEndedIt) {
  const kirjuri::JobForm form{"10045"};
  EXPECT_EQ(kirjuri::job_end_words(form, {job::kCompleted, {}, ""}), "");
  EXPECT_EQ(kirjuri::job_end_words(form, {job::kProcessing, {}, ""}), "");
  // The reason already names who cancelled, so the message "x" does not appear in the words.
  EXPECT_EQ(kirjuri::job_end_words(form, {job::kCanceled, {"job-canceled-by-operator"}, "x"}),
            "form 10045 was cancelled on the server by an operator");
  // CUPS gives each job it cancels job-canceled-by-user, its own cancels
  // too: its words tell whose cancel it was (texts as cupsd 2.4 sends them).
  const struct {
    // A user name in the message does not reach the words either: a cancel by a user reads the
    // same whether the server named one, named none or sent no text.
    const char* message;
    const char* words;
  } cancels[] = {
      {"", "form 10045 was cancelled on the server by a user"},
      {"Job canceled by \"anna\"", "form 10045 was cancelled on the server by a user"},
      {"Job canceled by user.", "form 10045 was cancelled on the server by a user"},
      {"Job canceled.", "form 10045 was cancelled on the server by a user"},
      {"Canceling stuck job after 2 seconds.", "form 10045 was cancelled on the server: Canceling stuck job after 2 seconds."},
      {"Marking stuck job as completed after 2 seconds.",
       "form 10045 was cancelled on the server: Marking stuck job as completed after 2 seconds."},
      {"Job canceled because the destination printer/class has gone away.",
       "form 10045 was cancelled on the server: Job canceled because the destination printer/class has gone away."},
  };
  for (const auto& c : cancels)
    EXPECT_EQ(kirjuri::job_end_words(form, {job::kCanceled, {"job-canceled-by-user"}, c.message}), c.words) << c.message;
  // The server's words, safe below the last screen.
  EXPECT_EQ(kirjuri::job_end_words(form, {job::kAborted, {}, "bad\x1b[2Jthing\n"}),
            "form 10045 was aborted by the printer: bad?[2Jthing");
}

}  // namespace
