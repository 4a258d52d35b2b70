// The causes of a session's failures.
#include "kit/model/failure_causes.h"

#include <algorithm>

namespace kit {

void FailureCauses::add(int number, std::string_view subject, std::string_view words) {
  // Cleaning comes before the comparison, so texts that differ only in which control character
  // they hold count as one.
  FailureCause cause{number, printable(subject), printable(words)};
  const std::string line = cause.line();
  // The line leaves out the number, so a repeat under another number is dropped too.
  if (std::any_of(causes_.begin(), causes_.end(), [&](const FailureCause& c) { return c.line() == line; }))
    return;
  causes_.push_back(std::move(cause));
}

std::vector<std::string> FailureCauses::lines() const {
  std::vector<std::string> lines;
  for (const FailureCause& c : causes_) lines.push_back(c.line());
  return lines;
}

std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Where char is signed, byte 0x84 would be -124 and wrongly become '?'.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return shown;
}

}  // namespace kit
