// File number 1, the list file: a text file opened by a path for reading or
// writing, or the screen device "SCRN:" opened for writing. At most one is
// open at a time. laskuri writes the reference list file through it and
// kirjuri reads it; closing it together with the printer channel is
// kit/channels/close_all.h.
//
// Names are code page 437 as the user typed them; they are converted to UTF-8
// and resolved by case (kit/system/path_resolution.h). Contents are bytes.
//
// Writing is buffered (kBufferSize) and handed to the file at the buffer
// size, at close(), on a break and when the ListFile ends; a failure of any
// of these except the last reaches the caller as a Failure. A file that
// cannot take all it was given is cut back to its last whole line. Every
// failure with an errno, but that of opening for reading (a look whether
// the file is there), adds "file <name>: <the system's words>" to the
// causes. A break seen while the file takes nothing, or gives nothing, throws
// BreakOutcome.
//
// A regular file read is held to its size, at every block read and at the
// end of its data (one fstat each): a file shorter than it was when it was
// opened, or than what was read of it, has changed under the reader, and
// so has one that grew since it was opened and whose data read ends in a
// line without its CR LF (it may be half written). Either is failure 57
// with the cause "file <name>: changed while it was read: ...". A file that
// grew by whole lines is read on, and a last line without its end that was
// there when the file was opened is its last line. A FIFO or a device has
// no size to hold it to.
//
// The console's stop look (StopLook: Esc while the dialogue watches for
// it) ends a read that waits for data (a FIFO whose writer is silent) or
// reads past a line that outlasts a whole block (one endless line, NULs,
// /dev/zero) with the user stop 99; a read that finds its data at hand
// does not look, so keys typed ahead are left to the dialogue.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/system/fd_output.h"
#include "kit/system/file_identity.h"
#include "kit/system/unique_fd.h"

namespace kit {

class BreakFlag;
class Console;
class FailureCauses;
class StopLook;

class ListFile {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // How long the flush at the end (and on a break) waits for a file that
  // takes nothing before it gives up.
  static constexpr std::chrono::milliseconds kEndFlushLimit{1000};

  // The console is the screen device and gives the break flag and the stop
  // look; `causes`, when given, outlives the file.
  explicit ListFile(Console& console, FailureCauses* causes = nullptr,
                    std::chrono::milliseconds end_flush_limit = kEndFlushLimit);
  // Hands what is buffered to the file, giving up after the end flush limit,
  // and closes it.
  ~ListFile();
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;

  // Open for reading: 55 when already open, 53/76/64/75/70... from errno.
  void open_read(std::string_view name);
  // Open for writing (creates or empties); "SCRN:" opens the screen device.
  // A link is followed, as the shell's > follows it.
  void open_write(std::string_view name);
  // Open for writing a file that is not there yet: it is created, never
  // through a link (O_CREAT | O_EXCL). False, with nothing opened, when the
  // name is there by now: a file or link that came after a look found
  // nothing, or a link to nothing. Other failures as open_write.
  bool open_new(std::string_view name);
  // The characters up to a CR; the CR and one LF after it are consumed; a LF
  // alone stays; NUL dropped; 26 or the physical end ends the data; an
  // unterminated last line is returned too. 62 when nothing is left. At
  // most `longest` characters are kept: the rest of a longer line is read
  // past, so a huge file without line ends cannot fill the memory. Waiting
  // for data (a FIFO) ends on a break, and so does reading past; both end
  // on the stop look too. A regular file that changed fails with 57.
  std::string read_file_line(std::size_t longest = std::string::npos);
  // Reads lines, as read_file_line(longest) does, up to and including the
  // first that is `sought` and was not cut short: true when one is found,
  // false when the data ended first. The lines are compared where they lie
  // in the buffer; only a line that crosses the buffer's end, or holds a
  // NUL or the end-of-data character, is read the long way.
  bool find_line(std::string_view sought, std::size_t longest = std::string::npos);
  // The last line read was longer than it was allowed to be.
  bool last_line_cut() const { return cut_; }
  // True when no character is left.
  bool eof();
  // Write a text, CR LF when line ended; the screen device writes like the console.
  // A write that blocks ends on a break like the console does.
  void write(std::string_view text, bool end_line = false);
  // Close file number 1; closed afterwards whatever failed. The first
  // failure of the flush and of the close is thrown, or BreakOutcome when a
  // break came while the file took nothing.
  void close();
  // On a break, the lines written so far go to the file first (within the
  // end flush limit); then BreakOutcome is thrown.
  void check_break();

  bool is_open() const;
  // The file last opened for reading, until another is opened: the list
  // file being printed. None after an open that failed.
  const std::optional<FileIdentity>& read_identity() const { return read_identity_; }

 private:
  // Adds the cause of errno `err` and throws its failure.
  [[noreturn]] void fail(int err);
  // Opens `name` for writing with `flags` added; false when it fails with
  // `allowed` (none when 0), any other failure is thrown.
  bool open_for_writing(std::string_view name, int flags, int allowed);
  void note_cause(int number, int err);

  Console& console_;
  const BreakFlag& brk_;
  StopLook& stop_;
  FailureCauses* causes_;
  enum class Mode { kClosed, kRead, kWrite, kScreen } mode_ = Mode::kClosed;
  UniqueFd fd_;
  std::string name_;  // as opened, for the cause lines
  std::optional<FileIdentity> read_identity_;
  std::chrono::milliseconds end_flush_limit_;
  std::string buffer_;     // read-ahead for reading
  std::size_t pos_ = 0;
  bool at_physical_end_ = false;
  bool ended_ = false;     // character 26 seen
  bool cut_ = false;       // the last line read was cut short
  // What is held of a regular file being read (none for a FIFO, a device).
  std::optional<std::uint64_t> opened_size_;  // its size when it was opened
  std::uint64_t read_ = 0;    // the bytes read of it so far
  bool ends_line_ = false;    // what was read ends with CR LF
  bool ends_cr_ = false;      // what was read ends with CR
  std::string out_;           // written, not yet handed to the file
  std::uint64_t handed_ = 0;  // bytes the file has taken
  std::uint64_t whole_ = 0;   // where the last whole line it has taken ends
  int failed_ = 0;            // the failure of a write the file did not take
  // Reads the next block into the buffer, which is used up; nothing when
  // the data has ended. `reading_past`: the line being read has outlasted a
  // whole block, and the stop look is looked at first.
  void fill(bool reading_past = false);
  // One read of a block, waiting in slices that look at the break and the
  // stop; the bytes read (0 at the end), or the failure of errno.
  std::size_t read_block();
  // Holds a regular file to its size after a block read (`at_end`: the read
  // found the end): throws the change, or gives the size.
  std::uint64_t held_size(bool at_end);
  [[noreturn]] void changed(const std::string& how);
  // Writes the buffer out; a file that stops short is cut back to whole_
  // and takes nothing more (failed_).
  WriteResult hand_over(const WriteLimits& limits);
  // hand_over within the break; a failure is thrown, a break too.
  void flush();
  // hand_over without the break, within the end flush limit; never throws.
  void flush_at_end() noexcept;
};

}  // namespace kit
