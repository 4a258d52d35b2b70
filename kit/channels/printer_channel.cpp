// The printer channel: the width-80 column rule over a byte sink, buffered
// by form.
//
// The column counts the printable characters (32 and up) written since the
// last line end. Items are collected into the form's bytes; end_form() hands
// them over in one write, so a printer takes a whole form at a time and a
// failure stops the form where the sink stopped.
#include "kit/channels/printer_channel.h"

#include <algorithm>
#include <optional>

#include "kit/model/failure.h"
#include "kit/model/numbers.h"

namespace kit {
namespace {
constexpr int kWidth = 80;
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

void PrinterChannel::ensure_open() {
  if (open_) return;
  sink_.open();
  open_ = true;
  column_ = sent_column_ = 0;
}

void PrinterChannel::write(std::string_view text, bool end_line) {
  ensure_open();
  if (text.empty()) {  // an empty line: most lines of a form
    if (end_line) {
      form_.append(kLineEnd);
      column_ = 0;
    }
    return;
  }
  int column = column_;
  if (column != 0 && text.size() > static_cast<std::size_t>(kWidth - column)) {
    form_ += kLineEnd;
    column = 0;
  }
  // The text goes in runs, each up to the character that fills the line.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' || byte == '\n') {
      // The carriage goes back (CR) or a new line starts (LF): either way the
      // next character is the first of a line.
      column = 0;
    } else if (byte >= 32 && ++column == kWidth) {
      form_.append(text.substr(run, i + 1 - run));
      form_ += kLineEnd;
      run = i + 1;
      column = 0;
    }
  }
  form_.append(text.substr(run));
  if (end_line) {
    form_ += kLineEnd;
    column = 0;
  }
  column_ = column;
}

void PrinterChannel::empty_lines(int count) {
  if (count <= 0) return;
  ensure_open();
  // A form's empty lines go in blocks of line ends, not one at a time.
  static const std::string kBlock = [] {
    std::string block;
    for (int i = 0; i < kWidth; ++i) block += kLineEnd;
    return block;
  }();
  for (auto left = static_cast<std::size_t>(count) * kLineEnd.size(); left > 0;) {
    const std::size_t n = std::min(left, kBlock.size());
    form_.append(kBlock, 0, n);
    left -= n;
  }
  column_ = 0;
}

void PrinterChannel::write_number(float value) { write(print_form(value), true); }

void PrinterChannel::end_form() {
  if (form_.empty()) return;
  // The buffer stays the channel's, so a run of forms allocates once.
  try {
    sink_.write(form_);
  } catch (const Failure&) {
    form_.clear();
    column_ = sent_column_;
    throw;
  }
  form_.clear();
  sent_column_ = column_;
}

void PrinterChannel::cancel() noexcept {
  form_.clear();
  column_ = sent_column_;
  if (open_) sink_.cancel();
}

void PrinterChannel::close() {
  if (!open_) return;
  std::optional<Failure> first;
  try {
    end_form();
  } catch (const Failure& f) {
    first = f;
  }
  // Closed from here on even when the sink's close fails.
  open_ = false;
  column_ = sent_column_ = 0;
  form_.clear();
  try {
    sink_.close();
  } catch (const Failure& f) {
    if (!first) first = f;
  }
  if (first) throw *first;
}

}  // namespace kit
