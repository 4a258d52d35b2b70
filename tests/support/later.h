// An action that a thread of the test runs after a while, unless the test
// is done with it first: a break raised, or a writer that goes, as a guard
// that turns a wait that never ends into a failure instead of a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace testing_support {

class Later {
 public:
  Later(std::chrono::milliseconds after, std::function<void()> action)
      : thread_([this, after, action = std::move(action)] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, after, [this] { return done_; })) action();
        }) {}
  // Done: the action is not run, or has been.
  ~Later() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace testing_support
