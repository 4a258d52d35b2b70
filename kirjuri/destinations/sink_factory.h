// The factory of kirjuri's printer: the one place where the sink of every
// kind of destination (kirjuri/printer/destination.h) is made.
//
//   a device, a file      the path sink (printer_devices.h)
//   |command              the command sink (printer_command.h)
//   cups:QUEUE, cups:, ipp://..., ipps://...   the print server's sink
//   NAME.pdf              the PDF file sink
//                         (these two from the context's library sinks,
//                         kirjuri/printer/library_sinks.h: a context without
//                         them makes a sink whose first use fails, 68)
//   unset                 resolved here, once: the default devices when one
//                         of them is there (the first there is, looked for
//                         at every open); when none is, the CUPS default
//                         destination's queue by its name; when there is no
//                         such queue either, the default devices all the same
//                         (whose open says that none is there)
//
// Nothing is opened or checked when a sink is made, except that resolving
// the unset setting looks for the devices and asks the print server for its
// default (within a second): an unusable setting is the failure of its first
// use, which the program's recovery screen shows. Every sink writes through
// kit::write_all, so no write waits for ever: no progress for the stall
// limit is the device timeout, and a break ends a write that waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kirjuri/printer/destination.h"
#include "kirjuri/printer/library_sinks.h"
#include "kirjuri/printer/printer_sink.h"

namespace kirjuri {

class DeviceCalls;

// The devices the unset setting looks for, in this order.
inline const std::vector<std::string> kDefaultPrinters = {"/dev/usb/lp0", "/dev/lp0"};

// The sink of `destination`; `defaults` are the devices the unset setting
// looks for; `calls` (when given, it outlives the sink) stands in for the
// system calls on a device.
std::unique_ptr<PrinterSink> printer_sink(const Destination& destination, const SinkContext& context = {},
                                          const PrinterLimits& limits = {},
                                          const std::vector<std::string>& defaults = kDefaultPrinters,
                                          DeviceCalls* calls = nullptr);

// The sink of a setting as written (null or empty: unset), a relative path
// taken from the working directory.
std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const SinkContext& context = {},
                                          const PrinterLimits& limits = {},
                                          const std::vector<std::string>& defaults = kDefaultPrinters,
                                          DeviceCalls* calls = nullptr);

// The destination of a setting as written, a relative path taken from the
// working directory.
Destination destination_of(const char* setting);

}  // namespace kirjuri
