// The printer destination that kirjuri's one setting (the KIRJURI_PRINTER
// environment variable) names:
//
//   /dev/usb/lp0, /dev/lp0, any character device or FIFO   written as it is
//   a regular file, or a new one in an existing directory   appended to, like paper
//   |command                                                each form a job on its stdin
//   empty                                                   the first default device there is
//
// Nothing is opened or checked when the sink is made: an unusable setting
// is the failure of its first use, which the program's recovery screen
// shows. Every sink writes through kit::write_all, so no write waits for
// ever: no progress for the stall limit is the device timeout, and a break
// ends a write that waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kirjuri/destinations/printer_sink.h"

namespace kirjuri {

class DeviceCalls;

// The devices an empty setting looks for, in this order.
inline const std::vector<std::string> kDefaultPrinters = {"/dev/usb/lp0", "/dev/lp0"};

// The sink that a setting names (see the top of this file); `defaults` are
// the devices an empty setting looks for at every open; `calls` (when
// given, it outlives the sink) stands in for the system calls on a device.
std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const SinkContext& context = {},
                                          const PrinterLimits& limits = {},
                                          const std::vector<std::string>& defaults = kDefaultPrinters,
                                          DeviceCalls* calls = nullptr);

}  // namespace kirjuri
