// laskuri's script runs and checks: the command line, the lines of a run
// made a block at a time, and the writing of them.
//
// Writes block: a script's standard output is often a descriptor it shares
// with its shell and the programs beside it, and O_NONBLOCK (which the
// dialogue's write loop sets while it writes) belongs to that shared open
// file, so a run killed mid-block would leave it set for all of them.
// Nothing here waits for a key, so a blocking write() is all it needs: a
// signal from outside ends the program the default way.
#include "generator/script.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include "generator/check.h"
#include "generator/reference.h"
#include "generator/rf.h"
#include "kit/platform/command_line.h"

namespace laskuri {
namespace {

constexpr std::string_view kRunOption = "--run";
constexpr std::string_view kCheckOption = "--check";
constexpr std::string_view kOutputOption = "--output";
constexpr std::string_view kRfOption = "--rf";
constexpr std::size_t kLongestBase = 19;

// The longest line of a run: an RF line of a 19-digit base with its line end.
constexpr std::size_t kLongestLine = 2 + 2 + kLongestBase + 1 + 2;

// Copies at most 32 bytes in a few fixed-size moves: a line of a run is
// short, and a memcpy call for each costs as much as making the line.
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

std::string quoted(std::string_view arg) { return "'" + kit::shown_argument(arg) + "'"; }

ScriptRequest refused(std::string why) {
  ScriptRequest r;
  r.kind = ScriptRequest::Kind::kBad;
  r.error = "laskuri: " + std::move(why);
  return r;
}

// The value of a base number given with 1 to 19 decimal digits, else nothing.
std::optional<std::uint64_t> base_value(std::string_view arg) {
  if (arg.empty() || arg.size() > kLongestBase) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
  if (ec != std::errc{} || end != arg.data() + arg.size() || arg.front() == '+' || arg.front() == '-')
    return std::nullopt;
  return value;
}

ScriptRequest parse_run(const std::vector<std::string_view>& args) {
  if (args.size() < 3) return refused("--run needs the first and the last base number");
  const auto first = base_value(args[1]);
  if (!first) return refused("the first base number " + quoted(args[1]) + " is not 1 to 19 digits");
  const auto last = base_value(args[2]);
  if (!last) return refused("the last base number " + quoted(args[2]) + " is not 1 to 19 digits");
  if (*last < *first)
    return refused("the last base number " + quoted(args[2]) + " is below the first " + quoted(args[1]));
  ScriptRequest r;
  r.kind = ScriptRequest::Kind::kRun;
  r.first = std::string(args[1]);
  r.count = *last - *first + 1;  // at most 10^19, inside 64 bits
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == kRfOption) {
      if (r.rf) return refused("--rf is given twice");
      r.rf = true;
    } else if (arg == kOutputOption) {
      if (r.output) return refused("--output is given twice");
      if (i + 1 == args.size() || args[i + 1].empty()) return refused("--output needs a file name");
      r.output = std::string(args[++i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      return refused("unknown option " + quoted(arg) + " for --run");
    } else {
      return refused("unexpected argument " + quoted(arg) + " after --run FIRST LAST");
    }
  }
  return r;
}

// Writes whole blocks to one descriptor, keeping where its last whole line
// ends, so that a named file can be cut back to it after a failed write.
class Output {
 public:
  Output(int fd, std::optional<std::string> name) : fd_(fd), name_(std::move(name)) {}

  // Writes all of `bytes` (whole lines); false after a failure has been
  // told on `err`.
  bool put(std::string_view bytes, std::FILE* err) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      const int error = n == 0 ? EIO : errno;
      if (error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        // A descriptor that someone else made non-blocking: wait for it.
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
      }
      const std::size_t line_end = bytes.substr(0, done).rfind('\n');
      if (line_end != std::string_view::npos) whole_ = handed_ + line_end + 1;
      handed_ += done;
      fail(error, err);
      return false;
    }
    handed_ += done;
    whole_ = handed_;
    return true;
  }

  // Closes a named file; false after a failure has been told on `err`.
  bool close(std::FILE* err) {
    if (!name_) return true;
    if (::close(fd_) != 0 && errno != EINTR) {
      std::fprintf(err, "laskuri: cannot write to %s: %s\n", quoted(*name_).c_str(), std::strerror(errno));
      return false;
    }
    return true;
  }

 private:
  void fail(int error, std::FILE* err) {
    // A named file keeps only whole lines; a FIFO or a device has nothing
    // to cut, and the failure at hand is the one to tell.
    if (name_ && handed_ > whole_ && ::ftruncate(fd_, static_cast<off_t>(whole_)) != 0) {
    }
    if (name_) ::close(fd_);
    // The reader has gone (`laskuri --run ... | head`): it wanted no more.
    if (error == EPIPE) return;
    const std::string where = name_ ? quoted(*name_) : std::string("standard output");
    std::fprintf(err, "laskuri: cannot write to %s: %s\n", where.c_str(), std::strerror(error));
  }

  int fd_;
  std::optional<std::string> name_;
  std::uint64_t handed_ = 0;  // bytes the descriptor has taken
  std::uint64_t whole_ = 0;   // where the last whole line among them ends
};

int open_output(const std::string& name, std::FILE* err) {
  for (;;) {
    // Replaced as the shell's > does: a script cannot answer a question.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EINTR) {
      if (fd < 0) std::fprintf(err, "laskuri: cannot create %s: %s\n", quoted(name).c_str(), std::strerror(errno));
      return fd;
    }
  }
}

int run(const ScriptRequest& request, int out_fd, std::FILE* err) {
  const int fd = request.output ? open_output(*request.output, err) : out_fd;
  if (fd < 0) return kScriptFailed;
  Output output(fd, request.output);
  RunLines lines(request.first, request.count, request.rf);
  std::string block;
  block.reserve(kBlockSize + kLongestLine);
  for (bool more = true; more;) {
    block.clear();
    more = lines.fill(block, kBlockSize);
    if (!output.put(block, err)) return kScriptFailed;
  }
  return output.close(err) ? 0 : kScriptFailed;
}

int check(const ScriptRequest& request, int out_fd, std::FILE* err) {
  std::string text;
  bool all_ok = true;
  for (const std::string& reference : request.references) {
    const Verdict v = check_reference(reference);
    all_ok = all_ok && v.ok();
    text += kit::shown_argument(v.printed);
    text += '\t';
    text += v.ok() ? "ok" : v.reason;
    text += '\n';
  }
  Output output(out_fd, std::nullopt);
  if (!output.put(text, err)) return kScriptFailed;
  return all_ok ? 0 : kScriptFailed;
}

}  // namespace

bool is_script(const std::vector<std::string_view>& args) {
  return !args.empty() && (args.front() == kRunOption || args.front() == kCheckOption);
}

ScriptRequest parse_script(const std::vector<std::string_view>& args) {
  if (args.front() == kRunOption) return parse_run(args);
  if (args.size() < 2) return refused("--check needs at least one reference");
  ScriptRequest r;
  r.kind = ScriptRequest::Kind::kCheck;
  r.references.assign(args.begin() + 1, args.end());
  return r;
}

RunLines::RunLines(std::string_view first, std::uint64_t count, bool rf)
    : base_(first), check_(check_digit_of(base_)), left_(count), rf_(rf) {}

bool RunLines::fill(std::string& block, std::size_t size) {
  // Lines are written straight into the block's room, with one resize at
  // each end: a run of millions pays for its bytes, not for appends.
  const std::size_t start = block.size();
  block.resize(std::max(start, size) + kLongestLine);
  char* at = block.data() + start;
  const char* const full = block.data() + size;
  while (left_ > 0 && at < full) {
    const std::size_t length = base_.size();
    if (rf_ && as_given_) {
      char reference[kLongestBase + 1];
      copy_short(reference, base_.data(), length);
      reference[length] = check_;
      at = write_rf_of_finnish(at, {reference, length + 1});
    } else if (rf_) {
      // Plain digits: the body is the base and its check digit.
      const unsigned rf_check = rf_check_of_remainder((base_remainder_ * 10 + (check_ - '0')) % 97);
      *at++ = 'R';
      *at++ = 'F';
      *at++ = static_cast<char>('0' + rf_check / 10);
      *at++ = static_cast<char>('0' + rf_check % 10);
      copy_short(at, base_.data(), length);
      at[length] = check_;
      at += length + 1;
    } else {
      copy_short(at, base_.data(), length);
      at[length] = check_;
      at += length + 1;
    }
    *at++ = '\r';
    *at++ = '\n';
    if (--left_ == 0) break;
    step();
  }
  block.resize(static_cast<std::size_t>(at - block.data()));
  return left_ > 0;
}

void RunLines::step() {
  // The first base as given may carry leading zeros: the successor rule
  // drops them. From there on the base is plain digits, and adding one in
  // place is the same rule without a new text a line.
  if (as_given_) {
    base_ = successor(base_);
    as_given_ = false;
    base_remainder_ = mod97(base_);
  } else {
    increment(base_);
    base_remainder_ = (base_remainder_ + 1) % 97;
  }
  // The last digit weighs 7: one more there takes 7 from the check digit
  // (mod 10), that is adds 3. After a carry the rule is asked again.
  if (base_.back() != '0')
    check_ = static_cast<char>('0' + (check_ - '0' + 3) % 10);
  else
    check_ = check_digit_of(base_);
}

int run_script(const ScriptRequest& request, int out_fd, std::FILE* err) {
  switch (request.kind) {
    case ScriptRequest::Kind::kRun: return run(request, out_fd, err);
    case ScriptRequest::Kind::kCheck: return check(request, out_fd, err);
    case ScriptRequest::Kind::kBad: break;
  }
  std::fprintf(err, "%s\n", request.error.c_str());
  return kScriptBadArguments;
}

int script_main(const std::vector<std::string_view>& args) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return run_script(parse_script(args), STDOUT_FILENO, stderr);
}

}  // namespace laskuri
