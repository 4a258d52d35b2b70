// Numbered failures as values: the failure, its named numbers, the message
// table and the one armed handler with its handling state. Pure: the report
// that shows a failure on the console is kit/screens/report.h.
#pragma once

#include <optional>

namespace kit {

// Every failure number the programs raise or look at.
enum FailureNumber : int {
  kIllegalFunctionCall = 5,  // a console request out of range
  kOverflow = 6,             // a number beyond the range of its type
  kDeviceTimeout = 24,       // the printer is not ready
  kDeviceFault = 25,         // the printer reports a fault
  kOutOfPaper = 27,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,   // the printer cannot be opened
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kUserStop = 99,            // Esc in a continuous print run
};

// A numbered failure, thrown by the operation that fails.
struct Failure {
  int number;
};

// The message of a failure number; "Unprintable error" for 99 and for every
// number without a message of its own.
const char* failure_message(int number);

// The one armed handler and the handling state. Point is the program's
// dialogue point type.
template <class Point>
class FailureHandling {
 public:
  // Arm a handler (replaces the armed one).
  void arm(Point handler) { armed_ = handler; }
  // Disarm. In the handling state this ends the program with the report of
  // the failure at hand: returns that failure so the caller can report it.
  std::optional<Failure> disarm() {
    armed_.reset();
    if (handling_) return current_;
    return std::nullopt;
  }
  // A failure happened: the point of the armed handler (entering the
  // handling state), or nothing when the program must end with the report.
  std::optional<Point> trap(const Failure& f) {
    current_ = f;
    if (!armed_ || handling_) return std::nullopt;
    handling_ = true;
    return armed_;
  }
  // The handler continues the program at a point: the handling state ends.
  Point continue_at(Point p) {
    handling_ = false;
    return p;
  }
  bool handling() const { return handling_; }
  bool armed() const { return armed_.has_value(); }
  const Failure& current() const { return current_; }

 private:
  std::optional<Point> armed_;
  bool handling_ = false;
  Failure current_{0};
};

}  // namespace kit
