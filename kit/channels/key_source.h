// Where the console's keys come from: the terminal, or a test's script.
#pragma once

#include <chrono>
#include <string>

namespace kit {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key text, or empty when no key is waiting. Never blocks.
  virtual std::string poll() = 0;
  // Blocks until a key comes and returns its key text; returns empty when the
  // wait was interrupted (the caller then looks at the break flag).
  virtual std::string wait() = 0;
  // As wait(), but gives up (empty) once `most` has passed without a key.
  // A source without a clock of its own waits as wait() does.
  virtual std::string wait_for(std::chrono::milliseconds most) {
    (void)most;
    return wait();
  }
};

}  // namespace kit
