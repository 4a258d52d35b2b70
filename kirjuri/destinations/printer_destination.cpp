// The setting's sink: a command, a print server's destination, the default
// devices (else the print server's default destination), or a path.
#include "kirjuri/destinations/printer_destination.h"

#include <unistd.h>

#include "kirjuri/destinations/printer_command.h"
#include "kirjuri/destinations/printer_cups.h"
#include "kirjuri/destinations/printer_devices.h"

namespace kirjuri {

using namespace kit;
namespace {

// The unset setting: the first default device there is, looked for at
// every open; when none is there, the print server's default destination
// if it names one. Both are made with the same context, so their failures
// are told and their waits broken like any other sink's.
class DefaultSink : public PrinterSink {
 public:
  DefaultSink(const std::vector<std::string>& defaults, const SinkContext& context,
              const PrinterLimits& limits, DeviceCalls* calls)
      : PrinterSink("printer", context, limits),
        defaults_(defaults),
        context_(context),
        devices_(default_device_sink(defaults, context, limits, calls)) {}

  void keep_off(const ListFile& list_file) override {
    PrinterSink::keep_off(list_file);
    devices_->keep_off(list_file);
  }

  void open() override {
    if (active_) return;
    PrinterSink* chosen = devices_.get();
    if (!any_device()) {
      if (const auto name = print_server_default(limits())) {
        if (server_name_ != *name) server_ = print_server_sink("cups:" + *name, context_, limits());
        server_name_ = *name;
        chosen = server_.get();
      }
    }
    chosen->open();
    active_ = chosen;
  }
  void write(std::string_view bytes) override {
    open();
    active_->write(bytes);
  }
  void close() override {
    PrinterSink* const active = active_;
    active_ = nullptr;
    if (active) active->close();
  }
  void cancel() noexcept override {
    if (active_) active_->cancel();
  }

 private:
  bool any_device() const {
    for (const std::string& path : defaults_)
      if (::access(path.c_str(), F_OK) == 0) return true;
    return false;
  }

  std::vector<std::string> defaults_;
  SinkContext context_;
  std::unique_ptr<PrinterSink> devices_;
  std::unique_ptr<PrinterSink> server_;
  std::string server_name_;
  PrinterSink* active_ = nullptr;  // the sink opened, none when closed
};

}  // namespace

std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const SinkContext& context,
                                          const PrinterLimits& limits,
                                          const std::vector<std::string>& defaults,
                                          DeviceCalls* calls) {
  if (!setting.empty() && setting.front() == '|')
    return command_sink(std::string(setting.substr(1)), context, limits);
  if (names_print_server(setting)) return print_server_sink(setting, context, limits);
  if (setting.empty()) return std::make_unique<DefaultSink>(defaults, context, limits, calls);
  return path_sink(std::string(setting), context, limits, calls);
}

}  // namespace kirjuri
