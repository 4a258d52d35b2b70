// The printer channel: the width-80 column rule over a byte sink.
//
// The column counts the printable characters (32 and up) written since the
// last line end. Each item is collected into one byte string and handed to
// the sink in one write; the column is taken over only when the write went
// through, so a failed item leaves the channel as it was.
#include "kit/printer_channel.h"

#include "kit/numbers.h"

namespace kit {
namespace {
constexpr int kWidth = 80;
constexpr char kLineEnd[] = "\r\n";
}  // namespace

void PrinterChannel::ensure_open() {
  if (open_) return;
  sink_.open();
  open_ = true;
  column_ = 0;
}

void PrinterChannel::write(std::string_view text, bool end_line) {
  ensure_open();
  std::string bytes;
  bytes.reserve(text.size() + text.size() / kWidth * 2 + 4);
  int column = column_;
  if (column != 0 && text.size() > static_cast<std::size_t>(kWidth - column)) {
    bytes += kLineEnd;
    column = 0;
  }
  for (char c : text) {
    bytes.push_back(c);
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r' || byte == '\n') {
      // The carriage goes back (CR) or a new line starts (LF): either way the
      // next character is the first of a line.
      column = 0;
    } else if (byte >= 32 && ++column == kWidth) {
      bytes += kLineEnd;
      column = 0;
    }
  }
  if (end_line) {
    bytes += kLineEnd;
    column = 0;
  }
  if (!bytes.empty()) sink_.write(bytes);
  column_ = column;
}

void PrinterChannel::write_number(float value) { write(print_form(value), true); }

void PrinterChannel::close() {
  if (!open_) return;
  // Closed from here on even when the sink's close fails.
  open_ = false;
  column_ = 0;
  sink_.close();
}

}  // namespace kit
