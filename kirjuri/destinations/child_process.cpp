// Running another program: the child from fork() to exec(), waiting with a
// deadline, ending a group.
#include "kirjuri/destinations/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "kit/system/unique_fd.h"

namespace kirjuri {

using kit::UniqueFd;

namespace {

// The child from fork() to exec(): ignored signals and the signal mask back
// to their defaults (a shell run from here expects them so, and SIGPIPE must
// end a writer in its pipeline as usual), the three descriptors as stdin,
// stdout and stderr, every other descriptor closed.
[[noreturn]] void run_child(const int fds[3], int highest_fd, const char* path, char* const argv[]) {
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
  ::execv(path, argv);
  ::_exit(127);
}

// The file a name stands for: itself with a slash in it, else the first
// executable of that name in PATH (or itself, for exec to fail on).
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
    const std::string file = dir + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return file;
    from = to + 1;
  }
  return name;
}

}  // namespace

pid_t start_child(const std::vector<std::string>& argv, const ChildFds& fds, const std::string& path_given) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  // The child is waited for: an inherited SIG_IGN on SIGCHLD would have the
  // system reap it and lose its exit status.
  struct sigaction chld;
  if (::sigaction(SIGCHLD, nullptr, &chld) == 0 && !(chld.sa_flags & SA_SIGINFO) &&
      chld.sa_handler == SIG_IGN)
    ::signal(SIGCHLD, SIG_DFL);
  const std::string path = path_given.empty() ? program_path(argv[0]) : path_given;
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const int descriptors[3] = {fds.in, fds.out, fds.err};
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  const int highest = static_cast<int>(std::clamp<long>(open_max, 256, 65536));
  // No signal handler runs in the child before exec(); the parent's mask
  // comes back right after fork().
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(descriptors, highest, path.c_str(), pointers.data());
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) {
    errno = fork_error;
    return -1;
  }
  ::setpgid(pid, pid);  // the child does the same: whichever runs first
  return pid;
}

ChildWait wait_child(pid_t pid, const kit::Waiter& wait) {
  int pidfd = -1;
#ifdef SYS_pidfd_open
  pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
  const UniqueFd owned(pidfd);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return {status};
    if (got < 0 && errno != EINTR) return {std::nullopt, kit::WaitEnd::kDone, true};
    if (const kit::WaitEnd end = wait.ended(); end != kit::WaitEnd::kDone) return {std::nullopt, end};
    const long slice = static_cast<long>(wait.next_slice().count());
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(slice));
    } else {
      // No pidfd (an old kernel): look again in short naps.
      const timespec nap{0, std::min<long>(slice, 10) * 1000000L};
      ::nanosleep(&nap, nullptr);
    }
  }
}

void end_child(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // should it not have its own group yet
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace kirjuri
