// The printer as a command: each form a job of its own, the exit status and
// the standard error as failures and cause lines, commands that do not read
// or do not end, and what the command gets from the program (its
// descriptors, its signals, a process group of its own).
#include "kirjuri/destinations/printer_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/model/break.h"
#include "kit/model/failure_causes.h"
#include "kirjuri/destinations/sink_factory.h"
#include "kit/model/failure.h"
#include "support/failure_of.h"
#include "support/bounded_temp_dir.h"

namespace {

using std::chrono::milliseconds;
using testing_support::failure_of;

const kirjuri::PrinterLimits kShort{milliseconds(300), milliseconds(300)};
// For the jobs that must end by themselves: a loaded machine starts a
// shell slowly.
const kirjuri::PrinterLimits kPatient{milliseconds(10000), milliseconds(10000)};

class PrinterCommand : public testing_support::BoundedTempDirTest {
 protected:
  std::unique_ptr<kirjuri::PrinterSink> command(const std::string& text,
                                            const kirjuri::PrinterLimits& limits = kPatient) {
    return kirjuri::printer_sink("|" + text, {&brk, &causes}, limits);
  }

  kit::BreakFlag brk;
  kit::FailureCauses causes;
};

// The process is gone, or a zombie that its new parent has yet to reap.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] != 'Z';
}

// Waits, a bounded time, until the process no longer runs.
bool ends(pid_t pid) {
  for (int i = 0; i < 200 && running(pid); ++i) std::this_thread::sleep_for(milliseconds(10));
  return !running(pid);
}

pid_t pid_in(const std::string& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST_F(PrinterCommand, EachFormIsAJobOfItsOwn) {
  auto printer = command("cat >> out.prn");
  printer->open();
  printer->write("form 1\r\n");
  // The job has ended when the write comes back: the form is out.
  EXPECT_EQ(bytes("out.prn"), "form 1\r\n");
  printer->write("form 2\r\n");
  printer->close();
  EXPECT_EQ(bytes("out.prn"), "form 1\r\nform 2\r\n");
  EXPECT_TRUE(causes.lines().empty());
}

struct Ending {
  const char* name;
  std::string command;
  int failure;
  std::string cause;  // after "printer |<command>: "
};

TEST_F(PrinterCommand, TheExitStatusIsTheFailure) {
  put("not-runnable", "#!/bin/sh\n");
  const Ending cases[] = {
      {"exit 127", "cat >/dev/null; exit 127", kit::kDeviceUnavailable, "exit status 127"},
      {"exit 126", "cat >/dev/null; exit 126", kit::kPermissionDenied, "exit status 126"},
      {"exit 3", "cat >/dev/null; exit 3", kit::kDeviceIoError, "exit status 3"},
      {"killed", "cat >/dev/null; kill -9 $$", kit::kDeviceIoError, "ended by signal 9 (Killed)"},
      // What it said on its standard error is the cause.
      {"a spooler's complaint",
       "cat >/dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       kit::kDeviceIoError, "lp: The printer or class does not exist."},
      {"no such command", "kirjuri-no-such-command", kit::kDeviceUnavailable,
       "sh: 1: kirjuri-no-such-command: not found"},
      {"not runnable", "./not-runnable", kit::kPermissionDenied, "sh: 1: ./not-runnable: Permission denied"},
  };
  for (const Ending& c : cases) {
    SCOPED_TRACE(c.name);
    causes = {};  // each case its own
    auto printer = command(c.command);
    printer->open();
    EXPECT_EQ(failure_of([&] { printer->write("a form\r\n"); }), c.failure);
    EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer |" + c.command + ": " + c.cause});
  }
}

TEST_F(PrinterCommand, ACommandThatEndsAtOnceIsABrokenPipeNotACrash) {
  // It takes none of a form too long for the pipe: the write fails with
  // EPIPE, and SIGPIPE does not end the program.
  auto printer = command("true");
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write(std::string(1 << 20, 'x')); }), kit::kDeviceIoError);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer |true: Broken pipe"});
}

TEST_F(PrinterCommand, ACommandThatDiesInTheMiddleOfAFormIsADeviceError) {
  // It takes the start of the form, then dies: what it took stays taken.
  auto printer = command("head -c 100 > taken.prn; kill -9 $$");
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write(std::string(1 << 20, 'x')); }), kit::kDeviceIoError);
  ASSERT_EQ(causes.lines().size(), 1u);
  EXPECT_EQ(bytes("taken.prn"), std::string(100, 'x'));
  EXPECT_EQ(failure_of([&] { printer->close(); }), 0);
}

TEST_F(PrinterCommand, ACommandThatDoesNotEndIsTheDeviceTimeoutAndIsEndedWhole) {
  // It takes the form into its pipe but never reads it nor ends; what it
  // started goes with it.
  auto printer = command("sleep 60 & echo $! > child; echo $$ > job; wait", kShort);
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write("a form\r\n"); }), kit::kDeviceTimeout);
  EXPECT_EQ(causes.lines(),
            std::vector<std::string>{"printer |sleep 60 & echo $! > child; echo $$ > job; wait: "
                                     "did not finish within 300 ms"});
  ASSERT_NE(pid_in("job"), 0);
  ASSERT_NE(pid_in("child"), 0);
  EXPECT_TRUE(ends(pid_in("job")));
  EXPECT_TRUE(ends(pid_in("child")));
}

TEST_F(PrinterCommand, ACommandThatDoesNotReadIsTheDeviceTimeout) {
  auto printer = command("echo $$ > job; echo waiting for nothing >&2; exec sleep 60", kShort);
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write(std::string(4 << 20, 'x')); }), kit::kDeviceTimeout);
  ASSERT_EQ(causes.lines().size(), 1u);
  EXPECT_EQ(causes.lines()[0].substr(causes.lines()[0].find(": ")),
            ": takes nothing, no progress for 300 ms; it said: waiting for nothing");
  EXPECT_TRUE(ends(pid_in("job")));
}

TEST_F(PrinterCommand, ABreakEndsTheWaitForAJob) {
  auto printer = command("echo $$ > job; exec sleep 60", {milliseconds(25000), milliseconds(25000)});
  std::thread breaker([&] {
    std::this_thread::sleep_for(milliseconds(300));
    brk.raise(kit::BreakKind::kSignal);
  });
  EXPECT_THROW(printer->write("a form\r\n"), kit::BreakOutcome);
  breaker.join();
  EXPECT_TRUE(ends(pid_in("job")));
  EXPECT_TRUE(causes.lines().empty());
}

TEST_F(PrinterCommand, AnEmptyCommandIsNoPrinter) {
  auto printer = command("  ");
  EXPECT_EQ(failure_of([&] { printer->open(); }), kit::kDeviceUnavailable);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer |  : no command after |"});
}

TEST_F(PrinterCommand, TheJobGetsPlainSignalsOnlyItsOwnDescriptorsAndItsOwnGroup) {
  // What the program has ignored, blocked or left open must not reach the job.
  struct sigaction ignore {}, pipe_before {}, usr1_before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipe_before);
  sigaction(SIGUSR1, &ignore, &usr1_before);
  sigset_t usr2, mask_before;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr2, &mask_before);
  const int left_open = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(left_open, 3);

  // The looks at the descriptors come first, before any redirection of the
  // shell's own; what is wrong is said on stderr, the failure's cause.
  auto printer = command(
      "for fd in 3 4 5 6 7 8 9 10 11 12; do"
      "  [ -e /proc/$$/fd/$fd ] && { echo \"fd $fd is open\" >&2; exit 9; }; done; "
      "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] || { echo 'stdout is not /dev/null' >&2; exit 9; }; "
      "cat > form; grep -E '^Sig(Ign|Blk):' /proc/self/status > signals; "
      "read -r pid comm state ppid group rest < /proc/$$/stat; echo \"$group $$\" > group");
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write("a form\r\n"); }), 0);
  EXPECT_TRUE(causes.lines().empty()) << causes.lines()[0];

  ::close(left_open);
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGUSR1, &usr1_before, nullptr);
  sigaction(SIGPIPE, &pipe_before, nullptr);

  EXPECT_EQ(bytes("form"), "a form\r\n");
  EXPECT_EQ(bytes("signals"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  const std::string group = bytes("group");
  const auto blank = group.find(' ');
  EXPECT_EQ(group.substr(0, blank) + "\n", group.substr(blank + 1)) << "the job leads its own group";
}

}  // namespace
