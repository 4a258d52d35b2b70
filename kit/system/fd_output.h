// Writing bytes to a descriptor so that no write waits for ever: the one
// write loop of the file channel and of the printer sinks (a device, a file,
// a pipe to a spooler).
//
// The descriptor is written without blocking; when it takes nothing, the loop
// waits for it in poll() slices of kSlice, looking at the break flag between
// slices and after every interrupted call. A break that arrives just before
// a wait is therefore seen within one slice, not never, as it would be with
// a blocking write() that the signal has already missed.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kit {

class BreakFlag;
class StopLook;

// Why write_all came back.
enum class WriteStop {
  kDone,     // every byte went through
  kError,    // a write failed; the result's `error` is its errno
  kStalled,  // no byte went through for the stall limit
  kBreak,    // the break flag was raised while the descriptor took nothing
  kStop,     // the user's stop was requested while the descriptor took nothing
};

struct WriteLimits {
  // Looked at when a write is interrupted or cannot go on; nullptr: no
  // break stops the loop (the flush at the end, which runs after a break).
  const BreakFlag* brk = nullptr;
  // Give up when no byte has gone through for this long; none: wait as long
  // as it takes (a break still ends the wait).
  std::optional<std::chrono::milliseconds> stall;
  // Looked at like the break flag; nullptr: no user's stop.
  StopLook* stop = nullptr;
  // The descriptor's owner opened it O_NONBLOCK and shares its open file
  // with nobody, so the flags are not asked at every call.
  bool non_blocking = false;
};

struct WriteResult {
  std::size_t written = 0;  // bytes that went through, from the start
  WriteStop stop = WriteStop::kDone;
  int error = 0;  // errno of kError, saved right after the failing call
  bool done() const { return stop == WriteStop::kDone; }
};

// The longest single wait between two looks at the break flag.
inline constexpr std::chrono::milliseconds kSlice{100};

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
