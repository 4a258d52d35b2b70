// The command sink: one job per form, a shell running the command, started
// and waited for as child_process.h does it (a process group of its own,
// so the keyboard's signals do not reach it and it can be ended whole).
#include "kirjuri/destinations/printer_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"
#include "kirjuri/destinations/child_process.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

using namespace kit;
namespace {

using kit::UniqueFd;

// SIGPIPE held back while the form goes to the command: a command that went
// away is EPIPE, a failure, whatever the program does with the signal. A
// SIGPIPE that the write raised is taken away before the mask comes back.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    was_pending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    sigset_t pending;
    if (!was_pending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      ::sigtimedwait(&pipe_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_, before_;
  bool was_pending_ = false;
};

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// The end of the command's standard error (at most its last 4 KB).
std::string tail_of(int fd) {
  constexpr off_t kTail = 4096;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return {};
  const off_t from = std::max<off_t>(0, size - kTail);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), from);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

class CommandSink : public PrinterSink {
 public:
  CommandSink(std::string command, const SinkContext& context, const PrinterLimits& limits)
      : PrinterSink({Destination::Kind::kCommand, command}, context, limits), command_(std::move(command)) {}

  void open() override {
    if (blank(command_)) fail(kDeviceUnavailable, "no command after |");
  }
  void write(std::string_view bytes) override;
  void close() override {}

 private:
  pid_t start(int in, int out, int err);
  [[noreturn]] void fail_errno(int err) { fail(printer_open_failure(err), std::strerror(err)); }

  std::string command_;
};

pid_t CommandSink::start(int in, int out, int err) {
  const pid_t pid = start_child({"sh", "-c", command_}, {in, out, err}, "/bin/sh");
  if (pid < 0) fail(kDeviceIoError, std::strerror(errno));
  return pid;
}

void CommandSink::write(std::string_view bytes) {
  open();
  const UniqueFd err(::memfd_create("kirjuri-printer-stderr", MFD_CLOEXEC));
  if (err.get() < 0) fail_errno(errno);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) fail_errno(errno);
  UniqueFd read_end(ends[0]), write_end(ends[1]);
  UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null.get() < 0) fail_errno(errno);
  const pid_t pid = start(read_end.get(), null.get(), err.get());
  read_end.reset();
  null.reset();

  const WriteResult r = [&] {
    const PipeSignalHeld held;
    return write_all(write_end.get(), bytes, write_limits());
  }();
  write_end.reset();  // the end of the form: the command reads its end of file
  if (r.end == WaitEnd::kBreak || r.end == WaitEnd::kStop) {
    end_child(pid);
    end_wait(r.end);
  }
  if (r.stalled()) {
    end_child(pid);
    const std::string line = last_line(tail_of(err.get()));
    fail(kDeviceTimeout, "takes nothing, " + stall_words() + (line.empty() ? "" : "; it said: " + line));
  }
  const ChildWait w = wait_child(pid, waiter(Waiter::Clock::now() + limits().job));
  // A lost job was reaped by someone else: its number may be another's now.
  if (w.lost) fail(kDeviceIoError, "its exit status was lost");
  if (!w.status) end_child(pid);
  end_wait(w.end);
  const std::string line = last_line(tail_of(err.get()));
  if (!w.status)
    fail(kDeviceTimeout, "did not finish within " + duration_words(limits().job) +
                             (line.empty() ? "" : "; it said: " + line));
  const int write_error = r.error;
  if (const int number = printer_job_failure(w.status, write_error))
    fail(number, line.empty() ? printer_job_cause(w.status, write_error) : line);
}

}  // namespace

std::unique_ptr<PrinterSink> command_sink(std::string command, const SinkContext& context,
                                          const PrinterLimits& limits) {
  return std::make_unique<CommandSink>(std::move(command), context, limits);
}

}  // namespace kirjuri
