// The waiter: slices of poll() or sleep, the looks between them, and the
// one place where a stopped wait becomes a break or the user stop.
#include "kit/system/waiter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "kit/model/break.h"
#include "kit/model/failure.h"

namespace kit {

WaitEnd Waiter::stopped() const {
  if (brk_ && brk_->raised()) return WaitEnd::kBreak;
  if (stop_ && stop_->stop_requested()) return WaitEnd::kStop;
  return WaitEnd::kDone;
}

WaitEnd Waiter::ended() const {
  if (const WaitEnd end = stopped(); end != WaitEnd::kDone) return end;
  if (overdue()) return WaitEnd::kDeadline;
  return WaitEnd::kDone;
}

std::chrono::milliseconds Waiter::next_slice() const {
  if (!deadline_) return slice_;
  // Rounded up: with 0.4 ms left the slice is 1 ms, where truncating to 0 would make the loops
  // spin until the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
  // A deadline already passed gives 0, as a negative timeout would make poll() wait without limit.
  return std::clamp(left, std::chrono::milliseconds(0), slice_);
}

WaitEnd Waiter::nap(Clock::duration nap) const {
  const Clock::time_point until = Clock::now() + nap;
  for (;;) {
    // Looked at before the time, so a break raised during the last slice is reported even though
    // the nap is over.
    if (const WaitEnd end = ended(); end != WaitEnd::kDone) return end;
    const Clock::time_point now = Clock::now();
    if (now >= until) return WaitEnd::kDone;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, next_slice()));
  }
}

WaitEnd Waiter::poll(int fd, short events) const {
  for (;;) {
    pollfd p{fd, events, 0};
    // Polled before the first look, so a ready descriptor gives kDone even when a break is up or
    // the deadline has passed.
    const int ready = ::poll(&p, 1, static_cast<int>(next_slice().count()));
    // EINTR falls through to the look below, so a break raised by a signal handler is seen at
    // once.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return WaitEnd::kDone;
    if (const WaitEnd end = ended(); end != WaitEnd::kDone) return end;
  }
}

void throw_if_stopped(WaitEnd end) {
  if (end == WaitEnd::kBreak) throw BreakOutcome{};
  if (end == WaitEnd::kStop) throw Failure{kUserStop};
}

}  // namespace kit
