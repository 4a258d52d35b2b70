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
// A raw destination gets the bytes exactly as a device does: a CUPS queue
// without a driver (its make and model is "Local Raw Printer") or a printer
// that says it takes application/vnd.cups-raw. Any other gets each form as
// one page from the sink context's page maker, of the form's own paper and
// unscaled: PDF where it takes application/pdf, else PWG raster at a
// resolution it offers; one that takes neither, or any such destination
// when there is no page maker, fails at its first use with a cause line
// naming the formats it takes.
//
// The server's and printer's state are failure numbers (the table in
// kit/model/printer_failures.h): paper out 27, a fault or a stopped queue
// 25, no progress for the stall limit 24, a job of ours aborted or cancelled
// by someone else 57, no such queue or no server 68, not allowed 70. Every
// failure and cancel() cancel every unfinished job of the run; close()
// leaves them to print. Every wait on the server is cut into short slices
// that look at the break.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirjuri/destinations/destination.h"
#include "kirjuri/destinations/printer_sink.h"

namespace kirjuri {

// How a destination that takes no raw bytes gets its pages.
struct PageFormat {
  enum class Kind { kNone, kPdf, kPwgRaster };
  Kind kind = Kind::kNone;
  int x_dpi = 0, y_dpi = 0;  // of PWG raster
};
struct Resolution {
  int x = 0, y = 0;  // dots an inch
};
// The page format for a printer that takes `formats`
// (document-format-supported), PWG raster at `resolutions`
// (pwg-raster-document-resolution-supported) and of `raster_types`
// (pwg-raster-document-type-supported): PDF where it takes it; else PWG
// raster of 8-bit grey (sgray_8, which every such printer must take; a list
// without it is none) at 300 dpi, or the resolution offered nearest to it
// (the finer of two as near; 300 when none is named); else none.
PageFormat page_format(const std::vector<std::string>& formats, const std::vector<Resolution>& resolutions,
                       const std::vector<std::string>& raster_types);

// The sink of a print server's destination (a CUPS queue, the CUPS
// default, an IPP printer). Nothing is looked up before its first open.
std::unique_ptr<PrinterSink> print_server_sink(const Destination& destination, const SinkContext& context,
                                               const PrinterLimits& limits);

// The default destination of the CUPS server the system is set up for;
// none when it has none, or when the server cannot be reached or does not
// answer within a second.
std::optional<std::string> print_server_default(const PrinterLimits& limits);

}  // namespace kirjuri
