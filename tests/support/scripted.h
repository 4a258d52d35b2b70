// Test doubles for the console: the scripted key source (its framework-free
// part is support/scripted_keys.h), a blocking one, a recording presenter,
// and the scripted console as a test fixture.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kit/channels/console.h"
#include "kit/model/keys.h"
#include "support/screen_text.h"
#include "tests/support/scripted_keys.h"

namespace testing_support {

// A key source with nothing ever waiting: every key comes through wait().
// An empty entry stands for a wait that a signal interrupted.
class BlockingKeys : public kit::KeySource {
 public:
  explicit BlockingKeys(std::deque<std::string> keys) : keys_(std::move(keys)) {}
  std::string poll() override {
    ++polls;
    return "";
  }
  std::string wait() override {
    ++waits;
    if (on_wait) on_wait();
    if (keys_.empty()) throw ScriptExhausted();
    std::string k = keys_.front();
    keys_.pop_front();
    return k;
  }
  int polls = 0, waits = 0;
  std::function<void()> on_wait;  // runs as each wait begins
  bool empty() const { return keys_.empty(); }

 private:
  std::deque<std::string> keys_;
};

// Counts presents and keeps the last presented screen; counts changes and
// beeps handed over.
class RecordingPresenter : public kit::Presenter {
 public:
  void present(const kit::Screen& screen) override {
    ++presents;
    last = screen;
  }
  void changed(const kit::Screen&) override { ++changes; }
  void beep(int count) override { beeps += count; }
  int presents = 0;
  int changes = 0;
  int beeps = 0;
  kit::Screen last;
};

// A console on scripted keys and a recording presenter.
struct ScriptedConsole {
  kit::BreakFlag brk;
  ScriptedKeys keys{&brk};
  RecordingPresenter presenter;
  kit::Console console{keys, presenter, brk};
};

// The same as a test fixture, with the screen and its rows at hand.
struct ConsoleTest : ::testing::Test, ScriptedConsole {
  const kit::Screen& screen() const { return console.screen(); }
  std::string row(int r) const { return screen().row_text(r); }
};

// The text of the closing steps' key wait.
inline const std::string kHitAnyKey = "Hit any key to return to system";

// `text` with blanks behind it up to `width` characters.
inline std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

}  // namespace testing_support
