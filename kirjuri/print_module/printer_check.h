// What a print server's destination is and how it is, looked at when its
// sink opens: its attributes read (Get-Printer-Attributes), the way the
// forms go chosen from what it takes (print_capabilities.h), a raw CUPS
// queue whose device is an IPP printer that takes no raw text refused, and
// its state: a stopped queue, a fault, no paper, or a queue that does not
// accept jobs refuses the run before its first form.
#pragma once

#include <optional>

#include "kirjuri/print_module/ipp_side.h"
#include "kirjuri/print_module/job_ledger.h"
#include "kirjuri/print_module/print_capabilities.h"
#include "kirjuri/print_module/server_link.h"

namespace kit {
class BreakLook;
}  // namespace kit

namespace kirjuri {

struct PrinterLook {
  PrintWay way;                 // raw or pages, and the jobs' format
  bool offers_events = false;   // the printer offers a subscription to its jobs' events
  // Why the destination cannot be used now (its failure, cause and kind).
  std::optional<LedgerFailure> refusal;
};

// The destination of `link` looked at, its requests asked through `run`;
// `page_maker`: pages can be made at all. The printer behind a raw queue is
// asked through a side of `sides` that ends its wait on `brk`.
PrinterLook look_at_destination(ServerLink& link, RunAsks& run, IppSides& sides, bool page_maker,
                                const kit::BreakLook* brk);

}  // namespace kirjuri
