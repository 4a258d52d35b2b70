// A scripted key source: the keys of a test or of a fuzz input, queued
// before the program runs. Free of any test framework, so that the fuzz
// targets use it as the tests do; a test's failing on top of it is in
// support/scripted.h.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>

#include "kit/channels/console.h"

namespace testing_support {

// Thrown when a program waits for a key the script does not have: the run
// ends at once instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waited for a key the script does not have") {}
};

// A queue of key texts. poll() gives the next one or empty; wait() gives the
// next one or throws ScriptExhausted. The keyboard break in the script
// raises the break flag (when there is one) instead of being delivered.
class ScriptedKeys : public kit::KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(kit::BreakFlag* brk) : brk_(brk) {}

  // Each character of `text` as one ordinary key.
  ScriptedKeys& type(const std::string& text);
  // One key text (ordinary or extended).
  ScriptedKeys& key(const std::string& key_text);
  ScriptedKeys& enter() { return key("\r"); }
  ScriptedKeys& esc() { return key("\x1b"); }
  // A line: the text, then Enter.
  ScriptedKeys& line(const std::string& text) { return type(text).enter(); }
  // The keyboard break, raised when the program next asks for a key.
  ScriptedKeys& keyboard_break();
  // The keys after this are typed only once the program waits for a key:
  // reading without waiting finds nothing until then.
  ScriptedKeys& pause();
  // A wait with a deadline passes it with no key here (a wait without one
  // goes on to the next key).
  ScriptedKeys& time_passes();

  std::string poll() override;
  std::string wait() override;
  std::string wait_for(std::chrono::milliseconds most) override;
  bool empty() const { return queue_.empty(); }
  std::size_t polls() const { return polls_; }

 protected:
  // At every key request, before it is answered; true drops the rest of the
  // script, so the program waits with nothing left to type.
  virtual bool requested() { return false; }
  // As each entry of the script is taken, before the program has it (empty
  // for the keyboard break).
  virtual void taken(const std::string& /*key_text*/) {}

 private:
  std::string take();
  void request();
  std::deque<std::string> queue_;
  kit::BreakFlag* brk_ = nullptr;
  std::size_t polls_ = 0;
};

}  // namespace testing_support
