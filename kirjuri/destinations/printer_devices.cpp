// The printer sinks on paths: opening by what the path is, the status bits
// before the first byte and after a stall or a fault, appending to a file
// that is synced at its close.
#include "kirjuri/destinations/printer_devices.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

using namespace kit;

static_assert(lp_status::kPaperOut == LP_POUTPA && lp_status::kSelected == LP_PSELECD &&
              lp_status::kNoError == LP_PERRORP);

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
  // The path of the setting: a file's missing path is a new file (never
  // under /dev, where a missing name is a printer that is off, not a place
  // for paper).
  PathSink(const Destination& destination, const SinkContext& context, const PrinterLimits& limits,
           DeviceCalls& calls)
      : PrinterSink(destination, context, limits),
        calls_(calls),
        candidates_{destination.target},
        may_create_(destination.kind == Destination::Kind::kFile) {}
  // The default devices: the first of them that exists, at every open.
  PathSink(std::vector<std::string> defaults, const SinkContext& context, const PrinterLimits& limits,
           DeviceCalls& calls)
      : PrinterSink(Destination{}, context, limits), calls_(calls), candidates_(std::move(defaults)), search_(true) {}
  void open() override;
  void write(std::string_view bytes) override;
  void close() override;

 private:
  std::string chosen();
  std::optional<int> status() const { return device_ ? calls_.status(fd_.get()) : std::nullopt; }
  [[noreturn]] void fail_errno(int number, int err) { fail(number, std::strerror(err)); }
  // A new file under `path`, never through a link: a name that exists by
  // now (a dangling link, or one that came in between) is opened as it is.
  UniqueFd create(const std::string& path);
  // A regular file takes a form whole or not at all: a write that stops
  // short is cut back to the size before the form (cut_back).
  void write_to_file(std::string_view bytes);
  void cut_back(std::size_t written);
  [[noreturn]] void write_failed(const WriteResult& r);

  DeviceCalls& calls_;
  std::vector<std::string> candidates_;
  bool may_create_ = false;
  bool search_ = false;
  UniqueFd fd_;
  bool device_ = false;   // a character device: it may have status bits
  bool regular_ = false;  // a regular file: synced at close
};

// The path to open: the setting's, or the first default that exists.
std::string PathSink::chosen() {
  if (!search_) return candidates_.front();
  if (const auto path = first_existing(candidates_)) {
    set_label({Destination::Kind::kDevice, *path});
    return *path;
  }
  std::string names;
  for (const std::string& path : candidates_) names += (names.empty() ? "" : " or ") + path;
  set_label(Destination{});
  // Short enough for one row of an 80-column window below the last screen.
  fail(kDeviceUnavailable, "no device at " + names + "; set KIRJURI_PRINTER");
}

// O_NONBLOCK: a FIFO without a reader fails (ENXIO) instead of waiting,
// and the parallel printer driver leaves the status to us.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

UniqueFd open_path(const std::string& path, int extra) {
  for (;;) {
    const int fd = ::open(path.c_str(), kOpenFlags | extra, 0666);
    if (fd >= 0 || errno != EINTR) return UniqueFd(fd);
  }
}

UniqueFd PathSink::create(const std::string& path) {
  UniqueFd fd = open_path(path, O_CREAT | O_EXCL);
  if (fd || errno != EEXIST) return fd;
  fd = open_path(path, 0);
  // Still not there: a link to nothing, whose target no printer makes.
  if (!fd && errno == ENOENT) fail(kDeviceUnavailable, "is a link to a file that is not there");
  return fd;
}

void PathSink::open() {
  if (fd_) return;
  const std::string path = chosen();
  UniqueFd fd = open_path(path, 0);
  if (!fd && errno == ENOENT && may_create_) fd = create(path);
  if (!fd) {
    const int err = errno;
    fail_errno(printer_open_failure(err), err);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode)))
    fail(kDeviceUnavailable, "not a printer device, a FIFO or a file");
  if (is_list_file(fd.get())) fail(kPermissionDenied, "is the list file being printed");
  fd_ = std::move(fd);
  device_ = S_ISCHR(st.st_mode);
  regular_ = S_ISREG(st.st_mode);
  opened();
  // Before the first byte: a printer without paper or off line says so now.
  if (const auto bits = status(); bits && printer_status_failure(*bits)) {
    fd_.reset();
    fail(printer_status_failure(*bits), printer_status_cause(*bits));
  }
}

void PathSink::write(std::string_view bytes) {
  if (!fd_) open();
  if (regular_) return write_to_file(bytes);
  WriteLimits limits = write_limits();
  limits.non_blocking = true;  // open_path's O_NONBLOCK, on a descriptor of its own
  const WriteResult r = calls_.write(fd_.get(), bytes, limits);
  if (!r.done()) write_failed(r);
}

void PathSink::write_to_file(std::string_view bytes) {
  WriteLimits limits = write_limits();
  limits.non_blocking = true;  // open_path's O_NONBLOCK, on a descriptor of its own
  const WriteResult r = calls_.write(fd_.get(), bytes, limits);
  if (!r.done() && r.written > 0) cut_back(r.written);
  if (!r.done()) write_failed(r);
}

// Two runs appending to one file keep every form whole without a lock: a
// form goes in with one write() on O_APPEND, which no other append splits
// (only a full disk or the size limit stops it short, and then the form
// has failed). So the form costs that write and nothing more, and the lock
// is taken only here, between runs cutting back: the part of a form is cut
// only while it is still the file's end (where this descriptor stands), so
// a form another run appended behind it is never cut.
void PathSink::cut_back(std::size_t written) {
  const int fd = fd_.get();
  bool locked = false;
  for (int tries = 0; tries < 20 && !(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0); ++tries) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks here (a network file system)
    ::poll(nullptr, 0, 10);
  }
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  struct stat st;
  if (end >= static_cast<off_t>(written) && ::fstat(fd, &st) == 0 && st.st_size == end &&
      ::ftruncate(fd, end - static_cast<off_t>(written)) != 0) {
    // The failure at hand is the one to report.
  }
  if (locked) ::flock(fd, LOCK_UN);
}

void PathSink::write_failed(const WriteResult& r) {
  end_wait(r.end);
  // After a stall or an I/O error the status bits may say what is wrong.
  const bool stalled = r.stalled();
  const auto bits = stalled || printer_write_reads_status(r.error) ? status() : std::nullopt;
  const int number = stalled ? printer_stall_failure(bits) : printer_write_failure(r.error, bits);
  if (bits && printer_status_failure(*bits)) fail(number, printer_status_cause(*bits));
  if (stalled) fail(number, stall_words());
  fail(number, printer_write_cause(r.error, device_));
}

void PathSink::close() {
  if (!fd_) return closed();
  // A file's last bytes reach the disk before the run counts as printed.
  const int err = close_descriptor(fd_.release(), regular_);
  closed(err ? printer_write_failure(err, std::nullopt) : 0, std::strerror(err));
}

}  // namespace

std::optional<std::string> first_existing(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (::access(path.c_str(), F_OK) == 0) return path;
  return std::nullopt;
}

std::unique_ptr<PrinterSink> path_sink(const Destination& destination, const SinkContext& context,
                                       const PrinterLimits& limits, DeviceCalls* calls) {
  return std::make_unique<PathSink>(destination, context, limits, calls ? *calls : real_calls());
}

std::unique_ptr<PrinterSink> default_device_sink(std::vector<std::string> defaults,
                                                 const SinkContext& context,
                                                 const PrinterLimits& limits, DeviceCalls* calls) {
  return std::make_unique<PathSink>(std::move(defaults), context, limits, calls ? *calls : real_calls());
}

}  // namespace kirjuri
