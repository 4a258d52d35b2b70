// The printer channel: the width-80 column rule and CR LF line ends over a
// byte sink, buffered by form. The sink is opened on first use and again
// after every close; the bytes of a form are collected and handed to the
// sink in one write at the form's end (and at every close).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "kit/model/printer_side.h"

namespace kit {

// Where printer bytes go. Every call may throw Failure (24, 25, 27, 57, 68,
// 70), and a call that waits throws BreakOutcome on a break. write() gets
// the bytes of one form at a time; when it fails, the bytes it had handed
// on before the failure stay written.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void open() = 0;
  virtual void write(std::string_view bytes) = 0;
  virtual void close() = 0;
  // The run stops (the user's stop, a failure): the forms handed over that
  // have not come out yet are taken back where the destination can (a print
  // server's queued jobs), so that nothing more prints behind the recovery
  // screen. A device, a file or a command has nothing to take back. Throws
  // nothing: what cannot be taken back is only told in the causes.
  virtual void cancel() noexcept {}
  // What the printer side knows of the run that stopped, after one more
  // try within `budget` at ending what it has not ended yet (none: only
  // what is known now). A device, a file or a command confirms nothing.
  // Throws nothing; a break seen meanwhile ends the try.
  virtual PrinterSide settle(std::chrono::milliseconds budget) noexcept {
    (void)budget;
    return {};
  }
};

class PrinterChannel {
 public:
  explicit PrinterChannel(ByteSink& sink) : sink_(sink) {}

  // One item: if it is longer than 80 minus the column and the column is not
  // 0, CR LF first; then the bytes, a printable character that brings the
  // column to 80 followed at once by CR LF; then CR LF when asked.
  void write(std::string_view text, bool end_line = false);
  // `count` empty lines: count times write("", true), in one step.
  void empty_lines(int count);
  // A number's print form, line ended.
  void write_number(float value);
  // The form is complete: its bytes go to the sink in one write. When the
  // sink fails, the rest of the form is dropped (it is not finished) and the
  // column is the one of the bytes handed over before.
  void end_form();
  // Drop the form in progress and take back what the sink has not printed
  // yet (ByteSink::cancel); the channel stays open.
  void cancel() noexcept;
  // The printer side's word on the run that stopped (ByteSink::settle),
  // open or closed.
  PrinterSide settle(std::chrono::milliseconds budget) noexcept { return sink_.settle(budget); }
  // End a form in progress, then close the sink if it is open; the next
  // write opens it again. Closed afterwards even when a step fails.
  void close();

  int column() const { return column_; }
  bool is_open() const { return open_; }

 private:
  void ensure_open();

  ByteSink& sink_;
  bool open_ = false;
  int column_ = 0;       // of everything written, the unsent form included
  int sent_column_ = 0;  // of the bytes handed to the sink
  std::string form_;     // written, not yet handed to the sink
};

}  // namespace kit
