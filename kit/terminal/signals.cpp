// Signals: which ones break, which crash and which are ignored, the handlers,
// holding the break signals back around a wait, and ending as a signal.
#include "kit/terminal/signals.h"

#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace kit::signals {
namespace {

// ---- the state the handlers reach --------------------------------------------
//
// Global because a signal handler gets nothing but the signal's number: what
// it acts on must be reachable without an argument, and one process has one
// set of handlers. Everything a handler reads is set before the handlers are
// installed and cleared after they are gone; the pointer to the break flag
// and the flag itself are lock-free atomics.

std::atomic<BreakFlag*> g_break{nullptr};
static_assert(std::atomic<BreakFlag*>::is_always_lock_free);

termios g_modes;
bool g_have_modes = false;
char g_reset[512];
std::size_t g_reset_length = 0;

// Every signal whose default is to end the process breaks, so that each
// ending restores the terminal: SIGQUIT is the keyboard's (Ctrl+\), SIGHUP
// the hang-up, the rest come from outside.
constexpr int kBreakSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A write to a closed pipe or beyond the file size limit fails (EPIPE,
// EFBIG) and becomes a failure of the dialogue instead of ending it.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
struct sigaction g_break_before[std::size(kBreakSignals)];
struct sigaction g_crash_before[std::size(kCrashSignals)];
struct sigaction g_ignored_before[std::size(kIgnoredSignals)];
bool g_exists = false;

// ---- the handlers ----------------------------------------------------------------

void on_break_signal(int sig) {
  BreakFlag* brk = g_break.load();
  if (!brk) return;
  brk->raise(sig == SIGQUIT  ? BreakKind::kKeyboard
                 : sig == SIGHUP ? BreakKind::kHangup
                                 : BreakKind::kSignal,
             sig);
}

void on_crash_signal(int sig) {
  if (g_have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
  if (g_reset_length) {
    ssize_t written = write(STDOUT_FILENO, g_reset, g_reset_length);
    (void)written;
  }
  // Back to what was there before; the signal is blocked in here, so it
  // comes again on return.
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &g_crash_before[i], nullptr);
  raise(sig);
}

sigset_t break_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kBreakSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGWINCH);
  return set;
}

}  // namespace

// What each signal of `sigs` did before goes to `before`, or comes back from it.
template <std::size_t N>
void keep(const int (&sigs)[N], struct sigaction (&before)[N]) {
  for (std::size_t i = 0; i < N; ++i) sigaction(sigs[i], nullptr, &before[i]);
}
template <std::size_t N>
void put_back(const int (&sigs)[N], const struct sigaction (&before)[N]) {
  for (std::size_t i = 0; i < N; ++i) sigaction(sigs[i], &before[i], nullptr);
}

Handlers::Handlers() {
  assert(!g_exists && "one set of signal handlers at a time");
  g_exists = true;
  keep(kBreakSignals, g_break_before);
  keep(kCrashSignals, g_crash_before);
  keep(kIgnoredSignals, g_ignored_before);
}

Handlers::~Handlers() {
  put_back(kBreakSignals, g_break_before);
  put_back(kCrashSignals, g_crash_before);
  put_back(kIgnoredSignals, g_ignored_before);
  g_break = nullptr;
  g_have_modes = false;
  g_reset_length = 0;
  g_exists = false;
}

// No SA_RESTART: a blocked read or wait comes back.
void Handlers::install(BreakFlag& brk, const termios* modes, std::string_view reset) {
  g_have_modes = modes != nullptr;
  if (modes) g_modes = *modes;
  g_reset_length = std::min(reset.size(), sizeof g_reset);
  std::memcpy(g_reset, reset.data(), g_reset_length);
  g_break = &brk;

  struct sigaction sa {};
  sa.sa_handler = on_break_signal;
  sa.sa_mask = break_signal_set();
  sa.sa_flags = 0;
  for (int sig : kBreakSignals) sigaction(sig, &sa, nullptr);

  struct sigaction crash {};
  crash.sa_handler = on_crash_signal;
  sigemptyset(&crash.sa_mask);
  for (int sig : kCrashSignals) sigaction(sig, &crash, nullptr);

  for (int sig : kIgnoredSignals) signal(sig, SIG_IGN);
}

void die_of(int sig) {
  std::fflush(nullptr);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: each signal given here ends a process by default
}

Held::Held() {
  const sigset_t set = break_signal_set();
  sigprocmask(SIG_BLOCK, &set, &before_);
}

Held::~Held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace kit::signals
