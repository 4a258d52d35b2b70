// The print server sink: one IPP job per form through the IPP client, at
// most two of them unfinished, their fates kept by the job ledger from the
// jobs' states, the subscription's events and the printer's state, looked
// at between short naps while the sink waits for room.
#include "kirjuri/destinations/printer_cups.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kirjuri/destinations/ipp_client.h"
#include "kirjuri/destinations/job_ledger.h"
#include "kit/model/failure.h"
#include "kit/model/pages.h"
#include "kit/model/printer_failures.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

using namespace kit;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// At most this many of the run's forms are unfinished at the destination.
constexpr std::size_t kUnfinished = 2;
// The naps between two looks at the jobs: short at first, so that a fast
// printer is not kept waiting, then at a modest rate; while a held job
// waits for the one before it, no longer than kReleaseNap, since the
// printer waits for that look.
constexpr milliseconds kFirstNap{2};
constexpr milliseconds kLongestNap{200};
constexpr milliseconds kReleaseNap{10};
// The time that ending the run's jobs may take at the stop, connecting
// included, before the recovery screen is drawn: a server that does not
// answer must not hold it up. The rest is tried again while the screen
// waits.
constexpr milliseconds kFirstSettle{1000};
// Between two tries at ending the jobs of a stopped run.
constexpr milliseconds kSettleNap{50};
constexpr milliseconds kSettleRetry{250};
// The last try, when the program ends.
constexpr milliseconds kLastSettle{1000};
// The subscription to our jobs' ends: its lease, and how often it is
// renewed while a run goes on.
constexpr int kLeaseSeconds = 3600;
constexpr std::chrono::seconds kRenewEvery{1800};
// The time for ending the subscription when the sink closes.
constexpr milliseconds kUnsubscribeTime{1000};
// The time for asking the printer behind a raw queue what it takes.
constexpr milliseconds kBehindTime{1000};
// IPP operations libcups names differently across versions.
constexpr int kCreatePrinterSubscriptions = 0x0016;
constexpr int kRenewSubscription = 0x001A;
constexpr int kCancelSubscription = 0x001B;
constexpr int kGetNotifications = 0x001C;

// A name for the run's jobs that no other run gives: a job the server took
// without our hearing of it is found by its name.
std::string run_tag() {
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08" PRIx32, static_cast<std::uint32_t>(random()));
  return tag;
}

std::string text_of(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

int number_of(ipp_t* ipp, const char* name, int none) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  return a && ippGetValueTag(a) == IPP_TAG_INTEGER ? ippGetInteger(a, 0)
         : a && ippGetValueTag(a) == IPP_TAG_ENUM  ? ippGetInteger(a, 0)
                                                   : none;
}

std::vector<std::string> texts_of(ipp_attribute_t* a) {
  std::vector<std::string> all;
  for (int i = 0; a && i < ippGetCount(a); ++i)
    if (const char* s = ippGetString(a, i, nullptr)) all.emplace_back(s);
  return all;
}

std::vector<std::string> texts_of(ipp_t* ipp, const char* name) {
  return texts_of(ippFindAttribute(ipp, name, IPP_TAG_ZERO));
}

bool offers(ipp_t* ipp, int operation) {
  ipp_attribute_t* a = ippFindAttribute(ipp, "operations-supported", IPP_TAG_ENUM);
  for (int i = 0; a && i < ippGetCount(a); ++i)
    if (ippGetInteger(a, i) == operation) return true;
  return false;
}

// A job's state as the server told it in `answer`; state 0 when it told
// no state or no reasons for it, which every job has (at least "none"): a
// job CUPS keeps only as a number, its files lost in a restart, which will
// never print.
JobReport job_report(ipp_t* answer) {
  JobReport report{number_of(answer, "job-state", 0), texts_of(answer, "job-state-reasons"),
                   text_of(answer, "job-state-message"), number_of(answer, "time-at-processing", 0)};
  if (report.reasons.empty()) report.state = 0;
  return report;
}

// A URI as it may be shown: without the user and password it may carry.
std::string shown_uri(const std::string& uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  char shown[1024];
  if (httpAssembleURI(HTTP_URI_CODING_ALL, shown, sizeof shown, scheme, nullptr, host, port, resource) <
      HTTP_URI_STATUS_OK)
    return {};
  return shown;
}

// What a request the server refused with `status` says of the stop.
StopCause request_failure_kind(int status) {
  switch (printer_request_failure(status)) {
    case kPermissionDenied: return StopCause::kNotAllowed;
    case kDeviceFault: return StopCause::kQueueStopped;  // not accepting jobs
    default:
      return status == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED || status == IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES
                 ? StopCause::kRefused
                 : StopCause::kUnknown;
  }
}

JobForm job_form(const FormFacts& facts) { return {facts.reference, facts.alignment}; }

class ServerSink : public PrinterSink {
 public:
  enum class Kind { kQueue, kDefault, kPrinter };

  ServerSink(Kind kind, std::string name, std::string_view setting, const SinkContext& context,
             const PrinterLimits& limits)
      : PrinterSink(kind == Kind::kDefault ? "printer cups" : "printer " + std::string(setting), context,
                    limits),
        kind_(kind),
        name_(std::move(name)),
        client_(context.brk, context.stop),
        ledger_(limits.stall, false),
        run_tag_(run_tag()) {}
  ~ServerSink() override;

  void open() override;
  void next_form(const FormFacts& facts) override { form_ = facts; }
  void write(std::string_view bytes) override;
  void close() override;
  void cancel() noexcept override;
  PrinterSide settle(std::chrono::milliseconds budget) noexcept override;

 private:
  // The printer's attributes that tell what it is and how it is.
  struct Printer {
    Ipp attrs;
    int state = 0;
    std::vector<std::string> reasons;
    std::string message;
  };
  // A job on its way: its answer has not come yet.
  struct OnItsWay {
    std::string name;
    JobForm form;
    bool held = false;
  };

  // Where the client connects, from the setting.
  void locate();
  // Connected, or a failure once the server has not answered for
  // `patience` (none: the stall limit).
  void connect(std::optional<milliseconds> patience = std::nullopt);
  void resolve();
  // A request answered, or a failure; `what` names it in the cause line.
  // `data_fd`: the document that goes with it; an answer of status
  // `passing` (not found, busy) is no answer, not a failure.
  Ipp ask(ipp_t* request, const std::string& what, int data_fd = -1, int passing = 0);
  ipp_t* new_request(int op) const;
  Printer look_at_printer();
  void check_printer();
  // A raw queue's device, where it is a printer spoken to over IPP that
  // takes no raw text, is refused.
  void check_behind(const Printer& queue);
  // The subscription to the events of the printer's jobs, where it offers
  // them; the ledger learns whether events come.
  void subscribe(bool offered);
  void renew_subscription();
  void unsubscribe() noexcept;
  // Every event since the last read, to the ledger.
  void read_events();
  ipp_t* events_request() const;
  // The events in `answer` (none: the subscription is gone), asked for at
  // `asked`, to the ledger.
  void events_told(ipp_t* answer, Clock::time_point asked);
  // Looks at the jobs, with naps between, until `done` says so.
  template <class Done>
  void wait_until(Done done);
  void wait_for_room(std::size_t most);
  void nap_for(milliseconds nap);
  // The jobs, the events and the printer once: a failure that follows, or
  // a stall beyond the limit, is thrown. A held job whose turn has come is
  // released.
  void look();
  void release_next();
  ipp_t* job_request(int id) const;
  // What the server answered of job `id` (none: it does not know it), to
  // the ledger.
  void job_told(int id, ipp_t* answer);
  std::size_t unfinished() const { return ledger_.unfinished(Clock::now()).size(); }
  // The form's document: its bytes, or its page.
  std::string document_of(std::string_view bytes);
  void submit(std::string_view document);

  // ---- a stopped run ----
  // The run stops: its unfinished jobs are to be ended; `take_printing`:
  // the one that prints too.
  void stop(bool take_printing) noexcept;
  // Tries to end the stopped run's jobs and learn their ends, until they
  // are all ended or `budget` has passed; throws nothing.
  void settle_for(milliseconds budget) noexcept;
  // One round of it: what is unanswered looked for, what is to end
  // cancelled, what is unended looked at; false when the server could not
  // be reached or asked.
  bool settle_round(Clock::time_point until);
  // The stopped run's jobs all ended before the next run sends a form, or
  // a failure once they have not within the stall limit.
  void settle_before_run();
  // What was learnt of the stopped run's forms, to the causes.
  void tell_news() noexcept;
  // Stops the run, takes back what is queued, then fails.
  [[noreturn]] void fail_run(int number, const std::string& cause, StopCause kind);
  // Fails, and remembers why for the recovery screen.
  [[noreturn]] void fail_as(int number, const std::string& cause, StopCause kind);
  // The kind of a request's failure, from its failure number.
  StopCause unreachable() const { return kind_ == Kind::kPrinter ? StopCause::kPrinterSilent : StopCause::kServerGone; }

  Kind kind_;
  std::string name_;      // the queue, or the printer's URI
  IppServer server_;
  std::string uri_;       // printer-uri of the requests
  std::string resource_;  // the HTTP resource they go to
  PrintWay way_;          // raw or pages, and the jobs' format
  bool hold_ = false;     // jobs are sent held and released one at a time
  FormFacts form_;        // of the form whose bytes come next
  IppClient client_;
  bool ready_ = false;    // resolved and its way chosen since the last close
  JobLedger ledger_;
  StopCause stop_cause_ = StopCause::kUnknown;
  // A job is sent under a name of its own. One whose answer never came
  // (the server lost, no answer in time, a break) may be at the server all
  // the same: it is looked for when the run's jobs are ended.
  std::string run_tag_;
  unsigned sent_ = 0;
  std::optional<OnItsWay> on_its_way_;
  int subscription_ = 0;      // notify-subscription-id, 0: none
  int next_event_ = 1;        // notify-sequence-number of the next event
  Clock::time_point subscribed_at_;
};

ServerSink::~ServerSink() {
  // The program ends: nothing of the run may print behind it unknown. The
  // form that prints has a last moment to finish, then it is taken back
  // too; the forms that may still print are told.
  stop(false);
  settle_for(kLastSettle);
  ledger_.stop(true, Clock::now());
  settle_for(kLastSettle);
  try {
    const std::vector<std::string> left = ledger_.unsettled_words();
    for (const std::string& words : left)
      tell(kDeviceIoError, words + ": the print server could not be asked to take it back");
  } catch (...) {
  }
}

void ServerSink::locate() {
  if (!server_.host.empty()) return;
  if (kind_ == Kind::kPrinter) {
    char scheme[32], user[256], hostname[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, name_.c_str(), scheme, sizeof scheme, user, sizeof user,
                        hostname, sizeof hostname, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        hostname[0] == '\0')
      fail(kDeviceUnavailable, "not a printer's address (ipp://HOST[:PORT]/PATH)");
    server_ = {hostname, port, std::strcmp(scheme, "ipps") == 0};
    resource_ = resource;
    uri_ = name_;
  } else {
    server_ = {cupsServer(), ippPort(), false};
  }
}

void ServerSink::connect(std::optional<milliseconds> patience) {
  locate();
  const milliseconds wait = patience.value_or(limits().stall);
  const IppClient::Connection c = client_.connect(server_, wait);
  switch (c.reach) {
    case IppClient::Reach::kConnected: return;
    // Either way the run's jobs are taken back once it answers again.
    case IppClient::Reach::kRefused:
      fail_run(kDeviceUnavailable, "cannot reach the print server at " + server_.words(), unreachable());
    case IppClient::Reach::kNoAnswer:
      fail_run(kDeviceUnavailable,
               "the print server at " + server_.words() + " did not answer within " + duration_words(wait),
               unreachable());
    case IppClient::Reach::kUntrusted: fail_run(kPermissionDenied, c.why, StopCause::kNotAllowed);
  }
}

ipp_t* ServerSink::new_request(int op) const {
  ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(op));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

Ipp ServerSink::ask(ipp_t* request, const std::string& what, int data_fd, int passing) {
  try {
    connect();
  } catch (...) {
    ippDelete(request);
    throw;
  }
  IppClient::Answer a = client_.ask(request, resource_, data_fd, limits().stall);
  switch (a.outcome) {
    case IppClient::Outcome::kAnswered:
      // Answered, whatever it says: a job refused is not at the server.
      on_its_way_.reset();
      break;
    case IppClient::Outcome::kNoAnswer:
      fail_run(kDeviceTimeout, what + ": the print server did not answer within " + duration_words(limits().stall),
               unreachable());
    case IppClient::Outcome::kLost:
      ledger_.server_lost(a.message, Clock::now());
      fail_run(kDeviceUnavailable, what + ": lost the print server (" + a.message + ")", unreachable());
    case IppClient::Outcome::kNotFound:
      fail_run(kDeviceUnavailable,
               kind_ == Kind::kPrinter ? "the printer has no such queue (HTTP 404 Not Found)"
                                       : "no such queue on the print server",
               StopCause::kUnknown);
  }
  if (a.status < IPP_STATUS_ERROR_BAD_REQUEST) return std::move(a.ipp);
  if (passing && a.status == passing) return nullptr;
  const int number = printer_request_failure(a.status);
  const StopCause kind = request_failure_kind(a.status);
  if (a.status == IPP_STATUS_ERROR_NOT_FOUND)
    fail_run(number, kind_ == Kind::kPrinter ? "no such printer" : "no such queue on the print server", kind);
  fail_run(number, what + ": " + a.message, kind);
}

void ServerSink::resolve() {
  if (kind_ == Kind::kDefault) {
    IppClient::Answer why;
    const std::string name = client_.default_destination(limits().stall, why);
    if (name.empty()) {
      if (why.status < IPP_STATUS_ERROR_BAD_REQUEST || why.status == IPP_STATUS_ERROR_NOT_FOUND)
        fail(kDeviceUnavailable, "the print server has no default destination");
      fail(printer_request_failure(why.status), "the default destination: " + why.message);
    }
    name_ = name;
    set_label("printer cups:" + name_);
  }
  if (kind_ != Kind::kPrinter) {
    char uri[1024];
    if (name_.empty() ||
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                         "/printers/%s", name_.c_str()) < HTTP_URI_STATUS_OK)
      fail(kDeviceUnavailable, "no queue name after cups: (cups:QUEUE)");
    uri_ = uri;
    resource_ = uri_.substr(uri_.find("/printers/"));
  }
}

ServerSink::Printer ServerSink::look_at_printer() {
  ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                        "printer-make-and-model", "document-format-supported",
                                        "printer-is-accepting-jobs", "print-scaling-supported",
                                        "pwg-raster-document-resolution-supported",
                                        "pwg-raster-document-type-supported", "operations-supported",
                                        "device-uri"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  Printer p;
  p.attrs = ask(request, "the printer's state");
  p.state = number_of(p.attrs.get(), "printer-state", 0);
  p.reasons = texts_of(p.attrs.get(), "printer-state-reasons");
  p.message = text_of(p.attrs.get(), "printer-state-message");
  return p;
}

void ServerSink::check_printer() {
  const Printer p = look_at_printer();
  PrinterTakes takes;
  takes.cups_queue = kind_ != Kind::kPrinter;
  takes.make_and_model = text_of(p.attrs.get(), "printer-make-and-model");
  takes.formats = texts_of(p.attrs.get(), "document-format-supported");
  takes.raster_types = texts_of(p.attrs.get(), "pwg-raster-document-type-supported");
  takes.scaling = texts_of(p.attrs.get(), "print-scaling-supported");
  ipp_attribute_t* a =
      ippFindAttribute(p.attrs.get(), "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION);
  for (int i = 0; a && i < ippGetCount(a); ++i) {
    ipp_res_t units;
    int y = 0;
    const int x = ippGetResolution(a, i, &y, &units);
    const auto dpi = [units](int v) { return units == IPP_RES_PER_CM ? static_cast<int>(std::lround(v * 2.54)) : v; };
    takes.resolutions.push_back({dpi(x), dpi(y)});
  }
  way_ = print_way(takes, page_maker() != nullptr);
  if (way_.failure) fail_as(way_.failure, way_.cause, StopCause::kRefused);
  if (takes.cups_queue && way_.pages.kind == PageFormat::Kind::kNone) check_behind(p);
  const PrinterVerdict v = printer_state_verdict(p.state, p.reasons, OurJobs{});
  if (v.failure) {
    const bool stopped = v.reason == "stopped";
    const std::string what = stopped ? "the queue is stopped" : "reports " + v.reason;
    const std::string m = last_line(p.message);
    fail_as(v.failure, m.empty() ? what : what + ": " + m,
            stopped ? StopCause::kQueueStopped : v.failure == kOutOfPaper ? StopCause::kPaperOut : StopCause::kUnknown);
  }
  ipp_attribute_t* accepting = ippFindAttribute(p.attrs.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting && !ippGetBoolean(accepting, 0)) {
    const std::string m = last_line(p.message);
    fail_as(kDeviceFault, m.empty() ? "does not accept jobs" : "does not accept jobs: " + m, StopCause::kQueueStopped);
  }
  // A CUPS queue holds our jobs until their turn comes.
  hold_ = kind_ != Kind::kPrinter;
  subscribe(offers(p.attrs.get(), kCreatePrinterSubscriptions) && offers(p.attrs.get(), kGetNotifications));
}

void ServerSink::check_behind(const Printer& queue) {
  // Only a plain ipp:// printer is asked: an ipps:// one would have its
  // credentials remembered for a printer the user never named.
  const std::string device = text_of(queue.attrs.get(), "device-uri");
  if (device.rfind("ipp://", 0) != 0) return;
  // What the printer behind takes, where it answers within a moment; one
  // that cannot be asked is not refused.
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return;
  IppClient behind(break_flag(), nullptr);
  if (behind.connect({host, port, false}, kBehindTime).reach !=
      IppClient::Reach::kConnected)
    return;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, device.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "document-format-supported");
  const IppClient::Answer a = behind.ask(request, resource, -1, kBehindTime);
  if (a.outcome != IppClient::Outcome::kAnswered || a.status >= IPP_STATUS_ERROR_BAD_REQUEST) return;
  const std::string refusal =
      raw_queue_refusal(name_, shown_uri(device), texts_of(a.ipp.get(), "document-format-supported"));
  if (!refusal.empty()) fail_as(kDeviceUnavailable, refusal, StopCause::kRefused);
}

void ServerSink::subscribe(bool offered) {
  if (subscription_) {
    ledger_.events_come();
    return;
  }
  if (offered) {
    ipp_t* request = new_request(kCreatePrinterSubscriptions);
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    static const char* const kEvents[] = {"job-completed", "job-state-changed"};
    ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                  static_cast<int>(std::size(kEvents)), nullptr, kEvents);
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
    // A server that will not subscribe us (too many subscriptions, say)
    // still prints; its jobs' ends are then only what their states tell.
    const Ipp answer = ask(request, "the subscription to our jobs", -1, IPP_STATUS_ERROR_NOT_POSSIBLE);
    if (answer) subscription_ = number_of(answer.get(), "notify-subscription-id", 0);
    next_event_ = 1;
    subscribed_at_ = Clock::now();
  }
  if (subscription_)
    ledger_.events_come();
  else
    ledger_.no_more_events();
}

void ServerSink::renew_subscription() {
  if (!subscription_ || Clock::now() - subscribed_at_ < kRenewEvery) return;
  ipp_t* request = new_request(kRenewSubscription);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscription_);
  ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
  if (!ask(request, "the subscription to our jobs", -1, IPP_STATUS_ERROR_NOT_FOUND)) {
    subscription_ = 0;
    ledger_.no_more_events();
  }
  subscribed_at_ = Clock::now();
}

void ServerSink::unsubscribe() noexcept {
  if (!subscription_) return;
  const int id = subscription_;
  subscription_ = 0;
  // No event tells a job's end from now on.
  ledger_.no_more_events();
  try {
    if (client_.connect(server_, kUnsubscribeTime).reach != IppClient::Reach::kConnected) return;
    ipp_t* request = new_request(kCancelSubscription);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
    (void)client_.ask(request, resource_, -1, kUnsubscribeTime);
  } catch (...) {
    // Its lease ends it.
  }
}

ipp_t* ServerSink::events_request() const {
  ipp_t* request = new_request(kGetNotifications);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", subscription_);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", next_event_);
  ippAddBoolean(request, IPP_TAG_OPERATION, "notify-wait", 0);
  return request;
}

void ServerSink::events_told(ipp_t* answer, Clock::time_point asked) {
  if (!answer) {
    // The server forgot the subscription (restarted, or its lease ended).
    subscription_ = 0;
    ledger_.no_more_events();
    return;
  }
  // Each event is a group of its own.
  int job = 0;
  JobReport report;
  const auto told = [&] {
    if (job > 0) ledger_.event_seen(job, report, Clock::now());
    job = 0;
    report = {};
  };
  for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
    const char* name = ippGetName(a);
    if (!name || ippGetGroupTag(a) != IPP_TAG_EVENT_NOTIFICATION) {
      told();
      continue;
    }
    const std::string_view n(name);
    if (n == "notify-sequence-number") {
      told();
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
  told();
  ledger_.events_read(asked);
}

void ServerSink::read_events() {
  const Clock::time_point asked = Clock::now();
  const Ipp answer = ask(events_request(), "the events of our jobs", -1, IPP_STATUS_ERROR_NOT_FOUND);
  events_told(answer.get(), asked);
}

void ServerSink::open() {
  if (ready_) return;
  stop_cause_ = StopCause::kUnknown;
  if (ledger_.stopped()) settle_before_run();
  connect();
  resolve();
  check_printer();
  ready_ = true;
}

void ServerSink::look() {
  for (const int id : ledger_.unfinished(Clock::now())) {
    const Ipp answer = ask(job_request(id), "a job's state", -1, IPP_STATUS_ERROR_NOT_FOUND);
    job_told(id, answer.get());
  }
  // After the states: an end told before a job was forgotten is read now.
  if (subscription_) {
    renew_subscription();
    if (subscription_) read_events();
  }
  const Printer p = look_at_printer();
  ledger_.printer_seen(p.state, p.reasons, p.message, Clock::now());
  if (const auto failure = ledger_.failure(Clock::now())) fail_run(failure->number, failure->cause, failure->kind);
  ledger_.drop_printed(Clock::now());
  release_next();
}

ipp_t* ServerSink::job_request(int id) const {
  ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                        "time-at-processing"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  return request;
}

void ServerSink::job_told(int id, ipp_t* answer) {
  if (!answer) return ledger_.purged(id, Clock::now());
  const JobReport report = job_report(answer);
  if (report.state == 0) return ledger_.lost(id, Clock::now());
  ledger_.state_seen(id, report, Clock::now());
}

void ServerSink::release_next() {
  const std::optional<int> id = ledger_.to_release();
  if (!id) return;
  // Released from the moment it is asked: it may print even when the
  // answer is lost.
  ledger_.released(*id, Clock::now());
  ipp_t* request = new_request(IPP_OP_RELEASE_JOB);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *id);
  // Not possible: it is held no more (released by someone, or never held),
  // and prints all the same; not found: the next look tells its end.
  (void)ask(request, "the release of a job", -1, IPP_STATUS_ERROR_NOT_POSSIBLE);
}

void ServerSink::nap_for(milliseconds nap) {
  // In slices, so that a break or the user's stop ends it soon.
  const Clock::time_point until = Clock::now() + nap;
  while (Clock::now() < until) {
    end_wait_if_asked();
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), kSlice));
  }
  end_wait_if_asked();
}

template <class Done>
void ServerSink::wait_until(Done done) {
  milliseconds nap = kFirstNap;
  for (;;) {
    const std::size_t before = unfinished();
    look();
    if (done()) return;
    if (unfinished() < before) nap = kFirstNap;
    // The job that prints is not looked at much before it may end, as the
    // last one took; from then on often, as the next waits for that look.
    if (const auto end = ledger_.expected_end()) {
      const auto early = std::chrono::floor<milliseconds>(*end - Clock::now());
      if (early > kFirstNap) {
        nap_for(std::min(early, kLongestNap));
        nap = kFirstNap;
        continue;
      }
    }
    nap_for(nap);
    nap = std::min(nap * 2, ledger_.one_held() ? kReleaseNap : kLongestNap);
  }
}

void ServerSink::wait_for_room(std::size_t most) {
  wait_until([&] { return unfinished() <= most; });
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
  for (milliseconds nap = kFirstNap;; nap = std::min(nap * 2, kLongestNap)) {
    ::lseek(fd, 0, SEEK_SET);
    // Connected first: a job that never left has no answer to miss.
    connect();
    held = hold_ && ledger_.one_released();
    ipp_t* request = new_request(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, way_.format.c_str());
    if (held) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
    if (way_.pages.kind != PageFormat::Kind::kNone) {
      // The page as it is: its own size as the media, nothing fitted,
      // scaled or centred.
      const PaperSize paper = form_.type.paper;
      ipp_t* size = ippNew();
      ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", paper.width);
      ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", paper.height);
      ipp_t* media = ippNew();
      ippAddCollection(media, IPP_TAG_ZERO, "media-size", size);
      ippAddCollection(request, IPP_TAG_JOB, "media-col", media);
      ippDelete(size);
      ippDelete(media);
      if (way_.unscaled) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
    }
    // From here until its answer the job may be at the server.
    on_its_way_ = OnItsWay{name, job_form(form_), held};
    answer = ask(request, "the job", fd, IPP_STATUS_ERROR_BUSY);
    on_its_way_.reset();
    if (answer) break;
    look();
    nap_for(nap);
  }
  const int id = number_of(answer.get(), "job-id", 0);
  if (id <= 0) fail_run(kDeviceIoError, "the job: the print server gave it no number", StopCause::kUnknown);
  ledger_.submitted(id, job_form(form_), held, Clock::now());
}

void ServerSink::write(std::string_view bytes) {
  open();
  stop_cause_ = StopCause::kUnknown;
  const std::string document = document_of(bytes);
  if (unfinished() >= kUnfinished) wait_for_room(kUnfinished - 1);
  submit(document);
  // A form sent held is released before the write returns, as soon as the
  // one before it has completed: nothing else may come to release it (the
  // clerk at the print mode menu), and the printer must not wait for it.
  release_next();
  if (ledger_.one_held()) wait_until([&] { return !ledger_.one_held(); });
}

void ServerSink::close() {
  // The last jobs print on, and the run ends once they have: a form
  // counts only when it printed. A stopped run is left to be settled.
  const bool waiting = ready_ && !ledger_.stopped() && unfinished() > 0;
  ready_ = false;
  if (waiting) {
    ready_ = true;
    wait_for_room(0);
    ready_ = false;
  }
  if (!ledger_.stopped()) ledger_.clear();
  unsubscribe();
  client_.close();
}

// ---- a stopped run -----------------------------------------------------

void ServerSink::stop(bool take_printing) noexcept {
  ready_ = false;
  try {
    if (on_its_way_) {
      ledger_.sent_unanswered(on_its_way_->name, on_its_way_->form, on_its_way_->held, Clock::now());
      on_its_way_.reset();
    }
  } catch (...) {
  }
  ledger_.stop(take_printing, Clock::now());
}

bool ServerSink::settle_round(Clock::time_point until) {
  const auto left = [&] { return std::chrono::ceil<milliseconds>(until - Clock::now()); };
  if (left().count() <= 0) return false;
  locate();
  if (client_.connect(server_, std::min(left(), kSettleRetry)).reach != IppClient::Reach::kConnected) return false;
  ledger_.server_back(Clock::now());
  // A job sent whose answer never came: among the server's unfinished jobs
  // of ours under its name, or not there.
  if (const std::vector<std::string> names = ledger_.unanswered(); !names.empty()) {
    ipp_t* request = new_request(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    static const char* const kWanted[] = {"job-id", "job-name"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    const IppClient::Answer a = client_.ask(request, resource_, -1, left());
    if (a.outcome != IppClient::Outcome::kAnswered || a.status >= IPP_STATUS_ERROR_BAD_REQUEST) return false;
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
  }
  // The newest first, so that the server starts none of them as an older
  // one ends. Done, or over already (completed, or forgotten): its state
  // tells which.
  for (const int id : ledger_.to_cancel(Clock::now())) {
    ipp_t* request = new_request(IPP_OP_CANCEL_JOB);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    const IppClient::Answer a = client_.ask(request, resource_, -1, left());
    if (a.outcome != IppClient::Outcome::kAnswered) return false;
    if (a.status == IPP_STATUS_ERROR_NOT_FOUND) ledger_.purged(id, Clock::now());
  }
  for (const int id : ledger_.to_watch()) {
    const IppClient::Answer a = client_.ask(job_request(id), resource_, -1, left());
    if (a.outcome != IppClient::Outcome::kAnswered) return false;
    if (a.status >= IPP_STATUS_ERROR_BAD_REQUEST && a.status != IPP_STATUS_ERROR_NOT_FOUND) continue;
    job_told(id, a.status == IPP_STATUS_ERROR_NOT_FOUND ? nullptr : a.ipp.get());
  }
  // An end told before a job was forgotten (a form left to finish, which
  // completed) is read after the states.
  if (subscription_) {
    const Clock::time_point asked = Clock::now();
    const IppClient::Answer a = client_.ask(events_request(), resource_, -1, left());
    if (a.outcome != IppClient::Outcome::kAnswered) return false;
    if (a.status < IPP_STATUS_ERROR_BAD_REQUEST || a.status == IPP_STATUS_ERROR_NOT_FOUND)
      events_told(a.status == IPP_STATUS_ERROR_NOT_FOUND ? nullptr : a.ipp.get(), asked);
  }
  // The printer's state tells whether a form left to finish makes progress.
  if (!ledger_.settled()) {
    ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
    static const char* const kWanted[] = {"printer-state", "printer-state-reasons", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    const IppClient::Answer a = client_.ask(request, resource_, -1, left());
    if (a.outcome != IppClient::Outcome::kAnswered) return false;
    if (a.status < IPP_STATUS_ERROR_BAD_REQUEST)
      ledger_.printer_seen(number_of(a.ipp.get(), "printer-state", 0), texts_of(a.ipp.get(), "printer-state-reasons"),
                           text_of(a.ipp.get(), "printer-state-message"), Clock::now());
  }
  return true;
}

void ServerSink::settle_for(milliseconds budget) noexcept {
  try {
    const Clock::time_point until = Clock::now() + budget;
    while (ledger_.stopped() && !ledger_.settled() && Clock::now() < until) {
      if (break_raised()) break;
      const bool asked = settle_round(until);
      if (ledger_.settled()) break;
      // A cancelled job that is still stopping is looked at again soon; a
      // server that cannot be reached is tried again a little later.
      const auto nap = std::min<Clock::duration>(asked ? kSettleNap : kSettleRetry, until - Clock::now());
      if (nap <= Clock::duration::zero()) break;
      for (const auto end = Clock::now() + nap; Clock::now() < end && !break_raised();)
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), kSlice));
    }
  } catch (...) {
    // A break or the user's stop: what is left is tried again later.
    client_.close();
  }
  tell_news();
}

void ServerSink::tell_news() noexcept {
  try {
    for (const std::string& words : ledger_.news()) tell(kDeviceIoError, words);
  } catch (...) {
  }
}

void ServerSink::settle_before_run() {
  // The clerk goes on behind a form on paper: what still prints of the
  // stopped run is taken back too.
  ledger_.stop(true, Clock::now());
  const Clock::time_point until = Clock::now() + limits().stall;
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
    settle_for(std::clamp(left, milliseconds(0), kFirstSettle));
    end_wait_if_asked();
    if (ledger_.settled()) break;
    if (Clock::now() >= until) {
      std::string forms;
      for (const std::string& words : ledger_.unsettled_words()) forms += (forms.empty() ? "" : "; ") + words;
      fail_as(kDeviceUnavailable, forms + ": the print server did not take it back within " + duration_words(limits().stall),
              StopCause::kServerGone);
    }
    nap_for(kSettleRetry);
  }
  ledger_.clear();
}

void ServerSink::cancel() noexcept {
  // The run stops (Esc, a failure): the form that prints may finish; the
  // rest is taken back.
  stop(false);
  settle_for(kFirstSettle);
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
  stop(false);
  stop_cause_ = kind;
  try {
    tell(number, cause);
  } catch (...) {
  }
  settle_for(kFirstSettle);
  // Told above, before what the settling learnt; told once.
  fail(number, cause);
}

}  // namespace

std::optional<std::string> print_server_default(const PrinterLimits&) {
  constexpr milliseconds kPatience{1000};
  IppClient client(nullptr, nullptr);
  if (client.connect({cupsServer(), ippPort(), false}, kPatience).reach != IppClient::Reach::kConnected)
    return std::nullopt;
  IppClient::Answer why;
  std::string name = client.default_destination(kPatience, why);
  if (name.empty()) return std::nullopt;
  return name;
}

std::unique_ptr<PrinterSink> print_server_sink(const Destination& destination, const SinkContext& context,
                                               const PrinterLimits& limits) {
  using K = Destination::Kind;
  const std::string& name = destination.target;
  if (destination.kind == K::kIppPrinter)
    return std::make_unique<ServerSink>(ServerSink::Kind::kPrinter, name, name, context, limits);
  if (destination.kind == K::kCupsQueue)
    return std::make_unique<ServerSink>(ServerSink::Kind::kQueue, name, "cups:" + name, context, limits);
  return std::make_unique<ServerSink>(ServerSink::Kind::kDefault, "", "cups:", context, limits);
}

}  // namespace kirjuri
