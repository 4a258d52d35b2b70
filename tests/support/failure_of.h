// The failure number an action throws, for table-driven failure tests.
#pragma once

#include <functional>

#include "kit/model/failure.h"

namespace testing_support {

// The number of the kit::Failure that `action` throws, or 0 when it throws none.
inline int failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const kit::Failure& f) {
    return f.number;
  }
  return 0;
}

}  // namespace testing_support
