// The break: the user's stop from the keyboard, or a signal from outside,
// as one flag that a signal handler raises and everything else looks at
// between steps; and the one way anything below the dialogues stops on it.
#pragma once

#include <atomic>

namespace kit {

// What stopped the program from outside the dialogue, weakest first.
enum class BreakKind : int {
  kNone = 0,
  kKeyboard = 1,  // Ctrl+\ at the keyboard: "*Break*", the closing steps wait for a key
  kSignal = 2,    // a terminating signal from outside: ends at once, nothing added
  kHangup = 3,    // the terminal is gone: ends at once, nothing more is shown
};

// A look at the break for what only asks whether it is raised: the flag
// itself, or, where the flag is out of reach, a stand-in that asks it
// (kirjuri's print module asks kirjuri's flag through a call).
class BreakLook {
 public:
  virtual bool raised() const noexcept = 0;

 protected:
  ~BreakLook() = default;
};

// Set from a signal handler, looked at between steps. A stronger kind
// replaces a weaker one (a SIGTERM during the key wait of a keyboard break
// ends the program as SIGTERM); the first signal of a kind stays. Kind and
// signal share one lock-free word, so raising is async-signal-safe and a
// reader never sees the kind of one raise with the signal of another.
// Every raise is counted, the ones that change nothing too: a wait that
// sees the count differ from the one at its start knows a break came.
class BreakFlag final : public BreakLook {
 public:
  // `signal` is the signal that raised it, 0 for none (Ctrl+C in the line
  // reading, a terminal whose reads fail).
  void raise(BreakKind kind, int signal = 0) noexcept {
    const int word = static_cast<int>(kind) | signal << 8;
    int seen = word_.load();
    while (replaces(word, seen) && !word_.compare_exchange_weak(seen, word)) {
    }
    raises_.fetch_add(1);
  }
  BreakKind get() const noexcept { return kind_of(word_.load()); }
  // The signal that raised the flag, 0 when none did.
  int signal() const noexcept { return word_.load() >> 8; }
  bool raised() const noexcept override { return word_.load() != 0; }
  // How many times raise() was called.
  int raises() const noexcept { return raises_.load(); }
  void clear() noexcept { word_.store(0); }

 private:
  static BreakKind kind_of(int word) noexcept { return static_cast<BreakKind>(word & 0xFF); }
  static bool replaces(int word, int seen) noexcept {
    return kind_of(word) > kind_of(seen) ||
           (kind_of(word) == kind_of(seen) && (seen >> 8) == 0 && (word >> 8) != 0);
  }

  std::atomic<int> word_{0};
  std::atomic<int> raises_{0};
  static_assert(std::atomic<int>::is_always_lock_free);
};

// How anything below the dialogues stops on a raised break flag: it throws
// this (never a Failure, so no armed handler can catch it) and lets it go
// up. Only the dialogue loop, or the program's top for what escapes it,
// turns it into the ending ("*Break*" and the closing steps after a keyboard
// break, nothing after a signal or a hang-up).
struct BreakOutcome {};

// The user's stop of a run that is not a break: Esc in a continuous print
// run. A write or a wait for the printer looks at it between its slices,
// as at the break flag, and gives up on it with the user stop (failure 99)
// that the run's recovery takes. Looking may read the keys typed meanwhile;
// a stop once seen stays requested until the one who watches lets it go.
class StopLook {
 public:
  virtual bool stop_requested() = 0;

 protected:
  ~StopLook() = default;
};

}  // namespace kit
