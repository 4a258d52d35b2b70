// The printer sinks on paths: a character device (a printer, a pty,
// /dev/null), a FIFO, or a regular file taken as paper. What the path is
// decides itself at every open, so a USB printer that was switched off and
// on (its device gone and back) is taken up afresh after a close-all.
#include "kit/platform/printer_devices.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kit/channels/console.h"
#include "kit/model/failure.h"
#include "kit/platform/printer_command.h"
#include "kit/platform/printer_cups.h"
#include "kit/model/printer_failures.h"

namespace kit {

static_assert(lp_status::kPaperOut == LP_POUTPA && lp_status::kSelected == LP_PSELECD &&
              lp_status::kNoError == LP_PERRORP);

// ---- the common part -----------------------------------------------------

PrinterSink::PrinterSink(std::string label, const PrinterLimits& limits)
    : label_(std::move(label)), limits_(limits) {}

void PrinterSink::set_break(const BreakFlag* brk, std::function<void()> on_break) {
  brk_ = brk;
  on_break_ = std::move(on_break);
}

void PrinterSink::fail(int number, std::string_view cause) {
  std::string line = label_ + ": " + std::string(cause);
  bool known = false;
  std::vector<std::string>& causes = keeper_ ? keeper_->causes_ : causes_;
  for (const std::string& c : causes) known = known || c == line;
  if (!known) causes.push_back(std::move(line));
  throw Failure{number};
}

void PrinterSink::lend_to(PrinterSink& inner) {
  inner.brk_ = brk_;
  inner.on_break_ = on_break_;
  inner.keeper_ = keeper_ ? keeper_ : this;
}

WriteLimits PrinterSink::write_limits() const { return {brk_, limits_.stall}; }

void PrinterSink::broken_by_break() {
  if (on_break_) on_break_();
  fail(kDeviceTimeout, "the write was broken off");
}

std::string PrinterSink::stall_words() const { return "no progress for " + duration_words(limits_.stall); }

bool PrinterSink::break_raised() const { return brk_ && brk_->raised(); }

std::optional<int> printer_status(int fd) {
  int status = 0;
  // ENOTTY or EINVAL: a driver without the request (a pty, /dev/null); any
  // other error means the bits could not be read. Neither says anything.
  if (::ioctl(fd, LPGETSTATUS, &status) != 0) return std::nullopt;
  return status & 0xFF;
}

std::optional<int> DeviceCalls::status(int fd) { return printer_status(fd); }

WriteResult DeviceCalls::write(int fd, std::string_view bytes, const WriteLimits& limits) {
  return write_all(fd, bytes, limits);
}

namespace {

DeviceCalls& real_calls() {
  static DeviceCalls calls;
  return calls;
}

// ---- a path ----------------------------------------------------------------

class PathSink : public PrinterSink {
 public:
  // The path of the setting. `may_create`: a missing path is a new file
  // (never under /dev, where a missing name is a printer that is off, not a
  // place for paper).
  PathSink(std::string path, bool may_create, const PrinterLimits& limits, DeviceCalls& calls)
      : PrinterSink("printer " + path, limits),
        calls_(calls),
        candidates_{std::move(path)},
        may_create_(may_create) {}
  // The default devices: the first of them that exists, at every open.
  PathSink(std::vector<std::string> defaults, const PrinterLimits& limits, DeviceCalls& calls)
      : PrinterSink("printer", limits), calls_(calls), candidates_(std::move(defaults)), search_(true) {}
  ~PathSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void open() override;
  void write(std::string_view bytes) override;
  void close() override;

 private:
  std::string chosen();
  std::optional<int> status() const { return device_ ? calls_.status(fd_) : std::nullopt; }
  [[noreturn]] void fail_errno(int number, int err) { fail(number, std::strerror(err)); }

  DeviceCalls& calls_;
  std::vector<std::string> candidates_;
  bool may_create_ = false;
  bool search_ = false;
  int fd_ = -1;
  bool device_ = false;   // a character device: it may have status bits
  bool regular_ = false;  // a regular file: synced at close
  bool broken_ = false;   // a write failed: the close says nothing more
};

// The path to open: the setting's, or the first default that exists.
std::string PathSink::chosen() {
  if (!search_) return candidates_.front();
  for (const std::string& path : candidates_) {
    if (::access(path.c_str(), F_OK) == 0) {
      set_label("printer " + path);
      return path;
    }
  }
  std::string names;
  for (const std::string& path : candidates_) names += (names.empty() ? "" : " or ") + path;
  set_label("printer");
  // Short enough for one row of an 80-column window below the last screen.
  fail(kDeviceUnavailable, "no device at " + names + "; set KIRJURI_PRINTER");
}

int open_path(const std::string& path, int extra) {
  // O_NONBLOCK: a FIFO without a reader fails (ENXIO) instead of waiting,
  // and the parallel printer driver leaves the status to us.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  for (;;) {
    const int fd = ::open(path.c_str(), kFlags | extra, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void PathSink::open() {
  if (fd_ >= 0) return;
  const std::string path = chosen();
  int fd = open_path(path, 0);
  if (fd < 0 && errno == ENOENT && may_create_) fd = open_path(path, O_CREAT);
  if (fd < 0) {
    const int err = errno;
    fail_errno(printer_open_failure(err), err);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode))) {
    ::close(fd);
    fail(kDeviceUnavailable, "not a printer device, a FIFO or a file");
  }
  fd_ = fd;
  device_ = S_ISCHR(st.st_mode);
  regular_ = S_ISREG(st.st_mode);
  broken_ = false;
  // Before the first byte: a printer without paper or off line says so now.
  if (const auto bits = status(); bits && printer_status_failure(*bits)) {
    ::close(fd_);
    fd_ = -1;
    fail(printer_status_failure(*bits), printer_status_cause(*bits));
  }
}

void PathSink::write(std::string_view bytes) {
  if (fd_ < 0) open();
  const WriteResult r = calls_.write(fd_, bytes, write_limits());
  if (r.done()) return;
  broken_ = true;
  if (r.stop == WriteStop::kBreak) broken_by_break();
  // After a stall or an I/O error the status bits may say what is wrong.
  const auto bits = r.stop == WriteStop::kStalled || r.error == EIO ? status() : std::nullopt;
  const int number = r.stop == WriteStop::kStalled ? printer_stall_failure(bits)
                                                   : printer_write_failure(r.error, bits);
  if (bits && printer_status_failure(*bits)) fail(number, printer_status_cause(*bits));
  if (r.stop == WriteStop::kStalled) fail(number, stall_words());
  // A USB printer without paper says so as a full device.
  if (device_ && r.error == ENOSPC) fail(number, "out of paper (" + std::string(std::strerror(r.error)) + ")");
  fail(number, std::strerror(r.error));
}

void PathSink::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  const bool quiet = broken_;
  fd_ = -1;
  broken_ = false;
  // A file's last bytes reach the disk before the run counts as printed.
  int err = regular_ && ::fsync(fd) != 0 ? errno : 0;
  // EINTR: Linux has released the descriptor already.
  if (::close(fd) != 0 && errno != EINTR && err == 0) err = errno;
  if (err != 0 && !quiet) fail_errno(printer_write_failure(err, std::nullopt), err);
}

// The empty setting: the first default device there is, at every open; with
// none, the print server's default destination when it has one, else the
// failure of the devices ("no printer at ...").
class DefaultSink : public PrinterSink {
 public:
  DefaultSink(const std::vector<std::string>& defaults, const PrinterLimits& limits, DeviceCalls& calls)
      : PrinterSink("printer", limits), defaults_(defaults), devices_(defaults, limits, calls) {}

  void open() override {
    if (active_) return;
    PrinterSink* chosen = &devices_;
    if (!any_device()) {
      if (const auto name = print_server_default(limits())) {
        if (server_name_ != *name) server_ = print_server_sink("cups:" + *name, limits());
        server_name_ = *name;
        chosen = server_.get();
      }
    }
    lend_to(*chosen);
    chosen->open();
    active_ = chosen;
  }
  void write(std::string_view bytes) override {
    open();
    lend_to(*active_);
    active_->write(bytes);
  }
  void close() override {
    PrinterSink* const active = active_;
    active_ = nullptr;
    if (!active) return;
    lend_to(*active);
    active->close();
  }
  void cancel() noexcept override {
    if (active_) active_->cancel();
  }

 private:
  bool any_device() const {
    for (const std::string& path : defaults_)
      if (::access(path.c_str(), F_OK) == 0) return true;
    return false;
  }

  std::vector<std::string> defaults_;
  PathSink devices_;
  std::unique_ptr<PrinterSink> server_;
  std::string server_name_;
  PrinterSink* active_ = nullptr;  // the sink opened, none when closed
};

bool under_dev(const std::string& path) {
  std::error_code ec;
  const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  return !ec && full.rfind("/dev/", 0) == 0;
}

}  // namespace

std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const PrinterLimits& limits,
                                          const std::vector<std::string>& defaults,
                                          DeviceCalls* calls) {
  if (!setting.empty() && setting.front() == '|')
    return command_sink(std::string(setting.substr(1)), limits);
  if (names_print_server(setting)) return print_server_sink(setting, limits);
  DeviceCalls& device = calls ? *calls : real_calls();
  if (setting.empty()) return std::make_unique<DefaultSink>(defaults, limits, device);
  std::string path(setting);
  const bool may_create = !under_dev(path);
  return std::make_unique<PathSink>(std::move(path), may_create, limits, device);
}

}  // namespace kit
