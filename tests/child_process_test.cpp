// Running another program: its output and exit status, what it inherits,
// waiting with a deadline or a stop, and ending its whole group.
#include "kirjuri/destinations/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "kit/model/break.h"

namespace {

using namespace std::chrono_literals;

// A program run to its end: its exit status as waitpid gives it (-1 where
// it could not start), and what it wrote to its standard output.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// `argv` started as the command sink starts its job, with /dev/null as its
// standard input and its standard output collected, until it ends.
ProgramRun run_to_end(const std::vector<std::string>& argv) {
  ProgramRun run;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return run;
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = kirjuri::start_child(argv, {null, ends[1], STDERR_FILENO});
  ::close(ends[1]);
  ::close(null);
  if (pid < 0) {
    ::close(ends[0]);
    return run;
  }
  char buffer[65536];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(ends[0]);
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got == pid) run.status = status;
  return run;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(ChildProcess, RunToEndCollectsTheOutputAndTheExitStatus) {
  const struct {
    std::vector<std::string> argv;
    std::string out;
    int code;
  } cases[] = {
      {{"/bin/sh", "-c", "printf 'one\\ntwo'; exit 3"}, "one\ntwo", 3},
      {{"printf", "%s", "found in PATH"}, "found in PATH", 0},  // a name without a slash
      {{"/bin/sh", "-c", "head -c 200000 /dev/zero"}, std::string(200000, '\0'), 0},  // more than a pipe holds
      {{"/bin/sh", "-c", "read line; echo \"[$line]\""}, "[]\n", 0},  // stdin is empty
      {{"/no/such/program"}, "", 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    const ProgramRun run = run_to_end(c.argv);
    EXPECT_EQ(exit_code(run.status), c.code);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(ChildProcess, ChildHasOnlyItsThreeDescriptorsAndDefaultSignals) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(leaked, 3);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &before), 0);
  const ProgramRun run = run_to_end(
      {"/bin/sh", "-c", "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo leaked; kill -TERM $$; echo survived"});
  ::sigaction(SIGTERM, &before, nullptr);
  ::close(leaked);
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
}

TEST(ChildProcess, WaitEndsAtTheDeadlineOrTheStopAndEndingKillsTheGroup) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  // The shell's own child, a grandchild, goes with it.
  const pid_t pid = kirjuri::start_child({"/bin/sh", "-c", "sleep 30 & sleep 30"}, {null, null, null});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::getpgid(pid), pid);

  const auto start = std::chrono::steady_clock::now();
  const kirjuri::ChildWait late = kirjuri::wait_child(pid, kit::Waiter(nullptr, nullptr, start + 50ms));
  EXPECT_FALSE(late.status);
  EXPECT_EQ(late.end, kit::WaitEnd::kDeadline);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  // The user's stop on its second look.
  struct SecondLook : kit::StopLook {
    int asked = 0;
    bool stop_requested() override { return ++asked == 2; }
  } stop;
  const kirjuri::ChildWait stopped = kirjuri::wait_child(pid, kit::Waiter(nullptr, &stop, start + 30s, 10ms));
  EXPECT_EQ(stopped.end, kit::WaitEnd::kStop);
  EXPECT_FALSE(stopped.status);
  EXPECT_EQ(stop.asked, 2);

  kirjuri::end_child(pid);
  // Nothing of the group is left once the grandchild, killed too, is reaped
  // by whoever inherited it.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (::kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < limit) ::usleep(1000);
  EXPECT_EQ(::kill(-pid, 0), -1);
  ::close(null);

  const pid_t quick = kirjuri::start_child({"/bin/sh", "-c", "exit 4"}, {0, 1, 2});
  ASSERT_GT(quick, 0);
  const kirjuri::ChildWait ended = kirjuri::wait_child(quick, kit::Waiter(nullptr, nullptr, std::chrono::steady_clock::now() + 30s));
  ASSERT_TRUE(ended.status);
  EXPECT_EQ(ended.end, kit::WaitEnd::kDone);
  EXPECT_EQ(exit_code(*ended.status), 4);
}

}  // namespace
