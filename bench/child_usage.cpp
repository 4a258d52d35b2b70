// child_usage REPORT COMMAND [ARGUMENT...]
//
// Runs COMMAND as its child, on the same standard streams, and reports on
// it to the file REPORT in two lines:
//   exec PID NS                        written by the child just before exec:
//                                      its process id and CLOCK_MONOTONIC
//   end STATUS MAXRSS_KB UTIME_US STIME_US
//                                      written once the child has ended
// then exits as the child did.
//
// The benchmark drivers start programs through it because Linux carries the
// resident size of the image a process had before exec into its ru_maxrss:
// a program forked straight from the Python driver would report the
// driver's 10 MB or more. Forked from this small process, the peak is the
// program's own.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void write_line(int fd, const std::string& line) {
  // One write() to a file opened for appending: the lines never interleave.
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(126);
}

long long microseconds(const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: child_usage REPORT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const int report = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (report < 0) {
    std::fprintf(stderr, "child_usage: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("child_usage: fork");
    return 2;
  }
  if (child == 0) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    write_line(report, "exec " + std::to_string(getpid()) + " " +
                           std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + "\n");
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "child_usage: %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  // The terminal is the child's alone: it closes when the child ends.
  for (int fd = 0; fd <= 2; ++fd) close(fd);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 2;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  write_line(report, "end " + std::to_string(code) + " " + std::to_string(usage.ru_maxrss) + " " +
                         std::to_string(microseconds(usage.ru_utime)) + " " +
                         std::to_string(microseconds(usage.ru_stime)) + "\n");
  return code;
}
