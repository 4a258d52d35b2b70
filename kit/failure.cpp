// Failure messages and the failure report.
#include "kit/failure.h"

#include <array>
#include <string>

#include "kit/console.h"

namespace kit {
namespace {

// Turns a failure number into its message by table lookup, and ends the program by writing that
// message to the console, running the closing steps and throwing ProgramEnd.
struct Message {
  int number;
  const char* text;
};

// The count must equal the rows: a spare slot would hold number 0 and a null text, which a lookup
// of 0 would return.
constexpr std::array<Message, 18> kMessages = {{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {53, "File not found"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

}  // namespace

const char* failure_message(int number) {
  for (const Message& m : kMessages)
    if (m.number == number) return m.text;
  return "Unprintable error";
}

void report_failure(Console& console, const Failure& failure, std::string_view program,
                    std::string_view location) {
  std::string line = failure_message(failure.number);
  line += " in line 0 of module ";
  line += program;
  line += " at address ";
  line += location;
  // Console::write checks for a break first, so one already raised throws ProgramEnd here and the
  // report is not written.
  console.write("", true);
  console.write(line, true);
  console.closing_steps(true);
  throw ProgramEnd{};
}

}  // namespace kit
