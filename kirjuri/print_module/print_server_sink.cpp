// The print server sink: one IPP job per form through its link to the
// destination, the jobs' fates kept by the job ledger, paced (pacing.h),
// told by the states and the events (job_events.h), and taken back when
// the run stops (taking_back.h). The sink drives them and turns a request
// that got no answer, and whatever the ledger finds wrong, into the run's
// failure.
#include "kirjuri/print_module/print_server_sink.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kirjuri/print_module/ipp_answers.h"
#include "kirjuri/print_module/ipp_client.h"
#include "kirjuri/print_module/job_events.h"
#include "kirjuri/print_module/job_ledger.h"
#include "kirjuri/print_module/pacing.h"
#include "kirjuri/print_module/printer_check.h"
#include "kirjuri/print_module/server_link.h"
#include "kirjuri/print_module/taking_back.h"
#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

using namespace kit;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A name for the run's jobs that no other run gives: a job the server took
// without our hearing of it is found by its name.
std::string run_tag() {
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08" PRIx32, static_cast<std::uint32_t>(random()));
  return tag;
}

JobForm job_form(const FormFacts& facts) { return {facts.reference, facts.alignment}; }

class ServerSink final : public PrinterSink, private RunAsks {
 public:
  // A CUPS queue, the CUPS default or an IPP printer.
  ServerSink(const Destination& destination, const SinkContext& context, const PrinterLimits& limits,
             IppSides& sides)
      : PrinterSink(destination, context, limits),
        sides_(sides),
        link_(destination, sides.side(context.brk, context.stop)),
        ledger_(limits.stall, false),
        events_(link_, ledger_),
        pacing_(link_, ledger_, *this),
        taking_back_(link_, ledger_, events_, context.brk),
        run_tag_(run_tag()) {}
  ~ServerSink() override;

  void open() override;
  void next_form(const FormFacts& facts) override { form_ = facts; }
  void write(std::string_view bytes) override;
  void close() override;
  void cancel() noexcept override;
  PrinterSide settle(std::chrono::milliseconds budget) noexcept override;

 private:
  // Connected, or a failure once the server has not answered for
  // `patience` (none: the stall limit).
  void connect(std::optional<milliseconds> patience = std::nullopt);
  // The queue of the CUPS default, and the requests' printer.
  void resolve();
  Ipp ask(ipp_t* request, const std::string& what, int passing = 0, int data_fd = -1) override;
  void look() override;
  void nap(milliseconds nap) override { end_wait(waiter().nap(nap)); }
  // The form's document: its bytes, or its page.
  std::string document_of(std::string_view bytes);
  void submit(std::string_view document);

  // ---- a stopped run ----
  // The one way a run stops, whoever stops it (a failure of the sink's
  // own, or a stop from outside): the form that prints may finish, the rest
  // is taken back, the first try within a second.
  void stop_run() noexcept;
  // A try within `budget` at ending the stopped run's jobs; what it learnt
  // is told.
  void settle_for(milliseconds budget) noexcept;
  // The stopped run's jobs all ended before the next run sends a form, or
  // a failure once they have not within the stall limit.
  void settle_before_run();
  // Stops the run, takes back what is queued, then fails.
  [[noreturn]] void fail_run(int number, const std::string& cause, StopCause kind);
  // Fails, and remembers why for the recovery screen.
  [[noreturn]] void fail_as(int number, const std::string& cause, StopCause kind);
  // The kind of a request's failure, from its failure number.
  StopCause unreachable() const { return link_.direct() ? StopCause::kPrinterSilent : StopCause::kServerGone; }

  IppSides& sides_;
  ServerLink link_;
  JobLedger ledger_;
  JobEvents events_;
  Pacing pacing_;
  TakingBack taking_back_;
  PrintWay way_;          // raw or pages, and the jobs' format
  FormFacts form_;        // of the form whose bytes come next
  bool ready_ = false;    // resolved and its way chosen since the last close
  StopCause stop_cause_ = StopCause::kUnknown;
  // A job is sent under a name of its own. One whose answer never came
  // (the server lost, no answer in time, a break) may be at the server all
  // the same: it is looked for when the run's jobs are ended.
  std::string run_tag_;
  unsigned sent_ = 0;
  std::optional<OnItsWay> on_its_way_;
};

ServerSink::~ServerSink() {
  // The program ends: nothing of the run may print behind it unknown. The
  // form that prints has a last moment to finish, then it is taken back
  // too; the forms that may still print are told.
  taking_back_.stop(false, on_its_way_);
  settle_for(TakingBack::kLastTry);
  taking_back_.stop(true, on_its_way_);
  settle_for(TakingBack::kLastTry);
  try {
    const std::vector<std::string> left = ledger_.unsettled_words();
    for (const std::string& words : left)
      tell(kDeviceIoError, words + ": the print server could not be asked to take it back");
  } catch (...) {
  }
}

void ServerSink::connect(std::optional<milliseconds> patience) {
  if (!link_.locate()) fail(kDeviceUnavailable, "not a printer's address (ipp://HOST[:PORT]/PATH)");
  const milliseconds wait = patience.value_or(limits().stall);
  const IppSide::Connection c = link_.connect(wait);
  const std::string server = link_.server().words();
  switch (c.reach) {
    case IppSide::Reach::kConnected: return;
    // Either way the run's jobs are taken back once it answers again.
    case IppSide::Reach::kRefused:
      fail_run(kDeviceUnavailable, "cannot reach the print server at " + server, unreachable());
    case IppSide::Reach::kNoAnswer:
      fail_run(kDeviceUnavailable, "the print server at " + server + " did not answer within " + duration_words(wait),
               unreachable());
    case IppSide::Reach::kUntrusted: fail_run(kPermissionDenied, c.why, StopCause::kNotAllowed);
  }
}

Ipp ServerSink::ask(ipp_t* request, const std::string& what, int passing, int data_fd) {
  try {
    connect();
  } catch (...) {
    ippDelete(request);
    throw;
  }
  IppSide::Answer a = link_.ask(request, limits().stall, data_fd);
  switch (a.outcome) {
    case IppSide::Outcome::kAnswered:
      // Answered, whatever it says: a job refused is not at the server.
      on_its_way_.reset();
      break;
    case IppSide::Outcome::kNoAnswer:
      fail_run(kDeviceTimeout, what + ": the print server did not answer within " + duration_words(limits().stall),
               unreachable());
    case IppSide::Outcome::kLost:
      ledger_.server_lost(a.message, Clock::now());
      fail_run(kDeviceUnavailable, what + ": lost the print server (" + a.message + ")", unreachable());
    case IppSide::Outcome::kNotFound:
      fail_run(kDeviceUnavailable,
               link_.direct() ? "the printer has no such queue (HTTP 404 Not Found)" : "no such queue on the print server",
               StopCause::kUnknown);
  }
  if (a.status < IPP_STATUS_ERROR_BAD_REQUEST) return std::move(a.ipp);
  if (passing && a.status == passing) return nullptr;
  const int number = printer_request_failure(a.status);
  const StopCause kind = request_failure_kind(a.status);
  if (a.status == IPP_STATUS_ERROR_NOT_FOUND)
    fail_run(number, link_.direct() ? "no such printer" : "no such queue on the print server", kind);
  fail_run(number, what + ": " + a.message, kind);
}

void ServerSink::resolve() {
  std::string queue;
  if (link_.kind() == Destination::Kind::kCupsDefault) {
    IppSide::Answer why;
    queue = link_.side().default_destination(limits().stall, why);
    if (queue.empty()) {
      if (why.status < IPP_STATUS_ERROR_BAD_REQUEST || why.status == IPP_STATUS_ERROR_NOT_FOUND)
        fail(kDeviceUnavailable, "the print server has no default destination");
      fail(printer_request_failure(why.status), "the default destination: " + why.message);
    }
    set_label({Destination::Kind::kCupsQueue, queue});
  }
  if (!link_.resolve_queue(queue)) fail(kDeviceUnavailable, "no queue name after cups: (cups:QUEUE)");
}

void ServerSink::open() {
  if (ready_) return;
  stop_cause_ = StopCause::kUnknown;
  if (ledger_.stopped()) settle_before_run();
  connect();
  resolve();
  const PrinterLook look = look_at_destination(link_, *this, sides_, page_maker() != nullptr, break_look());
  way_ = look.way;
  if (look.refusal) fail_as(look.refusal->number, look.refusal->cause, look.refusal->kind);
  pacing_.hold_jobs(!link_.direct());
  events_.subscribe(look.offers_events, *this);
  ready_ = true;
}

void ServerSink::look() {
  for (const int id : ledger_.unfinished(Clock::now())) {
    const Ipp answer = ask(link_.job_request(id), "a job's state", IPP_STATUS_ERROR_NOT_FOUND);
    job_told(ledger_, id, answer.get());
  }
  // After the states: an end told before a job was forgotten is read now.
  events_.read(*this);
  const Ipp printer = ask(link_.printer_request(), "the printer's state");
  ledger_.printer_seen(number_of(printer.get(), "printer-state", 0), texts_of(printer.get(), "printer-state-reasons"),
                       text_of(printer.get(), "printer-state-message"), Clock::now());
  if (const auto failure = ledger_.failure(Clock::now())) fail_run(failure->number, failure->cause, failure->kind);
  ledger_.drop_printed(Clock::now());
  pacing_.release_next();
}

std::string ServerSink::document_of(std::string_view bytes) {
  PageMaker* const maker = page_maker();
  try {
    switch (way_.pages.kind) {
      case PageFormat::Kind::kNone: return std::string(bytes);
      case PageFormat::Kind::kPdf: return maker->pdf(form_, bytes);
      case PageFormat::Kind::kPwgRaster: return maker->pwg_raster(form_, bytes, way_.pages.x_dpi, way_.pages.y_dpi);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    fail(kDeviceIoError, std::string("the page: ") + e.what());
  }
  return {};
}

void ServerSink::submit(std::string_view bytes) {
  // libcups sends a document from a descriptor: the form in memory.
  const kit::UniqueFd form(::memfd_create("kirjuri-form", MFD_CLOEXEC));
  const int fd = form.get();
  if (fd < 0) fail_run(kDeviceIoError, std::strerror(errno), StopCause::kUnknown);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_run(kDeviceIoError, std::strerror(errno), StopCause::kUnknown);
    done += static_cast<std::size_t>(n);
  }
  // A printer that prints one job at a time says it is busy until it has
  // finished ours: the form goes again after a nap, while the jobs are
  // looked at as in any wait. On a CUPS queue a form goes held while one
  // of ours may print: it waits at the server until that one has
  // completed, so that no form of ours prints by itself after a failure.
  Ipp answer;
  const std::string name = "kirjuri-" + run_tag_ + "-" + std::to_string(++sent_);
  bool held = false;
  for (int tries = 0;; ++tries) {
    ::lseek(fd, 0, SEEK_SET);
    // Connected first: a job that never left has no answer to miss.
    connect();
    held = pacing_.holds_next();
    ipp_t* request = link_.print_job(name, held, way_, form_.type.paper);
    // From here until its answer the job may be at the server.
    on_its_way_ = OnItsWay{name, job_form(form_), held};
    answer = ask(request, "the job", IPP_STATUS_ERROR_BUSY, fd);
    on_its_way_.reset();
    if (answer) break;
    pacing_.after_busy(tries);
  }
  const int id = number_of(answer.get(), "job-id", 0);
  if (id <= 0) fail_run(kDeviceIoError, "the job: the print server gave it no number", StopCause::kUnknown);
  ledger_.submitted(id, job_form(form_), held, Clock::now());
}

void ServerSink::write(std::string_view bytes) {
  open();
  stop_cause_ = StopCause::kUnknown;
  const std::string document = document_of(bytes);
  pacing_.make_room();
  submit(document);
  pacing_.release_next();
  pacing_.wait_until_released();
}

void ServerSink::close() {
  // The last jobs print on, and the run ends once they have: a form
  // counts only when it printed. A stopped run is left to be settled.
  const bool waiting = ready_ && !ledger_.stopped() && pacing_.unfinished() > 0;
  ready_ = false;
  if (waiting) {
    ready_ = true;
    pacing_.wait_until_printed();
    ready_ = false;
  }
  if (!ledger_.stopped()) ledger_.clear();
  events_.cancel();
  link_.close();
}

// ---- a stopped run -----------------------------------------------------

void ServerSink::stop_run() noexcept {
  ready_ = false;
  taking_back_.stop(false, on_its_way_);
  settle_for(TakingBack::kFirstTry);
}

void ServerSink::settle_for(milliseconds budget) noexcept {
  taking_back_.settle_for(budget);
  try {
    for (const std::string& words : ledger_.news()) tell(kDeviceIoError, words);
  } catch (...) {
  }
}

void ServerSink::settle_before_run() {
  // The clerk goes on behind a form on paper: what still prints of the
  // stopped run is taken back too.
  ready_ = false;
  taking_back_.stop(true, on_its_way_);
  const Clock::time_point until = Clock::now() + limits().stall;
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
    settle_for(std::clamp(left, milliseconds(0), TakingBack::kFirstTry));
    end_wait(waiter().stopped());
    if (ledger_.settled()) break;
    if (Clock::now() >= until) {
      std::string forms;
      for (const std::string& words : ledger_.unsettled_words()) forms += (forms.empty() ? "" : "; ") + words;
      fail_as(kDeviceUnavailable,
              forms + ": the print server did not take it back within " + duration_words(limits().stall),
              StopCause::kServerGone);
    }
    nap(TakingBack::kRetry);
  }
  ledger_.clear();
}

void ServerSink::cancel() noexcept {
  // The run stops (Esc, a failure): the form that prints may finish; the
  // rest is taken back.
  stop_run();
}

PrinterSide ServerSink::settle(milliseconds budget) noexcept {
  if (budget.count() > 0) settle_for(budget);
  PrinterSide side = ledger_.side();
  side.cause = stop_cause_;
  return side;
}

void ServerSink::fail_as(int number, const std::string& cause, StopCause kind) {
  stop_cause_ = kind;
  fail(number, cause);
}

void ServerSink::fail_run(int number, const std::string& cause, StopCause kind) {
  stop_cause_ = kind;
  try {
    tell(number, cause);
  } catch (...) {
  }
  // Told above, before what the stop learnt; told once.
  stop_run();
  fail(number, cause);
}

}  // namespace

std::optional<std::string> print_server_default() {
  constexpr milliseconds kPatience{1000};
  IppClient client(nullptr, nullptr);
  if (client.connect({cupsServer(), ippPort(), false}, kPatience).reach != IppSide::Reach::kConnected)
    return std::nullopt;
  IppSide::Answer why;
  std::string name = client.default_destination(kPatience, why);
  if (name.empty()) return std::nullopt;
  return name;
}

std::unique_ptr<PrinterSink> print_server_sink(const Destination& destination, const SinkContext& context,
                                               const PrinterLimits& limits, IppSides& sides) {
  return std::make_unique<ServerSink>(destination, context, limits, sides);
}

std::unique_ptr<PrinterSink> print_server_sink(const Destination& destination, const SinkContext& context,
                                               const PrinterLimits& limits) {
  return print_server_sink(destination, context, limits, ipp_clients());
}

}  // namespace kirjuri
