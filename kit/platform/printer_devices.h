// The Linux printer destinations behind kirjuri's printer channel, named by
// one setting (the KIRJURI_PRINTER environment variable):
//
//   /dev/usb/lp0, /dev/lp0, any character device or FIFO   written as it is
//   a regular file, or a new one in an existing directory   appended to, like paper
//   |command                                                each form a job on its stdin
//   cups:QUEUE, cups:, ipp://..., ipps://...               a print server's destination
//                                                           (kit/platform/printer_cups.h)
//   empty                                                   the first default device there is,
//                                                           else the print server's default
//                                                           destination when it has one
//
// Nothing is opened or checked when the sink is made: an unusable setting
// is the failure of its first use, which the program's recovery screen
// shows. Every sink writes through kit::write_all, so no write waits for
// ever: no progress for the stall limit is the device timeout, and a break
// ends a write that waits. Each sink keeps the distinct causes of its
// failures as lines for the user ("printer /dev/usb/lp0: out of paper").
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/system/fd_output.h"
#include "kit/channels/printer_channel.h"

namespace kit {

class BreakFlag;

struct PrinterLimits {
  // A write that takes nothing for this long is the device timeout (24).
  std::chrono::milliseconds stall{20000};
  // How long a command may take to end after its form has gone in.
  std::chrono::milliseconds job{20000};
};

// A ByteSink on the real system, with the causes of its failures.
class PrinterSink : public ByteSink {
 public:
  // `label` names the destination in the cause lines ("printer /dev/lp0").
  PrinterSink(std::string label, const PrinterLimits& limits);

  // While a write waits, a raised `brk` stops it and `on_break` is called
  // (the console's check_break, which ends the program). Without one, a
  // write waits up to the stall limit.
  void set_break(const BreakFlag* brk, std::function<void()> on_break);

  // The distinct causes of the failures so far, one line each, in order.
  const std::vector<std::string>& causes() const { return causes_; }

 protected:
  // Records "<label>: <cause>" (once) and throws Failure{number}.
  [[noreturn]] void fail(int number, std::string_view cause);
  // The limits of one write: the break flag and the stall limit.
  WriteLimits write_limits() const;
  // A write stopped on a break: on_break ends the program; should it come
  // back, the write is given up as the device timeout.
  [[noreturn]] void broken_by_break();
  // "no progress for 20 s", the words of the stall limit.
  std::string stall_words() const;
  // The break flag is raised.
  bool break_raised() const;

  void set_label(std::string label) { label_ = std::move(label); }
  // Makes `inner`, a sink this one hands its work to, look at this one's
  // break and keep the causes of its failures among this one's, so that
  // they are told with the rest. Called before every use of `inner`.
  void lend_to(PrinterSink& inner);
  const PrinterLimits& limits() const { return limits_; }

 private:
  std::string label_;
  PrinterLimits limits_;
  const BreakFlag* brk_ = nullptr;
  std::function<void()> on_break_;
  std::vector<std::string> causes_;
  PrinterSink* keeper_ = nullptr;  // the sink that keeps this one's causes, if not itself
};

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

// The devices an empty setting looks for, in this order.
inline const std::vector<std::string> kDefaultPrinters = {"/dev/usb/lp0", "/dev/lp0"};

// The sink that a setting names (see the top of this file); `defaults` are
// the devices an empty setting looks for at every open; `calls` (when
// given, it outlives the sink) stands in for the system calls on a device.
std::unique_ptr<PrinterSink> printer_sink(std::string_view setting, const PrinterLimits& limits = {},
                                          const std::vector<std::string>& defaults = kDefaultPrinters,
                                          DeviceCalls* calls = nullptr);

// The LPGETSTATUS status byte of a character device, none where its driver
// has no such request.
std::optional<int> printer_status(int fd);

}  // namespace kit
