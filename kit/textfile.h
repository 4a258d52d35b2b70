// File number 1: a text file opened by a path for reading or writing, or the
// screen device "SCRN:" opened for writing. At most one is open at a time.
//
// Names are code page 437 as the user typed them; they are converted to UTF-8
// and resolved case-insensitively (see resolve_path). Contents are bytes.
#pragma once

#include <string>
#include <string_view>

namespace kit {

class Console;
class PrinterChannel;

// The failure number of an errno from opening, reading, writing or closing.
int failure_from_errno(int err);

// A typed name (code page 437) as a UTF-8 path, each component found
// case-insensitively: an exact match first, else the one entry that matches
// when the case of a to z is ignored, else the component as given.
std::string resolve_path(std::string_view cp437_name);

class Files {
 public:
  // The printer channel, when there is one, is closed by close_all too.
  Files(Console& console, PrinterChannel* printer = nullptr);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Open for reading: 55 when already open, 53/76/64/75/70... from errno.
  void open_read(std::string_view name);
  // Open for writing (creates or empties); "SCRN:" opens the screen device.
  void open_write(std::string_view name);
  // The characters up to a CR; the CR and one LF after it are consumed; a LF
  // alone stays; NUL dropped; 26 or the physical end ends the data; an
  // unterminated last line is returned too. 62 when nothing is left.
  std::string read_line();
  // True when no character is left.
  bool eof();
  // Write a text, CR LF when line ended; the screen device writes like the console.
  void write(std::string_view text, bool end_line = false);
  // Close file number 1 and the printer channel. Failures of the close are thrown.
  void close_all();

  bool is_open() const;

 private:
  Console& console_;
  PrinterChannel* printer_;
  enum class Mode { kClosed, kRead, kWrite, kScreen } mode_ = Mode::kClosed;
  int fd_ = -1;
  std::string buffer_;     // read-ahead for reading
  std::size_t pos_ = 0;
  bool at_physical_end_ = false;
  bool ended_ = false;     // character 26 seen
  void fill();
};

}  // namespace kit
