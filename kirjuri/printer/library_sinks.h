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
#include "kirjuri/pages/page.h"

namespace kirjuri {

class PageFont;

// What a PDF file's sink draws its pages with: the page settings and the
// font (none: loaded when the sink is made, which throws
// std::runtime_error when it cannot be).
struct PdfFilePages {
  PageSettings settings;
  std::shared_ptr<const PageFont> font;
};

class LibrarySinks {
 public:
  virtual ~LibrarySinks() = default;
  // The sink of a print server's destination (a CUPS queue, the CUPS
  // default, an IPP printer; kirjuri/print_module/print_server_sink.h). Nothing is looked up before
  // its first open.
  virtual std::unique_ptr<PrinterSink> print_server(const Destination& destination, const SinkContext& context,
                                                    const PrinterLimits& limits) = 0;
  // The CUPS server's default destination; none when it has none or
  // cannot be asked within a second.
  virtual std::optional<std::string> print_server_default(const PrinterLimits& limits) = 0;
  // The sink of a PDF file (pdf_file_sink.h).
  virtual std::unique_ptr<PrinterSink> pdf_file(const std::string& path, const PdfFilePages& pdf,
                                                const SinkContext& context, const PrinterLimits& limits) = 0;
};

}  // namespace kirjuri
