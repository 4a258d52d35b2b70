// The failure report: the message line, then the closing steps.
#include "kit/screens/report.h"

#include <string>

#include "kit/channels/console.h"
#include "kit/model/program_end.h"

namespace kit {

void report_failure(Console& console, const Failure& failure, std::string_view program,
                    std::string_view location) {
  std::string line = failure_message(failure.number);
  line += " in line 0 of module ";
  line += program;
  line += " at address ";
  line += location;
  console.write("", true);
  console.write(line, true);
  console.closing_steps(true);
  throw ProgramEnd{};
}

}  // namespace kit
