/*
 * Makes the sinks by direct calls into the linked libraries: print server requests pass straight
 * through, while a PDF sink also gets the settings and font held here.
 */
#include "kirjuri/print_module/linked_sinks.h"

#include "kirjuri/pages/page_font.h"
#include "kirjuri/print_module/pdf_file_sink.h"
#include "kirjuri/print_module/print_server_sink.h"

namespace kirjuri {

std::unique_ptr<PrinterSink> LinkedSinks::print_server(const Destination& destination, const SinkContext& context,
                                                       const PrinterLimits& limits) {
  return print_server_sink(destination, context, limits);
}

std::optional<std::string> LinkedSinks::print_server_default() { return kirjuri::print_server_default(); }

std::unique_ptr<PrinterSink> LinkedSinks::pdf_file(const std::string& path, const SinkContext& context,
                                                   const PrinterLimits& limits) {
  // A font loaded here is not kept in font_, so without a given font each PDF sink loads its own.
  return std::make_unique<PdfFileSink>(path, font_ ? font_ : PageFont::load(), settings_, context, limits);
}

LibrarySinks& linked_library_sinks() {
  // Made at the first call and shared by every caller after it.
  static LinkedSinks sinks;
  return sinks;
}

}  // namespace kirjuri
