// The write loop: write() what the descriptor takes, poll() in slices while
// it takes nothing, and stop on an error, a stall or a break.
#include "kit/system/fd_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace kit {
namespace {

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
  // The stall limit runs from the last progress, read only once a write has
  // to wait: a write that takes everything at once (nearly all) asks no
  // clock.
  Waiter wait(limits.brk, limits.stop);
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
      result.error = err;
      return result;
    }
    if ((result.end = wait.stopped()) != WaitEnd::kDone) return result;
    if (err == EINTR) continue;
    if (limits.stall && !waiting) wait.set_deadline(Waiter::Clock::now() + *limits.stall);
    waiting = true;
    if (wait.overdue()) {
      result.end = WaitEnd::kDeadline;
      return result;
    }
    pollfd p{fd, POLLOUT, 0};
    // A write() of 0 bytes with the descriptor ready would come round at
    // once: sleep the slice instead of polling a ready descriptor.
    if (::poll(n == 0 ? nullptr : &p, n == 0 ? 0 : 1, static_cast<int>(wait.next_slice().count())) < 0 &&
        errno != EINTR) {
      result.error = errno;
      return result;
    }
  }
  return result;
}

}  // namespace kit
