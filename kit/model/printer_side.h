// What the printer side knows of the forms of a run that stopped: the
// words the recovery screen gives the clerk before the clerk reads the
// paper. A print server keeps jobs after a failure, so the paper is only
// the truth once nothing more can come out; a device, a file or a command
// tells nothing (confirms is false) and leaves the paper as the truth.
#pragma once

#include <string>
#include <vector>

namespace kit {

// Why the printer side stopped the run, as far as it knows; kUnknown when
// the failure's number is all there is.
enum class StopCause {
  kUnknown,
  kPaperOut,
  kQueueStopped,
  kPrinterSilent,      // no answer, or no progress for the stall limit
  kServerGone,         // the print server cannot be reached, or restarted
  kCancelledOnServer,  // a job of the run was cancelled or aborted there
  kRefused,            // the printer refuses what it is given
  kNotAllowed,
};

// What the printer side knows of a form: printed, or a fate it cannot
// give as plainly printed or plainly not printed.
enum class FormOutcome {
  kPrinted,          // its job completed
  kMayStillPrint,    // its job is not over: it may still come out
  kBeingTakenBack,   // held at the server, not yet confirmed cancelled
  kMayHavePrinted,   // its job is over, but whether it printed is not known
  kMayBeTwice,       // the server printed it again after a restart
};

struct FormOnPrinter {
  std::string reference;   // as printed on the form
  bool alignment = false;  // the alignment page
  FormOutcome outcome = FormOutcome::kMayStillPrint;
  bool operator==(const FormOnPrinter&) const = default;
};

struct PrinterSide {
  // The destination tells which forms printed (a print server).
  bool confirms = false;
  // The last form the printer side confirmed printed, since the program
  // started; none when it confirmed none.
  bool any_printed = false;
  FormOnPrinter last_printed;
  // The run's forms whose fate is open or unknown, oldest first.
  std::vector<FormOnPrinter> forms;
  StopCause cause = StopCause::kUnknown;

  // Nothing of the run is left at the printer side to come out or be
  // taken back.
  bool settled() const {
    for (const FormOnPrinter& f : forms)
      if (f.outcome == FormOutcome::kMayStillPrint || f.outcome == FormOutcome::kBeingTakenBack) return false;
    return true;
  }
  bool operator==(const PrinterSide&) const = default;
};

}  // namespace kit
