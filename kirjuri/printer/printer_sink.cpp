// The part every printer sink shares: its cause lines, its write limits and
// the break.
#include "kirjuri/printer/printer_sink.h"

#include <utility>

#include "kit/channels/list_file.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/model/printer_failures.h"
#include "kit/system/file_identity.h"

namespace kirjuri {

using namespace kit;

PrinterSink::PrinterSink(const Destination& destination, const SinkContext& context, const PrinterLimits& limits)
    : label_(destination.label()), context_(context), limits_(limits) {}

void PrinterSink::fail(int number, std::string_view cause) {
  // Set before the throw, so that the close that follows the failure stays quiet.
  failed_ = true;
  if (context_.causes) context_.causes->add(number, label_, cause);
  throw Failure{number};
}

void PrinterSink::tell(int number, std::string_view cause) {
  if (context_.causes) context_.causes->add(number, label_, cause);
}

void PrinterSink::closed(int number, std::string_view cause) {
  // The mark is cleared as it is read, so it silences one close only; a failure thrown below sets
  // it again.
  const bool quiet = std::exchange(failed_, false);
  if (number != 0 && !quiet) fail(number, cause);
}

WriteLimits PrinterSink::write_limits() const { return {context_.brk, limits_.stall, context_.stop}; }

void PrinterSink::end_wait(WaitEnd end) {
  // Other ends return to the caller, which judges them itself.
  if (end != WaitEnd::kBreak && end != WaitEnd::kStop) return;
  failed_ = true;
  throw_if_stopped(end);
}

std::string PrinterSink::stall_words() const { return "no progress for " + duration_words(limits_.stall); }

bool PrinterSink::break_raised() const { return context_.brk && context_.brk->raised(); }

// Only a reference to the identity is kept, so the list file must outlive the sink's use of it.
void PrinterSink::keep_off(const ListFile& list_file) { keep_off_identity(list_file.read_identity()); }

bool PrinterSink::is_list_file(int fd) const {
  // Either no list file was ever named, or the one named has no identity; nothing can match then.
  if (!list_identity_ || !*list_identity_) return false;
  return identity_of(fd) == *list_identity_;
}

}  // namespace kirjuri
