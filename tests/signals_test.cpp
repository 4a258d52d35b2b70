// The signal handling: which signals break and as what, which are ignored,
// what is put back afterwards, and ending as a signal.
#include "kit/terminal/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kit::BreakKind;

// The disposition of `sig` now.
void (*disposition(int sig))(int) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(Signals, EachSignalThatWouldEndTheProgramBreaksWithItsNumber) {
  struct Case { int sig; BreakKind kind; } const cases[] = {
      {SIGQUIT, BreakKind::kKeyboard},  // Ctrl+\ at the keyboard
      {SIGHUP, BreakKind::kHangup},
      {SIGTERM, BreakKind::kSignal},  {SIGINT, BreakKind::kSignal},
      {SIGUSR1, BreakKind::kSignal},  {SIGUSR2, BreakKind::kSignal},
      {SIGALRM, BreakKind::kSignal},  {SIGVTALRM, BreakKind::kSignal},
      {SIGPROF, BreakKind::kSignal},  {SIGXCPU, BreakKind::kSignal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    kit::BreakFlag brk;
    kit::signals::Handlers handlers;
    handlers.install(brk, nullptr, "");
    raise(c.sig);
    EXPECT_EQ(brk.get(), c.kind);
    EXPECT_EQ(brk.signal(), c.sig);
    EXPECT_EQ(brk.raises(), 1);
  }
}

TEST(Signals, WritesThatCannotGoOnFailInsteadOfEndingTheProgram) {
  const auto pipe_before = disposition(SIGPIPE), size_before = disposition(SIGXFSZ);
  {
    kit::BreakFlag brk;
    kit::signals::Handlers handlers;
    handlers.install(brk, nullptr, "");
    EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
    EXPECT_EQ(disposition(SIGXFSZ), SIG_IGN);
    raise(SIGXFSZ);  // would end the test program
    EXPECT_FALSE(brk.raised());
  }
  EXPECT_EQ(disposition(SIGPIPE), pipe_before);
  EXPECT_EQ(disposition(SIGXFSZ), size_before);
}

TEST(Signals, WhatWasThereBeforeComesBack) {
  const int sigs[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGXCPU};
  for (int sig : sigs) signal(sig, SIG_DFL);
  {
    kit::BreakFlag brk;
    kit::signals::Handlers handlers;
    handlers.install(brk, nullptr, "");
    for (int sig : sigs) EXPECT_NE(disposition(sig), SIG_DFL) << strsignal(sig);
  }
  for (int sig : sigs) EXPECT_EQ(disposition(sig), SIG_DFL) << strsignal(sig);
}

// The program dies of the signal even while its handler is installed and
// the signal held back, as at the end of a run.
TEST(Signals, DieOfEndsTheProcessAsThatSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGINT}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kit::BreakFlag brk;
      kit::signals::Handlers handlers;
      handlers.install(brk, nullptr, "");
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, sig);
      sigprocmask(SIG_BLOCK, &set, nullptr);
      kit::signals::die_of(sig);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

}  // namespace
