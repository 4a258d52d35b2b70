// The factory: a sink for each kind of destination, and the unset setting
// resolved to the devices or the print server's default queue.
#include "kirjuri/destinations/sink_factory.h"

#include <filesystem>

#include "kirjuri/destinations/printer_command.h"
#include "kirjuri/destinations/printer_devices.h"
#include "kit/model/failure.h"

namespace kirjuri {

using Kind = Destination::Kind;

namespace {

// A destination of the library sinks in a program that has none.
class NoLibrarySink : public PrinterSink {
 public:
  NoLibrarySink(const Destination& destination, const SinkContext& context, const PrinterLimits& limits)
      : PrinterSink(destination, context, limits) {}
  void open() override { fail(kit::kDeviceUnavailable, "this program has no print server or pages"); }
  // Goes through open(), so a write without an earlier open fails with the same device failure and
  // the text is never taken.
  void write(std::string_view) override { open(); }
  // Must not fail: nothing was ever opened, and closing after a failed open would otherwise raise
  // a second failure.
  void close() override {}
};

}  // namespace

Destination destination_of(const char* setting) {
  // The error code overload does not throw when the working directory cannot be read, for example
  // because it was removed; the setting is then parsed with an empty base directory.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return parse_destination(setting, ec ? std::string() : here.string());
}

std::unique_ptr<PrinterSink> printer_sink(const Destination& destination, const SinkContext& context,
                                          const PrinterLimits& limits, const std::vector<std::string>& defaults,
                                          DeviceCalls* calls) {
  LibrarySinks* const libraries = context.libraries;
  switch (destination.kind) {
    case Kind::kUnset:
      // The order matters: a device that exists wins, and the print server is asked only when
      // there is none and the context has library sinks. An empty answer falls through to the
      // default devices.
      if (!first_existing(defaults) && libraries)
        if (const auto queue = libraries->print_server_default())
          return libraries->print_server({Kind::kCupsQueue, *queue}, context, limits);
      return default_device_sink(defaults, context, limits, calls);
    case Kind::kCommand: return command_sink(destination.target, context, limits);
    case Kind::kCupsQueue:
    case Kind::kCupsDefault:
    case Kind::kIppPrinter:
      if (!libraries) return std::make_unique<NoLibrarySink>(destination, context, limits);
      return libraries->print_server(destination, context, limits);
    case Kind::kPdfFile:
      if (!libraries) return std::make_unique<NoLibrarySink>(destination, context, limits);
      return libraries->pdf_file(destination.target, context, limits);
    case Kind::kDevice:
    case Kind::kFile:
      return path_sink(destination, context, limits, calls);
  }
  // Each case above returns, so only a kind without a case gets here, and the caller then receives
  // a null pointer.
  return nullptr;
}

std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const SinkContext& context,
                                          const PrinterLimits& limits, const std::vector<std::string>& defaults,
                                          DeviceCalls* calls) {
  // A view need not end in a NUL, so it is copied into a string first; the copy lives until the
  // whole call returns. A NUL inside the setting would cut it short there.
  return printer_sink(destination_of(std::string(setting).c_str()), context, limits, defaults, calls);
}

}  // namespace kirjuri
