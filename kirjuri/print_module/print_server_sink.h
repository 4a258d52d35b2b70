// The printer as a print server's destination, spoken to with libcups:
//
//   cups:QUEUE          a queue of the CUPS server the system is set up for
//                       (CUPS_SERVER, client.conf, else the local scheduler)
//   cups:               that server's default destination
//   ipp://HOST[:PORT]/PATH, ipps://...   a network printer spoken to directly
//
// Each form is a job of its own, so the alignment page and a page-by-page
// form come out at once; at most two of the run's forms are unfinished at
// the destination (one printing, one waiting): before the third goes, the
// oldest must have reached completed. The printer never starves and the
// queue never fills, and a stop takes back at most those two.
//
// The sink drives the parts that do the work, each an object of its own:
// its link to the destination (server_link.h), spoken to through an IPP
// side (ipp_side.h: the IPP client over libcups, or the tests' own print
// server); the look at the destination when it opens (printer_check.h),
// whose raw bytes or pages are the pure choice of print_capabilities.h;
// the pace of the jobs, held and released one at a time on a CUPS queue
// (pacing.h); the events of a subscription for the run's jobs
// (job_events.h); and the taking back of a stopped run's jobs
// (taking_back.h). The jobs' fates are the pure job ledger's
// (job_ledger.h), fed by the server's answers.
//
// The server's and printer's state are failure numbers (the table in
// kit/model/printer_failures.h): paper out 27, a fault or a stopped queue
// 25, no progress for the stall limit 24, a job of ours aborted or
// cancelled on the server, or gone without a word of its end, 57; no such
// queue or no server 68; not allowed, or an ipps printer whose credentials
// are not trusted, 70. A failure of the sink's own and cancel() from
// outside stop the run the one same way: every unfinished job but the one
// printing is cancelled until the server tells its end, and what could not
// be ended is tried again at every settle() and at the next open. close()
// waits for the last jobs to end, so a run's last forms count only once
// they printed. Every wait on the server is cut into short slices that look
// at the break and the user's stop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirjuri/printer/destination.h"
#include "kirjuri/print_module/ipp_side.h"
#include "kirjuri/printer/printer_sink.h"

namespace kirjuri {

// The sink of a print server's destination (a CUPS queue, the CUPS
// default, an IPP printer). Nothing is looked up before its first open.
std::unique_ptr<PrinterSink> print_server_sink(const Destination& destination, const SinkContext& context,
                                               const PrinterLimits& limits);
// The same, spoken to through the sides `sides` makes (it outlives the
// sink): a print server of the tests' own.
std::unique_ptr<PrinterSink> print_server_sink(const Destination& destination, const SinkContext& context,
                                               const PrinterLimits& limits, IppSides& sides);

// The default destination of the CUPS server the system is set up for;
// none when it has none, or when the server cannot be reached or does not
// answer within a second.
std::optional<std::string> print_server_default();

}  // namespace kirjuri
