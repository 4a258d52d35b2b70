// The printer as a command, for a spooler queue ("|lp -d forms -o raw"):
// every form is a job of its own, so a page comes out when it is printed.
#pragma once

#include <memory>
#include <string>

#include "kirjuri/printer/printer_sink.h"

namespace kirjuri {

// A sink whose every write() runs `command` with /bin/sh -c (the setting is
// the user's own, like $PAGER; nothing typed into the programs reaches a
// shell), hands it the form on its standard input, closes that and waits
// for the command to end, up to the job limit; a command that has not ended
// by then is killed with all it started (its process group). The command's
// standard output goes to /dev/null and its standard error is kept aside,
// so neither can garble the screen; the last line it wrote there is the
// cause line of a failure. Its exit status gives the failure (see
// printer_job_failure); open() and close() have nothing to do but refuse an
// empty command (68). A break while the form goes in or while the job runs
// kills the job and throws BreakOutcome.
std::unique_ptr<PrinterSink> command_sink(std::string command, const SinkContext& context,
                                          const PrinterLimits& limits);

}  // namespace kirjuri
