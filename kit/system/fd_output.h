// Writing bytes to a descriptor so that no write waits for ever: the one
// write loop of the file channel and of the printer sinks (a device, a file,
// a pipe to a spooler).
//
// The descriptor is written without blocking; when it takes nothing, the loop
// waits for it in poll() slices of the waiter (waiter.h), looking at the
// break flag and the user's stop between slices and after every interrupted
// call. A break that arrives just before a wait is therefore seen within one
// slice, not never, as it would be with a blocking write() that the signal
// has already missed.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "kit/system/waiter.h"

namespace kit {

class BreakLook;
class StopLook;

struct WriteLimits {
  // Looked at when a write is interrupted or cannot go on; nullptr: no
  // break stops the loop (the flush at the end, which runs after a break).
  const BreakLook* brk = nullptr;
  // Give up when no byte has gone through for this long; none: wait as long
  // as it takes (a break still ends the wait).
  std::optional<std::chrono::milliseconds> stall;
  // Looked at like the break flag; nullptr: no user's stop.
  StopLook* stop = nullptr;
  // The descriptor's owner opened it O_NONBLOCK and shares its open file
  // with nobody, so the flags are not asked at every call.
  bool non_blocking = false;
};

// How write_all came back.
struct WriteResult {
  std::size_t written = 0;  // bytes that went through, from the start
  // Why the loop stopped waiting for the descriptor: kDeadline, no byte
  // went through for the stall limit; kBreak, kStop, the break flag or the
  // user's stop, while the descriptor took nothing; kDone, it did not stop
  // waiting (every byte went through, or a write failed).
  WaitEnd end = WaitEnd::kDone;
  int error = 0;  // errno of the write that failed, saved right after it; 0: none did
  bool done() const { return end == WaitEnd::kDone && error == 0; }
  bool stalled() const { return end == WaitEnd::kDeadline; }
};

// Closes fd, after fsync() when `sync` (a file's last bytes reach the disk
// before it counts as written): the errno of the first step that failed, 0
// when none did. EINTR from close() is no failure: Linux has released the
// descriptor already, and closing it again could close another's.
int close_descriptor(int fd, bool sync);

// Writes all of `bytes` to fd. A blocking descriptor is made non-blocking
// for the call and put back afterwards (unless limits.non_blocking says it
// is not one).
WriteResult write_all(int fd, std::string_view bytes, const WriteLimits& limits);

}  // namespace kit
