// Close all over file number 1 and the printer channel.
#include "kit/channels/close_all.h"

#include <optional>

#include "kit/channels/list_file.h"
#include "kit/channels/printer_channel.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"

namespace kit {

// Holds back whatever the file's close throws until the printer's close has been tried, then
// throws one outcome.
void close_all(ListFile& file, PrinterChannel* printer) {
  std::optional<Failure> first;
  bool broken = false;
  try {
    file.close();
  } catch (const Failure& f) {
    first = f;
  } catch (const BreakOutcome&) {
    broken = true;
  }
  if (printer) {
    try {
      printer->close();
    } catch (const Failure& f) {
      if (!first) first = f;
    }
  }
  // After a break, first can hold only a failure of the printer's close, and that one is dropped.
  if (broken) throw BreakOutcome{};
  if (first) throw *first;
}

}  // namespace kit
