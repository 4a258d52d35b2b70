#include "kirjuri/print_module/linked_sinks.h"

#include "kirjuri/print_module/pdf_file_sink.h"
#include "kirjuri/print_module/print_server_sink.h"
#include "kirjuri/pages/page_font.h"

namespace kirjuri {
namespace {

class LinkedSinks : public LibrarySinks {
 public:
  std::unique_ptr<PrinterSink> print_server(const Destination& destination, const SinkContext& context,
                                            const PrinterLimits& limits) override {
    return print_server_sink(destination, context, limits);
  }
  std::optional<std::string> print_server_default(const PrinterLimits& limits) override {
    return kirjuri::print_server_default(limits);
  }
  std::unique_ptr<PrinterSink> pdf_file(const std::string& path, const PdfFilePages& pdf,
                                        const SinkContext& context, const PrinterLimits& limits) override {
    return std::make_unique<PdfFileSink>(path, pdf.font ? pdf.font : PageFont::load(), pdf.settings, context,
                                         limits);
  }
};

}  // namespace

LibrarySinks& linked_library_sinks() {
  static LinkedSinks sinks;
  return sinks;
}

}  // namespace kirjuri
