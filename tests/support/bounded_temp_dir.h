// A temporary-directory test for real devices and processes: a regression
// into a write or a wait that never ends is killed by SIGALRM after
// kBound instead of hanging the suite.
#pragma once

#include <unistd.h>

#include "support/temp_dir.h"

namespace testing_support {

class BoundedTempDirTest : public TempDirTest {
 protected:
  static constexpr unsigned kBound = 30;  // seconds
  void SetUp() override {
    TempDirTest::SetUp();
    ::alarm(kBound);
  }
  void TearDown() override {
    ::alarm(0);
    TempDirTest::TearDown();
  }
};

}  // namespace testing_support
