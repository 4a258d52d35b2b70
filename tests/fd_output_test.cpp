// The write loop on real descriptors: pipes with readers that read, read
// slowly, stop reading or are gone, /dev/full, and breaks that come before
// or during a wait.
#include "kit/system/fd_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kit/channels/console.h"

namespace {

using std::chrono::milliseconds;

// A pipe with both ends, closed at the end of the test. Its capacity is made
// one page, so a few kilobytes fill it.
struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
    ::fcntl(write_end, F_SETPIPE_SZ, 4096);
  }
  ~Pipe() {
    close_read();
    if (write_end >= 0) ::close(write_end);
  }
  int capacity() const { return ::fcntl(write_end, F_GETPIPE_SZ); }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  // Reads everything there is, in `piece`s, `pause` apart, until the writer is gone.
  std::string read_all(std::size_t piece, milliseconds pause) {
    std::string got;
    std::string buf(piece, '\0');
    for (;;) {
      const ssize_t n = ::read(read_end, buf.data(), piece);
      if (n <= 0) return got;
      got.append(buf, 0, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(pause);
    }
  }
};

// Any test that regresses into a write that never ends is killed here
// instead of hanging the suite.
class WriteAll : public testing::Test {
 protected:
  void SetUp() override { ::alarm(20); }
  void TearDown() override { ::alarm(0); }
};

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(WriteAll, EveryByteGoesThroughAndTheDescriptorStaysBlocking) {
  Pipe p;
  const std::string bytes = pattern(1 << 20);
  std::string got;
  std::thread reader([&] { got = p.read_all(65536, milliseconds(0)); });
  const int flags = ::fcntl(p.write_end, F_GETFL);
  const kit::WriteResult r = kit::write_all(p.write_end, bytes, {});
  EXPECT_EQ(::fcntl(p.write_end, F_GETFL), flags);  // put back as it was
  ::close(p.write_end);
  p.write_end = -1;
  reader.join();
  EXPECT_EQ(r.end, kit::WaitEnd::kDone);
  EXPECT_EQ(r.written, bytes.size());
  EXPECT_EQ(got, bytes);
}

TEST_F(WriteAll, SlowProgressIsNoStall) {
  // 32 pieces of one page, 30 ms apart: far longer in all than the stall
  // limit, but never that long without a byte.
  Pipe p;
  const std::string bytes = pattern(32 * 4096);
  std::string got;
  std::thread reader([&] { got = p.read_all(4096, milliseconds(30)); });
  const kit::WriteResult r = kit::write_all(p.write_end, bytes, {nullptr, milliseconds(300)});
  ::close(p.write_end);
  p.write_end = -1;
  reader.join();
  EXPECT_EQ(r.end, kit::WaitEnd::kDone);
  EXPECT_EQ(got, bytes);
}

TEST_F(WriteAll, ReaderThatStopsIsAStallAfterWhatFits) {
  Pipe p;
  const kit::WriteResult r = kit::write_all(p.write_end, pattern(100000), {nullptr, milliseconds(50)});
  EXPECT_EQ(r.end, kit::WaitEnd::kDeadline);
  EXPECT_EQ(r.written, static_cast<std::size_t>(p.capacity()));
}

// The user's stop ends a write that waits, within a slice, and is looked
// at only while the descriptor takes nothing.
TEST_F(WriteAll, UserStopEndsAWriteThatWaits) {
  struct Stop : kit::StopLook {
    std::atomic<int> looks{0};
    bool stop_requested() override { return ++looks >= 3; }
  } stop;
  Pipe p;
  const auto start = std::chrono::steady_clock::now();
  const kit::WriteResult r = kit::write_all(p.write_end, pattern(100000), {nullptr, std::nullopt, &stop});
  EXPECT_EQ(r.end, kit::WaitEnd::kStop);
  EXPECT_EQ(r.written, static_cast<std::size_t>(p.capacity()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  Pipe free_flowing;
  std::thread reader([&] { free_flowing.read_all(65536, milliseconds(0)); });
  struct Never : kit::StopLook {
    bool stop_requested() override { return true; }
  } always;
  // A stop requested is not looked at while the bytes go through at once.
  const kit::WriteResult small = kit::write_all(free_flowing.write_end, pattern(100), {nullptr, std::nullopt, &always});
  EXPECT_EQ(small.end, kit::WaitEnd::kDone);
  ::close(free_flowing.write_end);
  free_flowing.write_end = -1;
  reader.join();
}

TEST_F(WriteAll, FailureGivesItsErrnoAndWhatWentThrough) {
  {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full here";
    const kit::WriteResult r = kit::write_all(fd, "10003\r\n", {});
    ::close(fd);
    EXPECT_EQ(r.end, kit::WaitEnd::kDone);
    EXPECT_FALSE(r.done());
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(r.written, 0u);
  }
  // A reader that goes away while the writer waits: EPIPE (SIGPIPE ignored,
  // as the programs have it), after the bytes that fitted.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  Pipe p;
  std::thread closer([&] {
    std::this_thread::sleep_for(milliseconds(50));
    p.close_read();
  });
  const kit::WriteResult r = kit::write_all(p.write_end, pattern(100000), {});
  closer.join();
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(r.end, kit::WaitEnd::kDone);
  EXPECT_FALSE(r.done());
  EXPECT_EQ(r.error, EPIPE);
  EXPECT_EQ(r.written, static_cast<std::size_t>(p.capacity()));
}

// ---- Breaks ----------------------------------------------------------------

kit::BreakFlag* g_flag = nullptr;
void raise_from_handler(int) { g_flag->raise(kit::BreakKind::kSignal); }

enum class BreakComes { kBeforeTheWrite, kFromAnotherThread, kFromASignalHandler };

class BreakEndsAWait : public WriteAll, public testing::WithParamInterface<BreakComes> {};

TEST_P(BreakEndsAWait, AtOnceOrWithinASlice) {
  // A reader that never reads and no stall limit: only the break can end it.
  Pipe p;
  kit::BreakFlag brk;
  g_flag = &brk;
  struct sigaction handler {}, before {};
  handler.sa_handler = raise_from_handler;  // no SA_RESTART, as the programs install it
  ::sigaction(SIGUSR1, &handler, &before);
  const pthread_t writer = ::pthread_self();
  std::thread breaker;
  switch (GetParam()) {
    case BreakComes::kBeforeTheWrite:
      // The race of a signal just before a write that would block: it has
      // been handled already, so no interrupted call will tell of it.
      brk.raise(kit::BreakKind::kSignal);
      break;
    case BreakComes::kFromAnotherThread:
      breaker = std::thread([&] {
        std::this_thread::sleep_for(milliseconds(50));
        brk.raise(kit::BreakKind::kKeyboard);
      });
      break;
    case BreakComes::kFromASignalHandler:
      breaker = std::thread([&] {
        std::this_thread::sleep_for(milliseconds(50));
        ::pthread_kill(writer, SIGUSR1);
      });
      break;
  }
  const kit::WriteResult r = kit::write_all(p.write_end, pattern(100000), {&brk, std::nullopt});
  if (breaker.joinable()) breaker.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  g_flag = nullptr;
  EXPECT_EQ(r.end, kit::WaitEnd::kBreak);
  EXPECT_EQ(r.written, static_cast<std::size_t>(p.capacity()));
}

INSTANTIATE_TEST_SUITE_P(Ways, BreakEndsAWait,
                         testing::Values(BreakComes::kBeforeTheWrite, BreakComes::kFromAnotherThread,
                                         BreakComes::kFromASignalHandler),
                         [](const auto& info) {
                           switch (info.param) {
                             case BreakComes::kBeforeTheWrite: return "BeforeTheWrite";
                             case BreakComes::kFromAnotherThread: return "FromAnotherThread";
                             case BreakComes::kFromASignalHandler: return "FromASignalHandler";
                           }
                           return "";
                         });

TEST_F(WriteAll, BreakDoesNotStopAWriteThatGoesOn) {
  // The flag is looked at only when the descriptor takes nothing: a
  // flush after a break still writes everything that can go.
  Pipe p;
  kit::BreakFlag brk;
  brk.raise(kit::BreakKind::kKeyboard);
  const kit::WriteResult r = kit::write_all(p.write_end, pattern(1000), {&brk, std::nullopt});
  EXPECT_EQ(r.end, kit::WaitEnd::kDone);
  EXPECT_EQ(r.written, 1000u);
}

}  // namespace
