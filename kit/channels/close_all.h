// Close all: the one operation that closes file number 1 and the printer
// channel together, as the dialogues do before a new list file is checked,
// after a run and at the end. The printer channel opens itself again on
// its next write, so a printer switched off and on is taken up afresh.
#pragma once

namespace kit {

class ListFile;
class PrinterChannel;

// Closes `file`, then `printer` when there is one; both are closed
// afterwards whatever failed. A break that came while the file took
// nothing is thrown (BreakOutcome) once both are closed; otherwise the
// first failure of the two.
void close_all(ListFile& file, PrinterChannel* printer = nullptr);

}  // namespace kit
