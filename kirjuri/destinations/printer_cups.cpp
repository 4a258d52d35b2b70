// The print server sink: one IPP job per form over one libcups connection,
// at most two of them unfinished, their state and the printer's looked at
// between short naps while the sink waits for room.
//
// libcups is asked never to prompt for a password (it would read the
// terminal under the screen) and every HTTP wait is cut into slices of
// 100 ms whose callback gives up on a break or at the request's deadline.
#include "kirjuri/destinations/printer_cups.h"

#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/model/failure.h"
#include "kit/model/pages.h"
#include "kit/model/printer_failures.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

using namespace kit;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kRawFormat = "application/vnd.cups-raw";
constexpr const char* kRawModel = "Local Raw Printer";
constexpr const char* kPdfFormat = "application/pdf";
constexpr const char* kRasterFormat = "image/pwg-raster";
constexpr const char* kRasterType = "sgray_8";
// The resolution of PWG raster pages where the printer offers it.
constexpr int kRasterDpi = 300;
// At most this many of the run's forms are unfinished at the destination.
constexpr std::size_t kUnfinished = 2;
// The naps between two looks at the jobs: short at first, so that a fast
// printer is not kept waiting, then at a modest rate.
constexpr milliseconds kFirstNap{2};
constexpr milliseconds kLongestNap{200};
// The time that cancelling the run's jobs may take in all: a server that
// does not answer must not hold up the recovery screen.
constexpr milliseconds kCancelTime{2000};
// The most formats a cause line names.
constexpr std::size_t kFormatsNamed = 8;

struct IppFree {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

std::string text_of(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

int number_of(ipp_t* ipp, const char* name, int none) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  return a ? ippGetInteger(a, 0) : none;
}

std::vector<std::string> texts_of(ipp_t* ipp, const char* name) {
  std::vector<std::string> all;
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  for (int i = 0; a && i < ippGetCount(a); ++i)
    if (const char* s = ippGetString(a, i, nullptr)) all.emplace_back(s);
  return all;
}

// What the server said, safe to print below the last screen.
std::string said(const std::string& text) { return last_line(text); }

// "reason: message", or the one of them there is.
std::string with_message(const std::string& what, const std::string& message) {
  const std::string m = said(message);
  return m.empty() ? what : what + ": " + m;
}

class ServerSink : public PrinterSink {
 public:
  enum class Kind { kQueue, kDefault, kPrinter };

  ServerSink(Kind kind, std::string name, std::string_view setting, const SinkContext& context,
             const PrinterLimits& limits)
      : PrinterSink(kind == Kind::kDefault ? "printer cups" : "printer " + std::string(setting), context,
                    limits),
        kind_(kind),
        name_(std::move(name)) {}
  ~ServerSink() override {
    if (http_) httpClose(http_);
  }

  void open() override;
  void next_form(const FormFacts& facts) override { form_ = facts; }
  void write(std::string_view bytes) override;
  void close() override;
  void cancel() noexcept override;

 private:
  // The printer's attributes that tell what it is and how it is.
  struct Printer {
    Ipp attrs;
    int state = 0;
    std::vector<std::string> reasons;
    std::string message;
  };

  // Connected, or a failure once the server has not answered for
  // `patience` (none: the stall limit).
  void connect(std::optional<milliseconds> patience = std::nullopt);
  void resolve();
  // A request answered, or a failure; `what` names it in the cause line.
  // `data_fd`: the document that goes with it; an answer of status
  // `passing` (not found, busy) is no answer, not a failure.
  Ipp ask(ipp_t* request, const std::string& what, int data_fd = -1, int passing = 0);
  ipp_t* new_request(ipp_op_t op) const;
  Printer look_at_printer();
  void check_printer();
  // The way of a destination that takes no raw bytes, from its attributes
  // `p`: the page format and the job attributes; a failure when it takes
  // no page we make.
  void choose_pages(const Printer& p, const std::vector<std::string>& formats);
  void wait_for_room();
  void nap_for(milliseconds nap);
  // The jobs and the printer once: finished jobs are dropped; a failure of
  // theirs, or a stall beyond the limit, is thrown.
  void look();
  // The form's document: its bytes, or its page.
  std::string document_of(std::string_view bytes);
  void submit(std::string_view document);
  // Cancels the run's unfinished jobs (and those an earlier cancel could
  // not reach); throws nothing.
  void cancel_jobs() noexcept;
  bool cancel_job(int id) noexcept;
  // Cancels what is queued, then fails.
  [[noreturn]] void fail_run(int number, const std::string& cause);
  static int keep_waiting(http_t*, void* me);

  Kind kind_;
  std::string name_;      // the queue, or the printer's URI
  std::string uri_;       // printer-uri of the requests
  std::string resource_;  // the HTTP resource they go to
  std::string format_;    // document-format of the jobs
  PageFormat pages_;      // how the forms go as pages; kNone: raw
  bool unscaled_ = false;  // the jobs ask for print-scaling=none
  FormFacts form_;        // of the form whose bytes come next
  http_t* http_ = nullptr;
  bool ready_ = false;    // resolved and its format chosen since the last close
  std::vector<int> jobs_;      // unfinished, oldest first
  std::vector<int> orphans_;   // cancelled while the server could not be reached
  Clock::time_point deadline_;  // of the request under way
  std::optional<Clock::time_point> stalled_since_;
  int printing_ = 0;  // the job of ours that printed at the last look, 0: none
};

int ServerSink::keep_waiting(http_t*, void* me) {
  const auto* sink = static_cast<const ServerSink*>(me);
  return !sink->break_raised() && Clock::now() < sink->deadline_;
}

void ServerSink::connect(std::optional<milliseconds> patience) {
  if (http_) return;
  cupsSetPasswordCB2(no_password, nullptr);
  std::string host;
  int port = 0;
  http_encryption_t encryption = cupsEncryption();
  if (kind_ == Kind::kPrinter) {
    char scheme[32], user[256], hostname[256], resource[1024];
    if (httpSeparateURI(HTTP_URI_CODING_ALL, name_.c_str(), scheme, sizeof scheme, user, sizeof user,
                        hostname, sizeof hostname, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        hostname[0] == '\0')
      fail(kDeviceUnavailable, "not a printer's address (ipp://HOST[:PORT]/PATH)");
    host = hostname;
    resource_ = resource;
    uri_ = name_;
    encryption = std::strcmp(scheme, "ipps") == 0 ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED;
  } else {
    host = cupsServer();
    port = ippPort();
  }
  const std::string where = host[0] == '/' ? host : host + ":" + std::to_string(port);
  const Clock::time_point until = Clock::now() + patience.value_or(limits().stall);
  constexpr int kConnectSlice = 250;  // ms
  for (;;) {
    if (break_raised()) broken_by_break();
    int cancel = 0;
    const Clock::time_point tried = Clock::now();
    http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, encryption, 1, kConnectSlice, &cancel);
    if (http_) break;
    // Refused, no such socket, no such host: at once, no use waiting.
    // Only a server that does not answer uses up the slice.
    // Either way the run's jobs are taken back once it answers again.
    if (Clock::now() - tried < milliseconds(kConnectSlice / 2))
      fail_run(kDeviceUnavailable, "cannot reach the print server at " + where);
    if (Clock::now() >= until)
      fail_run(kDeviceUnavailable, "the print server at " + where + " did not answer within " +
                                       duration_words(limits().stall));
  }
  httpSetTimeout(http_, 0.1, keep_waiting, this);
}

ipp_t* ServerSink::new_request(ipp_op_t op) const {
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

Ipp ServerSink::ask(ipp_t* request, const std::string& what, int data_fd, int passing) {
  connect();
  deadline_ = Clock::now() + limits().stall;
  Ipp answer(data_fd >= 0 ? cupsDoIORequest(http_, request, resource_.c_str(), data_fd, -1)
                          : cupsDoRequest(http_, request, resource_.c_str()));
  if (break_raised()) broken_by_break();
  const int status = cupsLastError();
  if (answer && status < IPP_STATUS_ERROR_BAD_REQUEST) return answer;
  const std::string message = said(cupsLastErrorString());
  if (!answer && Clock::now() >= deadline_)
    fail_run(kDeviceTimeout, what + ": the print server did not answer within " + duration_words(limits().stall));
  if (!answer) {
    // The connection went: the next request makes a new one.
    httpClose(http_);
    http_ = nullptr;
    fail_run(kDeviceUnavailable, what + ": lost the print server (" + message + ")");
  }
  const int number = printer_request_failure(status);
  if (passing && status == passing) return nullptr;
  if (status == IPP_STATUS_ERROR_NOT_FOUND)
    fail_run(number, kind_ == Kind::kPrinter ? "no such printer" : "no such queue on the print server");
  fail_run(number, what + ": " + message);
}

void ServerSink::resolve() {
  if (kind_ == Kind::kDefault) {
    deadline_ = Clock::now() + limits().stall;
    const char* name = cupsGetDefault2(http_);
    if (break_raised()) broken_by_break();
    if (!name) {
      const int status = cupsLastError();
      if (status < IPP_STATUS_ERROR_BAD_REQUEST || status == IPP_STATUS_ERROR_NOT_FOUND)
        fail(kDeviceUnavailable, "the print server has no default destination");
      fail(printer_request_failure(status), "the default destination: " + said(cupsLastErrorString()));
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
    const std::size_t path = uri_.find("/printers/");
    resource_ = uri_.substr(path);
  }
}

ServerSink::Printer ServerSink::look_at_printer() {
  ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                        "printer-make-and-model", "document-format-supported",
                                        "printer-is-accepting-jobs", "print-scaling-supported",
                                        "pwg-raster-document-resolution-supported",
                                        "pwg-raster-document-type-supported"};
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
  const std::vector<std::string> formats = texts_of(p.attrs.get(), "document-format-supported");
  const bool raw = kind_ == Kind::kPrinter
                       ? std::find(formats.begin(), formats.end(), kRawFormat) != formats.end()
                       : text_of(p.attrs.get(), "printer-make-and-model") == kRawModel;
  pages_ = {};
  format_ = kRawFormat;
  if (!raw) choose_pages(p, formats);
  const PrinterVerdict v = printer_state_verdict(p.state, p.reasons, OurJobs{});
  if (v.failure)
    fail(v.failure, with_message(v.reason == "stopped" ? "the queue is stopped" : "reports " + v.reason, p.message));
  ipp_attribute_t* accepting = ippFindAttribute(p.attrs.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting && !ippGetBoolean(accepting, 0))
    fail(kDeviceFault, with_message("does not accept jobs", p.message));
}

void ServerSink::choose_pages(const Printer& p, const std::vector<std::string>& formats) {
  std::string named;
  std::size_t count = 0;
  for (const std::string& f : formats) {
    // "Any format, detected": not raw text, and no page format either.
    if (f == "application/octet-stream") continue;
    if (count++ == kFormatsNamed) {
      named += ", ...";
      break;
    }
    named += (named.empty() ? "" : ", ") + said(f);
  }
  if (named.empty()) named = "no formats named";
  if (!page_maker()) fail(kDeviceUnavailable, "takes no raw text (" + named + ")");
  std::vector<Resolution> resolutions;
  ipp_attribute_t* a =
      ippFindAttribute(p.attrs.get(), "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION);
  for (int i = 0; a && i < ippGetCount(a); ++i) {
    ipp_res_t units;
    int y = 0;
    const int x = ippGetResolution(a, i, &y, &units);
    const auto dpi = [units](int v) { return units == IPP_RES_PER_CM ? static_cast<int>(std::lround(v * 2.54)) : v; };
    resolutions.push_back({dpi(x), dpi(y)});
  }
  pages_ = page_format(formats, resolutions, texts_of(p.attrs.get(), "pwg-raster-document-type-supported"));
  if (pages_.kind == PageFormat::Kind::kNone)
    fail(kDeviceUnavailable, "takes neither PDF nor PWG raster of 8-bit grey (" + named + ")");
  format_ = pages_.kind == PageFormat::Kind::kPdf ? kPdfFormat : kRasterFormat;
  // A CUPS queue hands every job attribute on to its filters; a printer
  // may refuse one it does not name.
  const std::vector<std::string> scaling = texts_of(p.attrs.get(), "print-scaling-supported");
  unscaled_ = kind_ != Kind::kPrinter || std::find(scaling.begin(), scaling.end(), "none") != scaling.end();
}

void ServerSink::open() {
  if (ready_) return;
  if (!orphans_.empty()) cancel_jobs();
  connect();
  resolve();
  check_printer();
  stalled_since_.reset();
  ready_ = true;
}

void ServerSink::look() {
  bool waiting = false, printing = false;
  int printing_now = 0;
  for (std::size_t i = 0; i < jobs_.size();) {
    const int id = jobs_[i];
    ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    static const char* const kWanted[] = {"job-state", "job-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    const Ipp answer = ask(request, "job " + std::to_string(id) + "'s state", -1, IPP_STATUS_ERROR_NOT_FOUND);
    // A job the server has forgotten is over: nothing more of it prints.
    const int state = answer ? number_of(answer.get(), "job-state", ipp_job::kPending) : ipp_job::kCompleted;
    if (state == ipp_job::kCompleted) {
      jobs_.erase(jobs_.begin() + static_cast<long>(i));
      stalled_since_.reset();
      continue;
    }
    if (const int number = printer_job_state_failure(state)) {
      jobs_.erase(jobs_.begin() + static_cast<long>(i));
      const std::string message = text_of(answer.get(), "job-state-message");
      fail_run(number, with_message("job " + std::to_string(id) +
                                        (state == ipp_job::kAborted ? " was aborted" : " was cancelled by someone else"),
                                    message));
    }
    if (state == ipp_job::kProcessing && !printing_now) printing_now = id;
    printing = printing || state == ipp_job::kProcessing;
    waiting = waiting || state != ipp_job::kProcessing;
    ++i;
  }
  // A job of ours that starts printing is progress too.
  if (printing_now != printing_) stalled_since_.reset();
  printing_ = printing_now;
  const Printer p = look_at_printer();
  const PrinterVerdict v = printer_state_verdict(p.state, p.reasons, OurJobs{waiting, printing});
  if (v.failure)
    fail_run(v.failure, with_message(v.reason == "stopped" ? "the queue is stopped" : "reports " + v.reason, p.message));
  if (!v.stalls || jobs_.empty()) {
    stalled_since_.reset();
    return;
  }
  const Clock::time_point now = Clock::now();
  if (!stalled_since_) stalled_since_ = now;
  if (now - *stalled_since_ >= limits().stall)
    fail_run(kDeviceTimeout, with_message(stall_words() + " (" +
                                              (v.reason == "idle"       ? "idle with our job waiting"
                                               : v.reason == "printing" ? "our job does not finish"
                                                                        : v.reason) + ")",
                                          p.message));
}

void ServerSink::nap_for(milliseconds nap) {
  // In slices, so that a break ends it soon.
  const Clock::time_point until = Clock::now() + nap;
  while (Clock::now() < until) {
    if (break_raised()) broken_by_break();
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), kSlice));
  }
  if (break_raised()) broken_by_break();
}

void ServerSink::wait_for_room() {
  milliseconds nap = kFirstNap;
  for (;;) {
    const std::size_t before = jobs_.size();
    look();
    if (jobs_.size() < kUnfinished) return;
    if (jobs_.size() < before) nap = kFirstNap;
    nap_for(nap);
    nap = std::min(nap * 2, kLongestNap);
  }
}

std::string ServerSink::document_of(std::string_view bytes) {
  PageMaker* const maker = page_maker();
  try {
    switch (pages_.kind) {
      case PageFormat::Kind::kNone: return std::string(bytes);
      case PageFormat::Kind::kPdf: return maker->pdf(form_, bytes);
      case PageFormat::Kind::kPwgRaster: return maker->pwg_raster(form_, bytes, pages_.x_dpi, pages_.y_dpi);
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
  if (fd < 0) fail_run(kDeviceIoError, std::strerror(errno));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_run(kDeviceIoError, std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  // A printer that prints one job at a time says it is busy until it has
  // finished ours: the form goes again after a nap, while the jobs are
  // looked at as in any wait.
  Ipp answer;
  for (milliseconds nap = kFirstNap;; nap = std::min(nap * 2, kLongestNap)) {
    ::lseek(fd, 0, SEEK_SET);
    ipp_t* request = new_request(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "kirjuri");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format_.c_str());
    if (pages_.kind != PageFormat::Kind::kNone) {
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
      if (unscaled_) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
    }
    answer = ask(request, "the job", fd, IPP_STATUS_ERROR_BUSY);
    if (answer) break;
    look();
    nap_for(nap);
  }
  const int id = number_of(answer.get(), "job-id", 0);
  if (id <= 0) fail_run(kDeviceIoError, "the job: the print server gave it no number");
  jobs_.push_back(id);
}

void ServerSink::write(std::string_view bytes) {
  open();
  const std::string document = document_of(bytes);
  if (jobs_.size() >= kUnfinished) wait_for_room();
  submit(document);
}

void ServerSink::close() {
  // The last jobs print on: a run that ends is not stopped.
  jobs_.clear();
  ready_ = false;
  stalled_since_.reset();
  if (http_) httpClose(http_);
  http_ = nullptr;
}

bool ServerSink::cancel_job(int id) noexcept {
  if (!http_ || uri_.empty()) return false;
  ipp_t* request = new_request(IPP_OP_CANCEL_JOB);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  const Ipp answer(cupsDoRequest(http_, request, resource_.c_str()));
  const int status = cupsLastError();
  // Done, or over already (completed, or forgotten): nothing of it prints.
  return answer && (status < IPP_STATUS_ERROR_BAD_REQUEST || status == IPP_STATUS_ERROR_NOT_POSSIBLE ||
                    status == IPP_STATUS_ERROR_NOT_FOUND);
}

void ServerSink::cancel_jobs() noexcept {
  std::vector<int> all = orphans_;
  all.insert(all.end(), jobs_.begin(), jobs_.end());
  jobs_.clear();
  orphans_.clear();
  if (all.empty()) return;
  deadline_ = Clock::now() + kCancelTime;
  try {
    connect(kCancelTime);
  } catch (...) {
    // No server (told already), or a break: the jobs wait for the next open.
  }
  for (const int id : all)
    if (!cancel_job(id)) orphans_.push_back(id);
  if (orphans_.empty()) return;
  // Told once, and tried again at the next open.
  std::string ids;
  for (const int id : orphans_) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  try {
    fail(kDeviceIoError, "could not cancel job " + ids + "; it may still print");
  } catch (const Failure&) {
  }
}

void ServerSink::cancel() noexcept { cancel_jobs(); }

void ServerSink::fail_run(int number, const std::string& cause) {
  ready_ = false;
  cancel_jobs();
  fail(number, cause);
}

}  // namespace

PageFormat page_format(const std::vector<std::string>& formats, const std::vector<Resolution>& resolutions,
                       const std::vector<std::string>& raster_types) {
  const auto takes = [](const std::vector<std::string>& all, const char* one) {
    return std::find(all.begin(), all.end(), one) != all.end();
  };
  if (takes(formats, kPdfFormat)) return {PageFormat::Kind::kPdf};
  if (!takes(formats, kRasterFormat) || (!raster_types.empty() && !takes(raster_types, kRasterType))) return {};
  PageFormat raster{PageFormat::Kind::kPwgRaster, kRasterDpi, kRasterDpi};
  const auto distance = [](const Resolution& r) { return std::abs(r.x - kRasterDpi) + std::abs(r.y - kRasterDpi); };
  const Resolution* best = nullptr;
  for (const Resolution& r : resolutions) {
    if (r.x <= 0 || r.y <= 0) continue;
    if (!best || distance(r) < distance(*best) || (distance(r) == distance(*best) && r.x + r.y > best->x + best->y))
      best = &r;
  }
  if (best) {
    raster.x_dpi = best->x;
    raster.y_dpi = best->y;
  }
  return raster;
}

std::optional<std::string> print_server_default(const PrinterLimits&) {
  constexpr milliseconds kPatience{1000};
  cupsSetPasswordCB2(no_password, nullptr);
  int cancel = 0;
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(kPatience.count()), &cancel);
  if (!http) return std::nullopt;
  Clock::time_point deadline = Clock::now() + kPatience;
  httpSetTimeout(
      http, 0.1,
      [](http_t*, void* until) { return Clock::now() < *static_cast<Clock::time_point*>(until) ? 1 : 0; },
      &deadline);
  const char* name = cupsGetDefault2(http);
  std::optional<std::string> found;
  if (name && *name) found = name;
  httpClose(http);
  return found;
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
