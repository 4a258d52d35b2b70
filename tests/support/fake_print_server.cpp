/*
 * Answers the sink's IPP requests from memory, with libcups messages but no socket. A FakeSide
 * takes a request, settles whether the connection fails under it, and hands it on to answer() for
 * the destination or answer_behind() for the printer behind a raw queue. answer() records the
 * operation and lets the printer take one step() before it looks at the request, so a reply shows
 * the state after that step. Sides made by one server share its jobs, log, events and faults
 * through a reference, so the server must outlive them.
 */
#include "support/fake_print_server.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kit/model/printer_failures.h"
#include "kit/system/waiter.h"

namespace testing_support {

namespace ipp_job = kit::ipp_job;
using kirjuri::Ipp;
using kirjuri::IppSide;

namespace {

// Operations libcups names differently across versions.
constexpr int kCreatePrinterSubscriptions = 0x0016;
constexpr int kRenewSubscription = 0x001A;
constexpr int kCancelSubscription = 0x001B;
constexpr int kGetNotifications = 0x001C;

// Leans on IPP's numbering: pending 3, held 4, processing 5 and stopped 6 lie together, below the
// ended states 7 to 9.
bool unfinished(int state) { return state >= ipp_job::kPending && state <= ipp_job::kProcessingStopped; }

int integer(ipp_t* request, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(request, name, IPP_TAG_ZERO);
  return a ? ippGetInteger(a, 0) : 0;
}

std::string text(ipp_t* request, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(request, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

void add_texts(ipp_t* ipp, ipp_tag_t group, ipp_tag_t type, const char* name, const std::vector<std::string>& all) {
  std::vector<const char*> values;
  for (const std::string& s : all) values.push_back(s.c_str());
  // An IPP attribute needs a value, so an empty list leaves the attribute out.
  if (!values.empty()) ippAddStrings(ipp, group, type, name, static_cast<int>(values.size()), nullptr, values.data());
}

Ipp response(ipp_t* request, ipp_status_t status = IPP_STATUS_OK) {
  Ipp r(ippNewResponse(request));
  ippSetStatusCode(r.get(), status);
  return r;
}

std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// The host of a URI ("ipp://printer.test:8631/ipp/print": printer.test).
std::string host_of(const std::string& uri) {
  const std::size_t from = uri.find("://");
  if (from == std::string::npos) return {};
  const std::string rest = uri.substr(from + 3);
  return rest.substr(0, rest.find_first_of(":/"));
}

}  // namespace

// One connection to the fake server: the destination, or the printer behind
// a raw queue when it connects to that printer's host.
class FakeSide : public IppSide {
 public:
  FakeSide(FakePrintServer& server, const kit::BreakLook* brk, kit::StopLook* stop)
      : server_(server), wait_(brk, stop) {}

  Connection connect(const kirjuri::IppServer& to, std::chrono::milliseconds) override {
    // A side that is connected stays with the peer it has; close() or a lost connection lets it
    // choose again.
    if (connected_) return {};
    // As the real client, a break or the user's stop ends a connect.
    kit::throw_if_stopped(wait_.stopped());
    behind_ = !server_.device_uri.empty() && to.host == host_of(server_.device_uri);
    if (behind_ ? !server_.behind_formats : !server_.reachable) return {Reach::kRefused, {}};
    connected_ = true;
    return {};
  }

  Answer ask(ipp_t* request, const std::string&, int data_fd, std::chrono::milliseconds) override {
    // Takes ownership, so the request is freed on each return below, the lost ones too.
    const Ipp owned(request);
    Answer a;
    // Checked again here so that a test which clears `reachable` after the connect breaks the open
    // connection at its next request.
    if (!connected_ || (!behind_ && !server_.reachable)) {
      a.outcome = Outcome::kLost;
      a.message = connected_ ? "the connection was closed" : "not connected";
      connected_ = false;
      return a;
    }
    const int op = ippGetOperation(request);
    const auto lost = std::find(server_.lose.begin(), server_.lose.end(), op);
    if (!behind_ && lost != server_.lose.end()) {
      // One entry is spent for one loss. The request is not counted by asked(), the printer takes
      // no step and `after` is not run; a side must be connected again before another entry can be
      // spent.
      server_.lose.erase(lost);
      server_.log.push_back(std::string("lost ") + ippOpString(static_cast<ipp_op_t>(op)));
      connected_ = false;
      a.outcome = Outcome::kLost;
      a.message = "the connection was closed";
      return a;
    }
    a.ipp = behind_ ? server_.answer_behind(request) : server_.answer(request, data_fd);
    a.status = ippGetStatusCode(a.ipp.get());
    a.message = ippErrorString(static_cast<ipp_status_t>(a.status));
    // Runs once the reply is built, so what the test changes here shows in the next reply and not
    // in this one.
    if (!behind_ && server_.after) server_.after(server_, op);
    return a;
  }

  std::string default_destination(std::chrono::milliseconds, Answer& why) override {
    why.status = IPP_STATUS_ERROR_NOT_FOUND;
    return {};
  }

  void close() override { connected_ = false; }

 private:
  FakePrintServer& server_;
  kit::Waiter wait_;
  bool connected_ = false;
  bool behind_ = false;
};

std::unique_ptr<IppSide> FakePrintServer::side(const kit::BreakLook* brk, kit::StopLook* stop) {
  return std::make_unique<FakeSide>(*this, brk, stop);
}

// The reference points into `jobs` and is good until that vector grows. An unknown id gives a
// shared blank job, cleared again at each such call, whose id of 0 is how answer() knows it.
FakePrintServer::Job& FakePrintServer::job(int id) {
  for (Job& j : jobs)
    if (j.id == id) return j;
  static Job none;
  none = {};
  return none;
}

int FakePrintServer::asked(int op) const { return static_cast<int>(std::count(operations_.begin(), operations_.end(), op)); }

void FakePrintServer::add_event(const Job& job, const char* words) {
  if (!offers_events) return;
  // Events are not removed, so the size plus one is the next number: after three events comes 4.
  // State and reasons are copied as they are now, so callers change the job first.
  events_.push_back({static_cast<int>(events_.size()) + 1, job.id, job.state, job.reasons, words});
}

// Keeps the highest count seen. A printing job and a pending one make 2; a held one adds nothing
// until it is released.
void FakePrintServer::count_free() {
  const int free = static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const Job& j) {
    return j.state == ipp_job::kPending || j.state == ipp_job::kProcessing;
  }));
  most_free_ = std::max(most_free_, free);
}

void FakePrintServer::finish_printing() {
  // Lifts the count to the limit, so the next step() finds it reached: with print_requests 3, ++
  // makes it 4 and the job completes.
  for (Job& j : jobs)
    if (j.state == ipp_job::kProcessing) j.printed_for = std::max(j.printed_for, print_requests);
}

void FakePrintServer::put_back(int id, std::vector<std::string> reasons, bool again_at_once) {
  Job& j = job(id);
  if (again_at_once) {
    // The state stays processing; the later time-at-processing is what a job query shows of the
    // new start, and `reasons` is not used.
    j.started = ++clock_;
    j.printed_for = 0;
  } else {
    // It waits, as a scheduler that restarted lets it, for longer than any
    // test looks.
    j.state = ipp_job::kPending;
    j.reasons = std::move(reasons);
    j.printed_for = 0;
    // Each step that would otherwise start this job takes one off, so it is passed over 1048576
    // times.
    j.held_back = 1 << 20;
  }
  log.push_back("put back " + std::to_string(id));
  add_event(j, "Job restarted.");
}

// Moves printing jobs on first and starts a new one after, so a job that ends frees the printer
// within the same step. With print_requests 3, a job started at one request counts 1 and 2 at the
// next two and completes at the third, where the next pending job starts.
void FakePrintServer::step() {
  bool printing = false;
  for (Job& j : jobs) {
    if (j.state != ipp_job::kProcessing) continue;
    if (++j.printed_for < print_requests) {
      printing = true;
      continue;
    }
    j.state = ipp_job::kCompleted;
    j.reasons = {"job-completed-successfully"};
    log.push_back("done " + std::to_string(j.id));
    add_event(j, "Job completed.");
  }
  // 5 is IPP's stopped: no job starts then, but one already printing still runs to its end.
  if (!printing && printer_state != 5) {
    for (Job& j : jobs) {
      if (j.state != ipp_job::kPending || (j.held_back > 0 && j.held_back--)) continue;
      j.state = ipp_job::kProcessing;
      j.reasons = {"job-printing"};
      j.started = ++clock_;
      log.push_back("printing " + std::to_string(j.id));
      add_event(j, "Job printing.");
      break;
    }
  }
  count_free();
}

// Gives the formats whatever the operation, and takes no step. It needs `behind_formats` set,
// which connect() checks before it lets a side through.
Ipp FakePrintServer::answer_behind(ipp_t* request) {
  Ipp r = response(request);
  add_texts(r.get(), IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", *behind_formats);
  return r;
}

Ipp FakePrintServer::answer(ipp_t* request, int data_fd) {
  const int op = ippGetOperation(request);
  operations_.push_back(op);
  // Comes before the request is looked at, so a cancel may find its job just completed and be
  // refused, and a job sent now can start at the next request at the earliest.
  step();
  if (op == IPP_OP_PRINT_JOB) {
    Job j;
    j.id = next_id_++;
    j.name = text(request, "job-name");
    j.document = data_fd >= 0 ? read_all(data_fd) : std::string();
    j.sent_held = text(request, "job-hold-until") == "indefinite";
    j.state = j.sent_held ? ipp_job::kHeld : ipp_job::kPending;
    j.reasons = {j.sent_held ? "job-hold-until-specified" : "none"};
    log.push_back("sent " + std::to_string(j.id) + (j.sent_held ? " held" : ""));
    jobs.push_back(j);
    add_event(j, "Job created.");
    // The count in step() ran before this job was there.
    count_free();
    Ipp r = response(request);
    ippAddInteger(r.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", j.id);
    ippAddInteger(r.get(), IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", j.state);
    return r;
  }
  if (op == IPP_OP_GET_PRINTER_ATTRIBUTES) {
    Ipp r = response(request);
    ipp_t* p = r.get();
    const bool prints = std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.state == ipp_job::kProcessing; });
    // A printer set to idle (3) reports processing (4) while a job prints; another state set by
    // the test, such as 5, is told as it is.
    ippAddInteger(p, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", prints && printer_state == 3 ? 4 : printer_state);
    add_texts(p, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", printer_reasons);
    ippAddString(p, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr, "");
    ippAddString(p, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, make_and_model.c_str());
    add_texts(p, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", formats);
    ippAddBoolean(p, IPP_TAG_PRINTER, "printer-is-accepting-jobs", accepting ? 1 : 0);
    std::vector<int> ops = {IPP_OP_PRINT_JOB, IPP_OP_CANCEL_JOB, IPP_OP_GET_JOB_ATTRIBUTES, IPP_OP_GET_JOBS,
                            IPP_OP_RELEASE_JOB, IPP_OP_GET_PRINTER_ATTRIBUTES};
    if (offers_events) ops.insert(ops.end(), {kCreatePrinterSubscriptions, kGetNotifications});
    ippAddIntegers(p, IPP_TAG_PRINTER, IPP_TAG_ENUM, "operations-supported", static_cast<int>(ops.size()), ops.data());
    if (!device_uri.empty())
      ippAddString(p, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device_uri.c_str());
    return r;
  }
  if (op == IPP_OP_GET_JOB_ATTRIBUTES || op == IPP_OP_CANCEL_JOB || op == IPP_OP_RELEASE_JOB) {
    Job& j = job(integer(request, "job-id"));
    if (j.id == 0) return response(request, IPP_STATUS_ERROR_NOT_FOUND);
    if (op == IPP_OP_CANCEL_JOB) {
      ++j.cancels;
      if (!unfinished(j.state)) return response(request, IPP_STATUS_ERROR_NOT_POSSIBLE);
      if (j.state == ipp_job::kProcessing) j.reasons = {"processing-to-stop-point"};
      j.state = ipp_job::kCanceled;
      j.reasons.push_back("job-canceled-by-user");
      j.message = "Job canceled by user.";
      log.push_back("cancelled " + std::to_string(j.id));
      add_event(j, "Job canceled by user.");
      return response(request);
    }
    if (op == IPP_OP_RELEASE_JOB) {
      if (j.state != ipp_job::kHeld) return response(request, IPP_STATUS_ERROR_NOT_POSSIBLE);
      j.state = ipp_job::kPending;
      j.reasons = {"none"};
      log.push_back("released " + std::to_string(j.id));
      count_free();
      return response(request);
    }
    Ipp r = response(request);
    ippAddInteger(r.get(), IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", j.state);
    add_texts(r.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", j.reasons);
    ippAddString(r.get(), IPP_TAG_JOB, IPP_TAG_TEXT, "job-state-message", nullptr, j.message.c_str());
    if (j.started) ippAddInteger(r.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-processing", static_cast<int>(j.started));
    return r;
  }
  if (op == IPP_OP_GET_JOBS) {
    Ipp r = response(request);
    for (const Job& j : jobs) {
      if (!unfinished(j.state)) continue;
      // Starts a new attribute group, so that each job's id and name stay together.
      ippAddSeparator(r.get());
      ippAddInteger(r.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", j.id);
      ippAddString(r.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, j.name.c_str());
    }
    return r;
  }
  if (op == kCreatePrinterSubscriptions) {
    if (!offers_events) return response(request, IPP_STATUS_ERROR_NOT_POSSIBLE);
    Ipp r = response(request);
    ippAddInteger(r.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-subscription-id", 1);
    return r;
  }
  if (op == kGetNotifications) {
    Ipp r = response(request);
    const int from = integer(request, "notify-sequence-numbers");
    for (const Event& e : events_) {
      // The client names the first number it wants: with five events, 4 gives 4 and 5. Without the
      // attribute `from` is 0 and the whole list is sent.
      if (e.sequence < from) continue;
      ippAddSeparator(r.get());
      ippAddInteger(r.get(), IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_INTEGER, "notify-sequence-number", e.sequence);
      ippAddInteger(r.get(), IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_INTEGER, "notify-job-id", e.job);
      ippAddInteger(r.get(), IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_ENUM, "job-state", e.state);
      add_texts(r.get(), IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_KEYWORD, "job-state-reasons", e.reasons);
      ippAddString(r.get(), IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_TEXT, "notify-text", nullptr, e.text.c_str());
    }
    return r;
  }
  if (op == kRenewSubscription || op == kCancelSubscription) return response(request);
  return response(request, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED);
}

}  // namespace testing_support
