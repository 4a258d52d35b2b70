// The write loop: write() what the descriptor takes, poll() in slices while
// it takes nothing, and stop on an error, a stall or a break.
#include "kit/system/fd_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "kit/model/break.h"

namespace kit {
namespace {

using Clock = std::chrono::steady_clock;

// Sets O_NONBLOCK for the lifetime of the guard when it was not set. The
// flag belongs to the open file, which others may share, so it is put back.
class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) changed_ = ::fcntl(fd, F_SETFL, flags_ | O_NONBLOCK) == 0;
  }
  ~NonBlocking() {
    if (changed_) ::fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  int fd_;
  int flags_;
  bool changed_ = false;
};

int milliseconds(Clock::duration d) {
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

}  // namespace

int close_descriptor(int fd, bool sync) {
  int err = sync && ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && errno != EINTR && err == 0) err = errno;
  return err;
}

WriteResult write_all(int fd, std::string_view bytes, const WriteLimits& limits) {
  std::optional<NonBlocking> guard;
  if (!limits.non_blocking) guard.emplace(fd);
  WriteResult result;
  // The time of the last progress, read only once a write has to wait: a
  // write that takes everything at once (nearly all) asks no clock.
  Clock::time_point progress{};
  bool waiting = false;
  while (result.written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + result.written, bytes.size() - result.written);
    if (n > 0) {
      result.written += static_cast<std::size_t>(n);
      waiting = false;
      continue;
    }
    const int err = n < 0 ? errno : EAGAIN;  // a write that took nothing waits like EAGAIN
    if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
      result.stop = WriteStop::kError;
      result.error = err;
      return result;
    }
    if (limits.brk && limits.brk->raised()) {
      result.stop = WriteStop::kBreak;
      return result;
    }
    if (limits.stop && limits.stop->stop_requested()) {
      result.stop = WriteStop::kStop;
      return result;
    }
    if (err == EINTR) continue;
    int wait = milliseconds(kSlice);
    if (limits.stall) {
      const Clock::time_point now = Clock::now();
      if (!waiting) progress = now;
      waiting = true;
      const int left = milliseconds(progress + *limits.stall - now);
      if (left <= 0) {
        result.stop = WriteStop::kStalled;
        return result;
      }
      wait = std::min(wait, left);
    }
    pollfd p{fd, POLLOUT, 0};
    // A write() of 0 bytes with the descriptor ready would come round at
    // once: sleep the slice instead of polling a ready descriptor.
    if (::poll(n == 0 ? nullptr : &p, n == 0 ? 0 : 1, wait) < 0 && errno != EINTR) {
      result.stop = WriteStop::kError;
      result.error = errno;
      return result;
    }
  }
  return result;
}

}  // namespace kit
