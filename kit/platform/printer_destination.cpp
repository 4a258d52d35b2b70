// The setting's sink: a command, the default devices, or a path.
#include "kit/platform/printer_destination.h"

#include "kit/platform/printer_command.h"
#include "kit/platform/printer_devices.h"

namespace kit {

// Chooses the sink by the setting's first character or its emptiness. The defaults matter only for
// an empty setting; calls goes to the device and path sinks, not to a command.
std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const SinkContext& context,
                                          const PrinterLimits& limits,
                                          const std::vector<std::string>& defaults,
                                          DeviceCalls* calls) {
  // The emptiness test comes first because front() of an empty view is undefined.
  if (!setting.empty() && setting.front() == '|')
    return command_sink(std::string(setting.substr(1)), context, limits);
  if (setting.empty()) return default_device_sink(defaults, context, limits, calls);
  return path_sink(std::string(setting), context, limits, calls);
}

}  // namespace kit
