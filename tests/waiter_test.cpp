// The one way to wait: why a wait ends (the break before the user's stop
// before the deadline), naps and polls cut short by each, and what each
// ending means above the wait.
#include "kit/system/waiter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "support/failure_of.h"

namespace {

using namespace std::chrono_literals;
using kit::WaitEnd;
using kit::Waiter;

// A stop requested from the n-th look on (0: never), counting the looks.
struct StopAt : kit::StopLook {
  explicit StopAt(int from) : from(from) {}
  bool stop_requested() override { return ++looks >= from && from != 0; }
  int from;
  int looks = 0;
};

TEST(Waiter, TheBreakComesBeforeTheStopWhichComesBeforeTheDeadline) {
  const auto past = Waiter::Clock::now() - 1ms;
  const struct {
    bool brk;
    bool stop;
    bool overdue;
    WaitEnd ended;
    WaitEnd stopped;
  } cases[] = {
      {false, false, false, WaitEnd::kDone, WaitEnd::kDone},
      {true, true, true, WaitEnd::kBreak, WaitEnd::kBreak},
      {false, true, true, WaitEnd::kStop, WaitEnd::kStop},
      {false, false, true, WaitEnd::kDeadline, WaitEnd::kDone},
      {true, false, false, WaitEnd::kBreak, WaitEnd::kBreak},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.brk << c.stop << c.overdue);
    kit::BreakFlag brk;
    if (c.brk) brk.raise(kit::BreakKind::kKeyboard);
    StopAt stop(c.stop ? 1 : 0);
    const Waiter wait(&brk, &stop, c.overdue ? std::optional(past) : std::nullopt);
    EXPECT_EQ(wait.ended(), c.ended);
    EXPECT_EQ(wait.stopped(), c.stopped);
    EXPECT_EQ(wait.overdue(), c.overdue);
  }
  // Nothing to look at: a wait that only ends when it is done.
  EXPECT_EQ(Waiter().ended(), WaitEnd::kDone);
}

TEST(Waiter, TheSliceIsCutAtTheDeadline) {
  EXPECT_EQ(Waiter(nullptr, nullptr, std::nullopt, 40ms).next_slice(), 40ms);
  EXPECT_EQ(Waiter(nullptr, nullptr, Waiter::Clock::now() - 1s, 40ms).next_slice(), 0ms);
  const auto soon = Waiter(nullptr, nullptr, Waiter::Clock::now() + 5ms, 40ms).next_slice();
  EXPECT_LE(soon, 5ms);
  EXPECT_GE(soon, 0ms);
}

TEST(Waiter, ANapLooksBeforeEachSliceAndIsCutShortByWhatEndsTheWait) {
  // A nap with nothing to end it passes, looking at least before it starts
  // and once it is over.
  StopAt never(0);
  EXPECT_EQ(Waiter(nullptr, &never, std::nullopt, 1ms).nap(5ms), WaitEnd::kDone);
  EXPECT_GE(never.looks, 2);
  // The stop on its third look: slices of 1 ms, a nap of a minute.
  StopAt third(3);
  EXPECT_EQ(Waiter(nullptr, &third, std::nullopt, 1ms).nap(60s), WaitEnd::kStop);
  EXPECT_EQ(third.looks, 3);
  // A deadline before the nap's end.
  EXPECT_EQ(Waiter(nullptr, nullptr, Waiter::Clock::now() + 5ms, 1ms).nap(60s), WaitEnd::kDeadline);
  // A break raised while it sleeps.
  kit::BreakFlag brk;
  std::thread raiser([&] {
    std::this_thread::sleep_for(20ms);
    brk.raise(kit::BreakKind::kSignal, 15);
  });
  EXPECT_EQ(Waiter(&brk, nullptr, std::nullopt, 5ms).nap(60s), WaitEnd::kBreak);
  raiser.join();
  // A nap of nothing still looks once.
  StopAt first(1);
  EXPECT_EQ(Waiter(nullptr, &first).nap(0ms), WaitEnd::kStop);
}

TEST(Waiter, APollEndsWhenTheDescriptorIsReadyOrTheWaitEnds) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Nothing to read: the wait ends first, looked at only after a slice.
  StopAt second(2);
  EXPECT_EQ(Waiter(nullptr, &second, std::nullopt, 1ms).poll(ends[0], POLLIN), WaitEnd::kStop);
  EXPECT_EQ(second.looks, 2);
  EXPECT_EQ(Waiter(nullptr, nullptr, Waiter::Clock::now() + 5ms, 1ms).poll(ends[0], POLLIN), WaitEnd::kDeadline);
  // Ready at once: no look at all, even with the stop requested.
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  StopAt always(1);
  EXPECT_EQ(Waiter(nullptr, &always).poll(ends[0], POLLIN), WaitEnd::kDone);
  EXPECT_EQ(always.looks, 0);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(Waiter, ABreakGoesUpAsTheBreakAndTheStopAsTheUserStop) {
  EXPECT_THROW(kit::throw_if_stopped(WaitEnd::kBreak), kit::BreakOutcome);
  EXPECT_EQ(testing_support::failure_of([] { kit::throw_if_stopped(WaitEnd::kStop); }), kit::kUserStop);
  EXPECT_NO_THROW(kit::throw_if_stopped(WaitEnd::kDone));
  EXPECT_NO_THROW(kit::throw_if_stopped(WaitEnd::kDeadline));
}

}  // namespace
