// File number 1: a text file opened by a path for reading or writing, or the
// screen device "SCRN:" opened for writing. At most one is open at a time.
//
// Names are code page 437 as the user typed them; they are converted to UTF-8
// and resolved case-insensitively (see resolve_path). Contents are bytes.
//
// Writing is buffered (kBufferSize) and handed to the file at the buffer
// size, at close_all, on a break and when the Files ends; a failure of any of
// these except the last reaches the caller as a Failure. A file that cannot
// take all it was given is cut back to its last whole line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/system/fd_output.h"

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
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // How long the flush at the end (and on a break) waits for a file that
  // takes nothing before it gives up.
  static constexpr std::chrono::milliseconds kEndFlushLimit{1000};

  // The printer channel, when there is one, is closed by close_all too.
  explicit Files(Console& console, PrinterChannel* printer = nullptr,
                 std::chrono::milliseconds end_flush_limit = kEndFlushLimit);
  // Hands what is buffered to the file, giving up after the end flush limit
  // without a word, and closes it.
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Open for reading: 55 when already open, 53/76/64/75/70... from errno.
  void open_read(std::string_view name);
  // Open for writing (creates or empties); "SCRN:" opens the screen device.
  void open_write(std::string_view name);
  // The characters up to a CR; the CR and one LF after it are consumed; a LF
  // alone stays; NUL dropped; 26 or the physical end ends the data; an
  // unterminated last line is returned too. 62 when nothing is left. At
  // most `longest` characters are kept: the rest of a longer line is read
  // past, so a huge file without line ends cannot fill the memory. Waiting
  // for data (a FIFO) ends on a break.
  std::string read_file_line(std::size_t longest = std::string::npos);
  // The last line read was longer than it was allowed to be.
  bool last_line_cut() const { return cut_; }
  // True when no character is left.
  bool eof();
  // Write a text, CR LF when line ended; the screen device writes like the console.
  // A write that blocks ends on a break like the console does.
  void write(std::string_view text, bool end_line = false);
  // Close file number 1 and the printer channel. Failures of the flush and
  // of the close are thrown (the first of them).
  void close_all();
  // On a break, the lines written so far go to the file first (within the
  // end flush limit); then the console ends the program.
  void check_break();

  bool is_open() const;

 private:
  Console& console_;
  PrinterChannel* printer_;
  enum class Mode { kClosed, kRead, kWrite, kScreen } mode_ = Mode::kClosed;
  int fd_ = -1;
  std::chrono::milliseconds end_flush_limit_;
  std::string buffer_;     // read-ahead for reading
  std::size_t pos_ = 0;
  bool at_physical_end_ = false;
  bool ended_ = false;     // character 26 seen
  bool cut_ = false;       // the last line read was cut short
  std::string out_;           // written, not yet handed to the file
  std::uint64_t handed_ = 0;  // bytes the file has taken
  std::uint64_t whole_ = 0;   // where the last whole line it has taken ends
  int failed_ = 0;            // the failure of a write the file did not take
  void fill();
  // Writes the buffer out; a file that stops short is cut back to whole_
  // and takes nothing more (failed_).
  WriteResult hand_over(const WriteLimits& limits);
  // hand_over within the break; a failure is thrown, a break ends the program.
  void flush();
  // hand_over without the break, within the end flush limit; never throws.
  void flush_at_end() noexcept;
};

}  // namespace kit
