// Where the console's screen model is shown: the terminal, or a test's
// recorder.
#pragma once

#include "kit/model/screen.h"

namespace kit {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draw the screen now: called before every wait for a key and at exit.
  virtual void present(const Screen& screen) = 0;
  // The screen changed during output; a presenter may draw it when its last
  // frame is old enough (a bounded frame rate), or not at all.
  virtual void changed(const Screen& screen) { (void)screen; }
  // Beeps (code 7) were written; the console hands them over right after the
  // writing, before changed().
  virtual void beep(int count) { (void)count; }
};

}  // namespace kit
