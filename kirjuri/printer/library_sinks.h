// The destinations that need the print server's and the pages' libraries
// (libcups, cairo, FreeType, zint): a print server's destination, its
// default, and the PDF file. The factory (kirjuri/destinations/sink_factory.h)
// makes them through the LibrarySinks of its sink context, so that the
// program chooses what makes them: kirjuri takes them from its print module
// (kirjuri/destinations/module_sink.h), which it loads at their first use;
// the tests and the benchmarks that link the libraries take the linked ones
// (kirjuri/print_module/linked_sinks.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kirjuri/printer/destination.h"
#include "kirjuri/printer/printer_sink.h"

namespace kirjuri {

// Whoever makes them holds the page settings their pages are drawn with
// (KIRJURI_OFFSET, KIRJURI_ACCOUNT), given to it once.
class LibrarySinks {
 public:
  virtual ~LibrarySinks() = default;
  // The sink of a print server's destination (a CUPS queue, the CUPS
  // default, an IPP printer; kirjuri/print_module/print_server_sink.h).
  // Nothing is looked up before its first open.
  virtual std::unique_ptr<PrinterSink> print_server(const Destination& destination, const SinkContext& context,
                                                    const PrinterLimits& limits) = 0;
  // The CUPS server's default destination; none when it has none or
  // cannot be asked within a second.
  virtual std::optional<std::string> print_server_default() = 0;
  // The sink of a PDF file (kirjuri/print_module/pdf_file_sink.h).
  virtual std::unique_ptr<PrinterSink> pdf_file(const std::string& path, const SinkContext& context,
                                                const PrinterLimits& limits) = 0;
};

}  // namespace kirjuri
