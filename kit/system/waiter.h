// The one way anything below the dialogues waits: in slices, looking
// between them at the break flag, the user's stop and a deadline, and
// telling why the wait ended. The write loop, file number 1's reads, the
// printer's command and its print server all wait through it, and what an
// ending means above the wait is decided in one place (throw_if_stopped):
// a break is BreakOutcome, the user's stop the user stop, failure 99.
#pragma once

#include <chrono>
#include <optional>

namespace kit {

class BreakLook;
class StopLook;

// Why a wait ended.
enum class WaitEnd {
  kDone,      // what it waited for came: the descriptor is ready, the nap is over
  kBreak,     // the break flag is raised
  kStop,      // the user's stop is requested
  kDeadline,  // the deadline passed first
};

// The longest single wait between two looks at the break flag.
inline constexpr std::chrono::milliseconds kSlice{100};

class Waiter {
 public:
  using Clock = std::chrono::steady_clock;

  // `brk` and `stop` (either may be null: none ends the wait) are looked at
  // between slices of at most `slice`; a wait gives up at `deadline` (none:
  // it waits as long as it takes).
  explicit Waiter(const BreakLook* brk = nullptr, StopLook* stop = nullptr,
                  std::optional<Clock::time_point> deadline = std::nullopt,
                  std::chrono::milliseconds slice = kSlice)
      : brk_(brk), stop_(stop), deadline_(deadline), slice_(slice) {}

  // Whether the wait ends now, and why: the break first, then the user's
  // stop, then the deadline; kDone when it goes on. Looking at the stop may
  // take the keys typed meanwhile (Console::stop_requested).
  WaitEnd ended() const;
  // The same without the deadline: kBreak, kStop or kDone.
  WaitEnd stopped() const;
  // The deadline has passed.
  bool overdue() const { return deadline_ && Clock::now() >= *deadline_; }
  // How long the next slice may last: the slice, cut at the deadline.
  std::chrono::milliseconds next_slice() const;

  // Sleeps for `nap`, looking before every slice and once it is over:
  // kDone when it has passed, else why it was cut short.
  WaitEnd nap(Clock::duration nap) const;
  // poll() of `fd` for `events` in slices until it is ready (kDone; a poll
  // that fails otherwise than by EINTR also comes back kDone, for the call
  // that follows to find out why), or why the wait ended first. Looks only
  // after a slice in which the descriptor was not ready.
  WaitEnd poll(int fd, short events) const;

  void set_deadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }
  std::optional<Clock::time_point> deadline() const { return deadline_; }

 private:
  const BreakLook* brk_;
  StopLook* stop_;
  std::optional<Clock::time_point> deadline_;
  std::chrono::milliseconds slice_;
};

// What a wait's ending means to whoever waited: kBreak throws BreakOutcome,
// kStop the user stop, Failure 99 (made here, and only here); kDone and
// kDeadline come back, for the caller to go on or give its own failure.
void throw_if_stopped(WaitEnd end);

}  // namespace kit
