// The factory: a sink for each kind of destination, and the unset setting
// resolved to the devices or the print server's default queue.
#include "kirjuri/destinations/printer_destination.h"

#include <filesystem>

#include "kirjuri/destinations/pdf_file_sink.h"
#include "kirjuri/destinations/printer_command.h"
#include "kirjuri/destinations/printer_cups.h"
#include "kirjuri/destinations/printer_devices.h"
#include "kirjuri/pages/page_font.h"

namespace kirjuri {

using Kind = Destination::Kind;

Destination destination_of(const char* setting) {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  // The error_code overload does not throw: when the current directory cannot be read, the setting
  // is parsed against an empty one.
  return parse_destination(setting, ec ? std::string() : here.string());
}

std::unique_ptr<PrinterSink> printer_sink(const Destination& destination, const SinkContext& context,
                                          const PdfFilePages& pdf, const PrinterLimits& limits,
                                          const std::vector<std::string>& defaults, DeviceCalls* calls) {
  switch (destination.kind) {
    case Kind::kUnset:
      // A device that exists wins, so the print server is asked, and its wait spent, only when
      // none of the defaults is there. The choice of a queue is made once, here: that sink does
      // not turn to a device that appears later.
      if (!first_existing(defaults))
        if (const auto queue = print_server_default(limits))
          return print_server_sink({Kind::kCupsQueue, *queue}, context, limits);
      // Also taken when there is neither device nor queue: this sink searches again at every open,
      // and its first use reports what is missing.
      return default_device_sink(defaults, context, limits, calls);
    case Kind::kCommand: return command_sink(destination.target, context, limits);
    case Kind::kCupsQueue:
    case Kind::kCupsDefault:
    case Kind::kIppPrinter: return print_server_sink(destination, context, limits);
    case Kind::kPdfFile:
      // The font is loaded here only when the caller brought none.
      return std::make_unique<PdfFileSink>(destination.target, pdf.font ? pdf.font : PageFont::load(),
                                           pdf.settings, context, limits);
    // One sink serves both; the kind decides whether a missing path may be created.
    case Kind::kDevice:
    case Kind::kFile:
      return path_sink(destination.target, destination.kind == Kind::kFile, context, limits, calls);
  }
  return nullptr;
}

std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const SinkContext& context,
                                          const PrinterLimits& limits, const std::vector<std::string>& defaults,
                                          DeviceCalls* calls) {
  // A string_view need not end in a NUL, so it is copied; the temporary lives until the full call
  // returns.
  return printer_sink(destination_of(std::string(setting).c_str()), context, {}, limits, defaults, calls);
}

}  // namespace kirjuri
