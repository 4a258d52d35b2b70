// The command sink: one job per form. The job runs in a process group of its
// own, so the keyboard's signals do not reach it and it can be ended whole;
// between fork() and exec() the child makes only async-signal-safe calls.
#include "kirjuri/destinations/printer_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

using namespace kit;
namespace {

using Clock = std::chrono::steady_clock;

using kit::UniqueFd;

// The child from fork() to exec(): ignored signals and the signal mask back
// to their defaults (a shell run from here expects them so, and SIGPIPE must
// end a writer in its pipeline as usual), the job's three descriptors as
// stdin, stdout and stderr, every other descriptor closed.
[[noreturn]] void run_child(const int fds[3], int highest_fd, char* const argv[]) {
  ::setpgid(0, 0);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa;
    if (::sigaction(sig, nullptr, &sa) != 0) continue;  // the C library's own
    if (!(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_IGN) {
      sa.sa_handler = SIG_DFL;
      ::sigaction(sig, &sa, nullptr);
    }
  }
  // Above 2 first, so that no dup2 below overwrites another's source.
  int high[3];
  for (int i = 0; i < 3; ++i)
    if ((high[i] = ::fcntl(fds[i], F_DUPFD, 3)) < 0) ::_exit(125);
  for (int i = 0; i < 3; ++i)
    if (::dup2(high[i], i) < 0) ::_exit(125);
  if (::close_range(3, ~0U, 0) != 0)
    for (int fd = 3; fd <= highest_fd; ++fd) ::close(fd);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv("/bin/sh", argv);
  ::_exit(127);
}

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
      : PrinterSink("printer |" + command, context, limits), command_(std::move(command)) {}

  void open() override {
    if (blank(command_)) fail(kDeviceUnavailable, "no command after |");
  }
  void write(std::string_view bytes) override;
  void close() override {}

 private:
  // How waiting for a job ended.
  struct Wait {
    std::optional<int> status;  // as waitpid gives it; none: not within the limit
    bool broken = false;        // a break or the user's stop came first
    bool lost = false;          // the status could not be had
  };

  pid_t start(int in, int out, int err);
  Wait wait_for(pid_t pid) const;
  [[noreturn]] void fail_errno(int err) { fail(printer_open_failure(err), std::strerror(err)); }

  std::string command_;
};

// Kills the job and everything it started, and reaps it.
void end_job(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // should it not have its own group yet
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

pid_t CommandSink::start(int in, int out, int err) {
  // The job is waited for: an inherited SIG_IGN on SIGCHLD would have the
  // system reap it and lose its exit status.
  struct sigaction chld;
  if (::sigaction(SIGCHLD, nullptr, &chld) == 0 && !(chld.sa_flags & SA_SIGINFO) &&
      chld.sa_handler == SIG_IGN)
    ::signal(SIGCHLD, SIG_DFL);
  char sh[] = "sh", dash_c[] = "-c";
  char* const argv[] = {sh, dash_c, command_.data(), nullptr};
  const int fds[3] = {in, out, err};
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  const int highest = static_cast<int>(std::clamp<long>(open_max, 256, 65536));
  // No signal handler runs in the child before exec(); the parent's mask
  // comes back right after fork().
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(fds, highest, argv);
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) fail(kDeviceIoError, std::strerror(fork_error));
  ::setpgid(pid, pid);  // the child does the same: whichever runs first
  return pid;
}

CommandSink::Wait CommandSink::wait_for(pid_t pid) const {
  int pidfd = -1;
#ifdef SYS_pidfd_open
  pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
  const UniqueFd owned(pidfd);
  const Clock::time_point deadline = Clock::now() + limits().job;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return {status};
    if (got < 0 && errno != EINTR) return {std::nullopt, false, true};
    if (waits_end()) return {std::nullopt, true};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {};
    const auto wait = std::min<std::chrono::milliseconds>(left, kSlice);
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(wait.count()));
    } else {
      // No pidfd (an old kernel): look again in short naps.
      const timespec nap{0, std::min<long>(wait.count(), 10) * 1000000L};
      ::nanosleep(&nap, nullptr);
    }
  }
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
  if (r.stop == WriteStop::kBreak || r.stop == WriteStop::kStop) {
    end_job(pid);
    stop_on(r);
  }
  if (r.stop == WriteStop::kStalled) {
    end_job(pid);
    const std::string line = last_line(tail_of(err.get()));
    fail(kDeviceTimeout, "takes nothing, " + stall_words() + (line.empty() ? "" : "; it said: " + line));
  }
  const Wait w = wait_for(pid);
  // A lost job was reaped by someone else: its number may be another's now.
  if (w.lost) fail(kDeviceIoError, "its exit status was lost");
  if (w.broken || !w.status) end_job(pid);
  if (w.broken) end_wait_if_asked();
  const std::string line = last_line(tail_of(err.get()));
  if (!w.status)
    fail(kDeviceTimeout, "did not finish within " + duration_words(limits().job) +
                             (line.empty() ? "" : "; it said: " + line));
  const int write_error = r.stop == WriteStop::kError ? r.error : 0;
  if (const int number = printer_job_failure(w.status, write_error))
    fail(number, line.empty() ? printer_job_cause(w.status, write_error) : line);
}

}  // namespace

std::unique_ptr<PrinterSink> command_sink(std::string command, const SinkContext& context,
                                          const PrinterLimits& limits) {
  return std::make_unique<CommandSink>(std::move(command), context, limits);
}

}  // namespace kirjuri
