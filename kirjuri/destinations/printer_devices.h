// The printer sinks on paths: a character device (a printer, a pty,
// /dev/null), a FIFO, or a regular file taken as paper (appended to). What
// the path is decides itself at every open, so a USB printer that was
// switched off and on (its device gone and back) is taken up afresh after a
// close-all. Nothing is opened or checked when a sink is made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirjuri/printer/printer_sink.h"
#include "kit/system/fd_output.h"

namespace kirjuri {

// The calls a path sink makes on its open descriptor: the real ones, or a
// test's, which answers LPGETSTATUS with chosen bits and fails a chosen
// write, so that every fault of a real printer is tested without one.
class DeviceCalls {
 public:
  virtual ~DeviceCalls() = default;
  // The LPGETSTATUS status byte, none where the driver has no such request.
  virtual std::optional<int> status(int fd);
  // Every byte to the descriptor, as kit::write_all.
  virtual WriteResult write(int fd, std::string_view bytes, const WriteLimits& limits);
};

// The sink on the path of a device or a file. A file's missing path is a
// new file; a device's missing name is a printer that is off (68), not a
// place for paper. `calls` (when given, it outlives the sink) stands in for
// the system calls on the descriptor.
std::unique_ptr<PrinterSink> path_sink(const Destination& destination, const SinkContext& context,
                                       const PrinterLimits& limits, DeviceCalls* calls = nullptr);

// The first of `paths` that exists, none when none does.
std::optional<std::string> first_existing(const std::vector<std::string>& paths);

// The sink on the first of `defaults` that exists, looked for at every open.
std::unique_ptr<PrinterSink> default_device_sink(std::vector<std::string> defaults,
                                                 const SinkContext& context,
                                                 const PrinterLimits& limits,
                                                 DeviceCalls* calls = nullptr);

// The LPGETSTATUS status byte of a character device, none where its driver
// has no such request.
std::optional<int> printer_status(int fd);

}  // namespace kirjuri
