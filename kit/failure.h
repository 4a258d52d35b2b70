// Numbered failures, their messages, the one armed handler, and the failure
// report that ends the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Console;

// A numbered failure, thrown by the operation that fails.
struct Failure {
  int number;
};

// The message of a failure number; "Unprintable error" for 99 and for every
// number without a message of its own.
const char* failure_message(int number);

// The failure report and its closing steps, then ProgramEnd:
//   <line end>Overflow in line 0 of module LASKURI at address 0000:0004<line end>
//   <line end>Hit any key to return to system<wait><line end>
// `program` is the program name in capitals; `location` a short stable code.
[[noreturn]] void report_failure(Console& console, const Failure& failure,
                                 std::string_view program, std::string_view location);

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
    if (!armed_ || handling_) {
      current_ = f;
      return std::nullopt;
    }
    handling_ = true;
    current_ = f;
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
