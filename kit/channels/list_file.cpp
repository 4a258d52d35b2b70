// File number 1: opening by a typed name, buffered line reading, buffered
// writing with its flushes, closing; the screen device.
//
// Every system call's result is looked at: EINTR is retried (except on
// close: Linux has released the descriptor by then), and everything else
// becomes a failure, so a full disk is never a silent loss. Writes go through
// write_all, so a file that stops taking bytes (a FIFO, a stuck network file
// system) can always be broken.
#include "kit/channels/list_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "kit/channels/console.h"
#include "kit/model/answers.h"
#include "kit/model/break.h"
#include "kit/model/cp437.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/model/file_failures.h"
#include "kit/system/path_resolution.h"
#include "kit/system/waiter.h"

namespace kit {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr char kEndOfData = 26;
// The failure of a list that changed under its reader: like a read that
// failed, whatever the change was.
constexpr int kListChanged = kDeviceIoError;

// The UTF-8 path of a typed name; 64 for a name the file system cannot take.
std::string checked_path(std::string_view name) {
  if (name.empty()) throw Failure{kBadFileName};
  std::string path = resolve_path(name);
  if (path.find('\0') != std::string::npos) throw Failure{kBadFileName};
  return path;
}

// The failure of a failed open. ENOENT is 53 for the file itself but 76
// when a directory on the way is missing.
int open_failure(int err, const std::string& path) {
  if (err != ENOENT) return file_failure(err);
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return kFileNotFound;
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

// Opens without blocking, so that a FIFO without a peer cannot hang the
// program inside open() where no break is noticed (for writing it fails
// with ENXIO instead). For reading the descriptor then blocks as usual; for
// writing it stays non-blocking, as write_all wants it.
int open_retrying(const std::string& path, int flags) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    if (fd >= 0) {
      const int fl = ::fcntl(fd, F_GETFL);
      if (fl >= 0 && (flags & O_ACCMODE) == O_RDONLY) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
      return fd;
    }
    if (errno != EINTR) return fd;
  }
}

// Where the last line end (CR LF) among the first `n` bytes ends, or npos.
std::size_t end_of_last_line(std::string_view bytes, std::size_t n) {
  if (n < 2) return std::string_view::npos;
  const std::size_t at = bytes.substr(0, n).rfind("\r\n");
  return at == std::string_view::npos ? at : at + 2;
}

// The failure of a write that stopped short.
int failure_of(const WriteResult& r) {
  return r.error ? file_failure(r.error) : kDeviceIoError;
}

}  // namespace

ListFile::ListFile(Console& console, FailureCauses* causes, std::chrono::milliseconds end_flush_limit)
    : console_(console),
      brk_(console.break_flag()),
      stop_(console),
      causes_(causes),
      end_flush_limit_(end_flush_limit) {}

ListFile::~ListFile() {
  if (fd_) flush_at_end();
}

bool ListFile::is_open() const { return mode_ != Mode::kClosed; }

void ListFile::note_cause(int number, int err) {
  if (causes_) causes_->add(number, "file " + to_utf8(name_), std::strerror(err));
}

void ListFile::fail(int err) {
  const int number = file_failure(err);
  note_cause(number, err);
  throw Failure{number};
}

void ListFile::open_read(std::string_view name) {
  if (is_open()) throw Failure{kFileAlreadyOpen};
  read_identity_.reset();
  // The screen device is for writing only.
  if (name == kScreenDevice) throw Failure{kBadFileName};
  const std::string path = checked_path(name);
  UniqueFd fd(open_retrying(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) throw Failure{open_failure(errno, path)};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw Failure{file_failure(errno)};
  if (S_ISDIR(st.st_mode)) throw Failure{kPathFileAccessError};
  fd_ = std::move(fd);
  mode_ = Mode::kRead;
  name_ = name;
  read_identity_ = identity_of(fd_.get());
  buffer_.clear();
  pos_ = 0;
  at_physical_end_ = false;
  ended_ = false;
  opened_size_.reset();
  if (S_ISREG(st.st_mode)) opened_size_ = static_cast<std::uint64_t>(st.st_size);
  read_ = 0;
  ends_line_ = ends_cr_ = false;
}

void ListFile::open_write(std::string_view name) { open_for_writing(name, O_TRUNC, 0); }

bool ListFile::open_new(std::string_view name) { return open_for_writing(name, O_EXCL, EEXIST); }

bool ListFile::open_for_writing(std::string_view name, int flags, int allowed) {
  if (is_open()) throw Failure{kFileAlreadyOpen};
  read_identity_.reset();
  if (name == kScreenDevice) {
    mode_ = Mode::kScreen;
    return true;
  }
  const std::string path = checked_path(name);
  name_ = name;
  UniqueFd fd(open_retrying(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | flags));
  if (!fd) {
    const int err = errno;
    if (allowed != 0 && err == allowed) return false;
    const int number = open_failure(err, path);
    note_cause(number, err);
    throw Failure{number};
  }
  fd_ = std::move(fd);
  mode_ = Mode::kWrite;
  out_.clear();
  out_.reserve(kBufferSize);
  handed_ = whole_ = 0;
  failed_ = 0;
  return true;
}

void ListFile::fill(bool reading_past) {
  // Called only when the buffer is used up. A FIFO whose writer is silent
  // would hold read() for ever, so the wait is in poll() slices that look
  // at the break flag and the stop between them. A regular file or
  // /dev/zero is always readable and may give no line end for gigabytes
  // (NULs, one endless line), so the flag is looked at before every block
  // read as well, and the stop before every block that a line outlasts: no
  // line and no search outlasts a break or a stop by more than one block.
  throw_if_stopped(Waiter(&brk_, reading_past ? &stop_ : nullptr).stopped());
  pos_ = 0;
  // A regular file that grew between the read that found its end and the
  // look at its size is read once more.
  for (bool again = true;; again = false) {
    buffer_.resize(kChunk);
    std::size_t n = 0;
    try {
      n = read_block();
    } catch (...) {
      buffer_.clear();  // nothing half read is left to be taken for data
      throw;
    }
    buffer_.resize(n);
    if (n > 0) {
      const char last = buffer_[n - 1];
      ends_line_ = last == '\n' && (n >= 2 ? buffer_[n - 2] == '\r' : ends_cr_);
      ends_cr_ = last == '\r';
      read_ += n;
      if (opened_size_) (void)held_size(false);
      return;
    }
    if (!opened_size_ || held_size(true) == read_ || !again) break;
  }
  at_physical_end_ = true;
}

std::size_t ListFile::read_block() {
  const Waiter wait(&brk_, &stop_);
  for (;;) {
    // Ready, or a poll that failed: read() tells what is wrong.
    throw_if_stopped(wait.poll(fd_.get(), POLLIN));
    const ssize_t n = ::read(fd_.get(), buffer_.data(), kChunk);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail(errno);
  }
}

std::uint64_t ListFile::held_size(bool at_end) {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) fail(errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t opened = *opened_size_;
  if (size < opened)
    changed("it was " + std::to_string(opened) + " bytes when it was opened, now " + std::to_string(size));
  if (size < read_)
    changed(std::to_string(read_) + " bytes of it were read, now it is " + std::to_string(size));
  if (at_end && size == read_ && read_ > opened && !ends_line_)
    changed("it grew from " + std::to_string(opened) + " to " + std::to_string(size) +
            " bytes and its last line has no line end");
  return size;
}

void ListFile::changed(const std::string& how) {
  // Whatever the block holds is of a file that is no longer what it was.
  buffer_.clear();
  pos_ = 0;
  if (causes_) causes_->add(kListChanged, "file " + to_utf8(name_), "changed while it was read: " + how);
  throw Failure{kListChanged};
}

bool ListFile::eof() {
  if (mode_ != Mode::kRead || ended_) return true;
  if (pos_ == buffer_.size()) {
    if (at_physical_end_) return true;
    fill();
    if (pos_ == buffer_.size()) return true;
  }
  return buffer_[pos_] == kEndOfData;
}

std::string ListFile::read_file_line(std::size_t longest) {
  if (eof()) throw Failure{kInputPastEnd};
  std::string line;
  cut_ = false;
  // Keeps at most `longest` characters; the rest of the line is read past.
  const auto keep = [&](std::size_t from, std::size_t count) {
    const std::size_t room = longest - std::min(longest, line.size());
    if (count > room) cut_ = true;
    line.append(buffer_, from, std::min(count, room));
  };
  bool crossed = false;  // the line has crossed a block's end
  for (;;) {
    if (pos_ == buffer_.size()) {
      if (at_physical_end_) return line;
      // A line that outlasts a whole block is being read past: the stop
      // ends it, as it ends a wait.
      fill(crossed);
      crossed = true;
      continue;
    }
    std::size_t i = pos_;
    while (i < buffer_.size() && buffer_[i] != '\r' && buffer_[i] != '\0' &&
           buffer_[i] != kEndOfData)
      ++i;
    keep(pos_, i - pos_);
    pos_ = i;
    if (pos_ == buffer_.size()) continue;

    const char stop = buffer_[pos_];
    if (stop == '\0') {
      ++pos_;
      continue;
    }
    if (stop == kEndOfData) {
      ended_ = true;
      return line;
    }
    ++pos_;  // the CR, and one LF right after it
    if (pos_ == buffer_.size() && !at_physical_end_) fill();
    if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
    return line;
  }
}

// Where the buffer's whole lines end that can be searched as one piece:
// behind the last CR before the first NUL or end-of-data character, with the
// byte after that CR in the buffer too; `from` when there is none.
static const char* clean_lines_end(const char* from, const char* end) {
  const char* stop = end;
  for (const char special : {'\0', kEndOfData})
    if (const auto* at = static_cast<const char*>(std::memchr(from, special, stop - from))) stop = at;
  if (stop == end && stop > from) --stop;  // the byte after the CR must be there
  const auto* cr = static_cast<const char*>(memrchr(from, '\r', stop - from));
  return cr ? cr + 1 : from;
}

bool ListFile::find_line(std::string_view sought, std::size_t longest) {
  const std::string needle = std::string(sought) + '\r';
  while (!eof()) {
    const char* data = buffer_.data();
    const char* from = data + pos_;
    const char* clean = clean_lines_end(from, data + buffer_.size());
    if (clean > from && sought.size() <= longest) {
      // The sought text with its CR, where a line starts: at `from`, behind
      // a CR that ended a line, or behind the one LF taken with such a CR.
      // (A LF of its own is in the text of its line.)
      for (const char* at = from; at < clean;) {
        const auto* hit = static_cast<const char*>(memmem(at, clean - at, needle.data(), needle.size()));
        if (!hit) break;
        if (hit == from || hit[-1] == '\r' || (hit[-1] == '\n' && hit - 1 > from && hit[-2] == '\r')) {
          pos_ = static_cast<std::size_t>(hit + needle.size() - data);
          if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
          cut_ = false;
          return true;
        }
        at = hit + 1;
      }
      pos_ = static_cast<std::size_t>(clean - data);
      if (buffer_[pos_] == '\n') ++pos_;
      continue;
    }
    // A line that crosses the buffer's end, or holds a NUL or the
    // end-of-data character: the long way.
    if (read_file_line(longest) == sought && !cut_) return true;
  }
  return false;
}

void ListFile::write(std::string_view text, bool end_line) {
  if (mode_ == Mode::kScreen) {
    console_.write(text, end_line);
    return;
  }
  if (mode_ != Mode::kWrite) throw Failure{kDeviceIoError};
  // A file that has lost bytes takes no more: they would land behind a gap.
  if (failed_ != 0) throw Failure{failed_};
  out_ += text;
  if (end_line) out_ += "\r\n";
  if (out_.size() >= kBufferSize) flush();
}

WriteResult ListFile::hand_over(const WriteLimits& limits) {
  const WriteResult r = write_all(fd_.get(), out_, limits);
  const std::size_t line_end = end_of_last_line(out_, r.written);
  if (line_end != std::string_view::npos) whole_ = handed_ + line_end;
  handed_ += r.written;
  out_.clear();
  if (!r.done()) {
    failed_ = failure_of(r);
    if (r.error) note_cause(failed_, r.error);
    if (handed_ > whole_ && ::ftruncate(fd_.get(), static_cast<off_t>(whole_)) != 0) {
      // Not a regular file (a FIFO, a device): nothing to cut. The failure
      // at hand is the one to report.
    }
  }
  return r;
}

void ListFile::flush() {
  if (out_.empty()) return;
  const WriteResult r = hand_over({&brk_, std::nullopt});
  if (r.done()) return;
  throw_if_stopped(r.end);
  throw Failure{failed_};
}

void ListFile::flush_at_end() noexcept {
  if (mode_ == Mode::kWrite && failed_ == 0 && !out_.empty()) (void)hand_over({nullptr, end_flush_limit_});
}

void ListFile::check_break() {
  if (!brk_.raised()) return;
  flush_at_end();
  throw BreakOutcome{};
}

void ListFile::close() {
  std::optional<Failure> first;
  bool broken = false;  // a break came while the file took nothing
  if (mode_ == Mode::kWrite && failed_ == 0 && !out_.empty()) {
    const WriteResult r = hand_over({&brk_, std::nullopt});
    if (r.end == WaitEnd::kBreak) broken = true;
    if (!r.done()) first = Failure{failed_};
  }
  const bool written = mode_ == Mode::kWrite;
  const int fd = fd_.release();
  mode_ = Mode::kClosed;
  buffer_.clear();
  out_.clear();
  pos_ = 0;
  // A failed close of a written file may mean lost data; for a file that
  // was only read, nothing is lost.
  if (const int err = fd >= 0 ? close_descriptor(fd, false) : 0; err != 0 && written && !first) {
    first = Failure{file_failure(err)};
    note_cause(first->number, err);
  }
  if (broken) throw BreakOutcome{};
  if (first) throw *first;
}

}  // namespace kit
