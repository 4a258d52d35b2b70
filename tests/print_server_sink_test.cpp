// The print server sink against a print server of the tests' own
// (support/fake_print_server.h): a run's jobs held and released one at a
// time, a stopped run's jobs taken back while the server is away and when
// it is back, a stop from outside that leaves the printing form to finish,
// a job the server puts back in its queue, and a raw queue in front of a
// printer that takes no raw text.
#include "kirjuri/print_module/print_server_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kirjuri/pages/form_types.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/model/printer_failures.h"
#include "support/failure_of.h"
#include "support/fake_print_server.h"

namespace {

using namespace std::chrono_literals;
using kirjuri::Destination;
using kit::FormOnPrinter;
using kit::FormOutcome;
using Kind = Destination::Kind;
using testing_support::FakePrintServer;
using testing_support::failure_of;
namespace ipp_job = kit::ipp_job;

const Destination kQueue{Kind::kCupsQueue, "forms"};
// No test comes near the stall limit: the server's printer moves on with
// the sink's requests.
const kirjuri::PrinterLimits kLimits{20s, 20s};

struct StopSwitch : kit::StopLook {
  bool on = false;
  bool stop_requested() override { return on; }
};

std::string reference(int n) { return std::to_string(10000 + n); }
std::string bytes(int n) { return "\r\n\r\n" + std::string(20, ' ') + reference(n) + "\r\n"; }

// Where `entry` stands in the server's log; the log's end when it is not
// there.
std::size_t at(const FakePrintServer& server, const std::string& entry) {
  return static_cast<std::size_t>(std::find(server.log.begin(), server.log.end(), entry) - server.log.begin());
}

class PrintServerSink : public testing::Test {
 protected:
  std::unique_ptr<kirjuri::PrinterSink> sink(const Destination& destination = kQueue) {
    return kirjuri::print_server_sink(destination, {&brk, &causes, nullptr, &stop}, kLimits, server);
  }
  // Form n: what it is, then its bytes.
  static void print(kirjuri::PrinterSink& sink, int n) {
    sink.next_form({*kirjuri::form_type(1), false, reference(n)});
    sink.write(bytes(n));
  }
  // Asks the printer side again until `done` says so (at most a hundred
  // times), and answers what it knows then.
  template <class Done>
  kit::PrinterSide settled_until(kirjuri::PrinterSink& sink, Done done) {
    kit::PrinterSide side = sink.settle(0ms);
    for (int i = 0; i < 100 && !done(side); ++i) side = sink.settle(100ms);
    EXPECT_TRUE(done(side));
    return side;
  }
  // The first form prints, on and on; the second is sent held behind it,
  // and the run is stopped from outside (Esc) while the sink waits to
  // release it.
  void stopped_behind_a_printing_form(kirjuri::PrinterSink& sink) {
    server.print_requests = 1 << 20;
    print(sink, 1);
    server.after = [&](FakePrintServer& s, int op) {
      if (op == IPP_OP_PRINT_JOB && s.jobs.size() == 2) stop.on = true;
    };
    EXPECT_EQ(failure_of([&] { print(sink, 2); }), kit::kUserStop);
    server.after = nullptr;
    // As the dialogue's watch ends with the form.
    stop.on = false;
    ASSERT_EQ(server.jobs.size(), 2u);
    ASSERT_EQ(server.job(1).state, ipp_job::kProcessing);
    ASSERT_EQ(server.job(2).state, ipp_job::kHeld);
  }

  FakePrintServer server;
  kit::BreakFlag brk;
  kit::FailureCauses causes;
  StopSwitch stop;
};

TEST_F(PrintServerSink, ARunsJobsReachThePrinterOneAtATimeOnAQueueAndTwoAtATimeOnAPrinter) {
  const struct {
    const char* what;
    Destination destination;
    bool events;
    bool held;  // the jobs behind the first are sent held
  } cases[] = {
      {"a raw CUPS queue", kQueue, true, true},
      {"a queue that gives no events", kQueue, false, true},
      {"a printer spoken to directly", {Kind::kIppPrinter, "ipp://printer.test/ipp/print"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakePrintServer();
    server.formats = {"application/vnd.cups-raw"};
    server.offers_events = c.events;
    causes = {};
    {
      const auto s = sink(c.destination);
      for (int n = 1; n <= 4; ++n) print(*s, n);
      s->close();
      const kit::PrinterSide side = s->settle(0ms);
      EXPECT_TRUE(side.confirms);
      EXPECT_EQ(side.last_printed, (FormOnPrinter{reference(4), false, FormOutcome::kPrinted}));
      EXPECT_TRUE(side.forms.empty());
    }
    ASSERT_EQ(server.jobs.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(n);
      const FakePrintServer::Job& job = server.job(n);
      EXPECT_EQ(job.document, bytes(n));
      EXPECT_EQ(job.state, ipp_job::kCompleted);
      EXPECT_EQ(job.sent_held, c.held && n > 1);
      EXPECT_EQ(job.cancels, 0);
      // Each held job is released once the one before it completed, before
      // the sink takes the next form.
      if (job.sent_held) {
        EXPECT_LT(at(server, "done " + std::to_string(n - 1)), at(server, "released " + std::to_string(n)));
        EXPECT_LT(at(server, "released " + std::to_string(n)), at(server, "sent " + std::to_string(n + 1) + " held"));
      }
    }
    EXPECT_EQ(server.most_free(), c.held ? 1 : 2);
    EXPECT_EQ(causes.lines(), std::vector<std::string>{});
  }
}

TEST_F(PrintServerSink, AStopFromOutsideLeavesThePrintingFormToFinishAndTakesBackTheRest) {
  const auto s = sink();
  stopped_behind_a_printing_form(*s);
  s->cancel();
  kit::PrinterSide side = settled_until(*s, [](const kit::PrinterSide& p) {
    return p.forms == std::vector<FormOnPrinter>{{reference(1), false, FormOutcome::kMayStillPrint}};
  });
  EXPECT_EQ(server.job(2).state, ipp_job::kCanceled);
  // The form on the printer is never cut off: it prints to its end.
  EXPECT_EQ(server.job(1).cancels, 0);
  server.finish_printing();
  side = settled_until(*s, [](const kit::PrinterSide& p) { return p.settled(); });
  EXPECT_EQ(side.last_printed, (FormOnPrinter{reference(1), false, FormOutcome::kPrinted}));
  EXPECT_TRUE(side.forms.empty());
  EXPECT_EQ(server.job(1).state, ipp_job::kCompleted);
  EXPECT_EQ(server.job(1).cancels, 0);
  // The run goes on behind it: nothing of the stopped one is left to hold
  // its next form back.
  server.print_requests = 3;
  print(*s, 3);
  s->close();
  EXPECT_EQ(server.job(3).document, bytes(3));
  EXPECT_FALSE(server.job(3).sent_held);
  EXPECT_EQ(server.job(3).state, ipp_job::kCompleted);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{});
}

TEST_F(PrintServerSink, ARunThatGoesOnAtOnceTakesBackTheFormStillPrintingToo) {
  const auto s = sink();
  stopped_behind_a_printing_form(*s);
  s->cancel();
  // The clerk names the form to go on from before the first one finished:
  // the open takes it back, as nothing of the stopped run may print behind
  // the run that goes on.
  print(*s, 3);
  server.print_requests = 3;
  EXPECT_EQ(server.job(1).state, ipp_job::kCanceled);
  EXPECT_EQ(server.job(1).cancels, 1);
  EXPECT_EQ(server.job(2).state, ipp_job::kCanceled);
  EXPECT_LT(at(server, "cancelled 1"), at(server, "sent 3"));
  EXPECT_FALSE(server.job(3).sent_held);
  s->close();
  EXPECT_EQ(server.job(3).state, ipp_job::kCompleted);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{
                                "printer cups:forms: form 10001 was printing when it was stopped; it may have printed"});
}

TEST_F(PrintServerSink, TheServerAwayAndBackDuringAStoppedRunHasItsJobsCancelledUntilTheEndIsTold) {
  const auto s = sink();
  stopped_behind_a_printing_form(*s);
  server.reachable = false;
  s->cancel();
  // Nothing can be asked: both forms are still out of kirjuri's hands.
  kit::PrinterSide side = s->settle(300ms);
  EXPECT_EQ(side.forms, (std::vector<FormOnPrinter>{{reference(1), false, FormOutcome::kMayStillPrint},
                                                    {reference(2), false, FormOutcome::kBeingTakenBack}}));
  EXPECT_EQ(server.job(2).cancels, 0);
  // Back, and the first cancel lost on its way: it is sent again until the
  // server has told the job's end.
  server.reachable = true;
  server.lose = {IPP_OP_CANCEL_JOB};
  side = settled_until(*s, [](const kit::PrinterSide& p) {
    return std::none_of(p.forms.begin(), p.forms.end(),
                        [](const FormOnPrinter& f) { return f.outcome == FormOutcome::kBeingTakenBack; });
  });
  EXPECT_LT(at(server, "lost Cancel-Job"), at(server, "cancelled 2"));
  EXPECT_EQ(server.job(2).state, ipp_job::kCanceled);
  EXPECT_EQ(server.job(2).cancels, 1);
  EXPECT_EQ(server.job(1).cancels, 0);
  server.finish_printing();
  side = settled_until(*s, [](const kit::PrinterSide& p) { return p.settled(); });
  EXPECT_EQ(side.last_printed, (FormOnPrinter{reference(1), false, FormOutcome::kPrinted}));
  EXPECT_EQ(server.job(1).state, ipp_job::kCompleted);
}

TEST_F(PrintServerSink, AJobPutBackInItsQueueFailsTheRunAndIsTakenBack) {
  const struct {
    const char* what;
    std::vector<std::string> reasons;
    bool again_at_once;
  } cases[] = {
      {"it waits again", {"none"}, false},
      {"it waits with job-printing, after the scheduler restarted", {"job-printing"}, false},
      {"it prints again from a new start", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakePrintServer();
    causes = {};
    const auto s = sink();
    server.print_requests = 1 << 20;
    print(*s, 1);
    // Once the sink has seen the first form printing, the server puts it
    // back.
    bool put_back = false;
    server.after = [&](FakePrintServer& fake, int op) {
      if (put_back || op != IPP_OP_GET_JOB_ATTRIBUTES || fake.job(1).state != ipp_job::kProcessing) return;
      put_back = true;
      fake.put_back(1, c.reasons, c.again_at_once);
    };
    EXPECT_EQ(failure_of([&] { print(*s, 2); }), kit::kDeviceIoError);
    server.after = nullptr;
    ASSERT_FALSE(causes.lines().empty());
    EXPECT_EQ(causes.lines()[0], "printer cups:forms: the print server put form 10001, which it had been printing, "
                                 "back in its queue; it may come out again");
    EXPECT_EQ(s->settle(0ms).cause, kit::StopCause::kServerGone);
    // What it may print again is taken back, the form behind it too.
    settled_until(*s, [](const kit::PrinterSide& p) { return p.settled(); });
    EXPECT_EQ(server.job(1).state, ipp_job::kCanceled);
    EXPECT_EQ(server.job(2).state, ipp_job::kCanceled);
  }
}

TEST_F(PrintServerSink, ARawQueueFeedingAPrinterThatTakesNoRawTextIsRefusedAtTheOpen) {
  const std::vector<std::string> pages_only = {"application/pdf", "image/pwg-raster"};
  const struct {
    const char* what;
    std::string device;
    std::optional<std::vector<std::string>> behind;
    bool refused;
  } cases[] = {
      {"an IPP printer that takes only pages", "ipp://printer.test:8631/ipp/print", pages_only, true},
      {"an IPP printer that takes plain text", "ipp://printer.test:8631/ipp/print",
       std::vector<std::string>{"text/plain", "application/pdf"}, false},
      {"an IPP printer that does not answer", "ipp://printer.test:8631/ipp/print", std::nullopt, false},
      // Its credentials would be remembered for a printer nobody named.
      {"an ipps printer, not asked", "ipps://printer.test/ipp/print", pages_only, false},
      {"a printer on a socket", "socket://printer.test:9100", pages_only, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakePrintServer();
    server.device_uri = c.device;
    server.behind_formats = c.behind;
    causes = {};
    const auto s = sink();
    if (!c.refused) {
      EXPECT_EQ(failure_of([&] { s->open(); }), 0);
      continue;
    }
    EXPECT_EQ(failure_of([&] { s->open(); }), kit::kDeviceUnavailable);
    EXPECT_EQ(causes.lines(),
              std::vector<std::string>{
                  "printer cups:forms: the raw queue forms feeds ipp://printer.test:8631/ipp/print, which takes no "
                  "raw text (application/pdf, image/pwg-raster): give the queue a driver (lpadmin -p forms -m "
                  "everywhere) or name the printer itself (KIRJURI_PRINTER=ipp://printer.test:8631/ipp/print)"});
    EXPECT_EQ(s->settle(0ms).cause, kit::StopCause::kRefused);
    // Nothing was sent.
    EXPECT_EQ(server.asked(IPP_OP_PRINT_JOB), 0);
  }
}

}  // namespace
