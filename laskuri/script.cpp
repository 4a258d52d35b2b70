// laskuri's script runs and checks: the command line, and the writing of a
// run's blocks and of the verdicts.
//
// Writes block: a script's standard output is often a descriptor it shares
// with its shell and the programs beside it, and O_NONBLOCK (which the
// dialogue's write loop sets while it writes) belongs to that shared open
// file, so a run killed mid-block would leave it set for all of them.
// Nothing here waits for a key, so a blocking write() is all it needs: a
// signal from outside ends the program the default way.
#include "laskuri/script.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include "laskuri/check.h"
#include "laskuri/replaced_file.h"
#include "kit/terminal/command_line.h"
#include "kit/system/fd_output.h"

namespace laskuri {
namespace {

constexpr std::string_view kRunOption = "--run";
constexpr std::string_view kCheckOption = "--check";
constexpr std::string_view kPaidOption = "--paid";
constexpr std::string_view kOutputOption = "--output";
constexpr std::string_view kRfOption = "--rf";

std::string quoted(std::string_view arg) { return "'" + kit::shown_argument(arg) + "'"; }

ScriptRequest refused(std::string why) {
  ScriptRequest r;
  r.kind = ScriptRequest::Kind::kBad;
  r.error = "laskuri: " + std::move(why);
  return r;
}

// The value of a base number given with 1 to 19 decimal digits, else nothing.
std::optional<std::uint64_t> base_value(std::string_view arg) {
  if (arg.empty() || arg.size() > kRunLongestBase) return std::nullopt;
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
// ends, so that a file written in place can be cut back to it after a
// failed write.
class Output {
 public:
  // `name`: the file's name for the messages; `in_place`: the named file
  // itself is written, and cut back after a failure.
  Output(int fd, std::optional<std::string> name, bool in_place = false)
      : fd_(fd), name_(std::move(name)), in_place_(in_place) {}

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

 private:
  void fail(int error, std::FILE* err) {
    // A file written in place keeps only whole lines; a FIFO or a device
    // has nothing to cut, and the failure at hand is the one to tell.
    if (in_place_ && handed_ > whole_ && ::ftruncate(fd_, static_cast<off_t>(whole_)) != 0) {
    }
    // The reader has gone (`laskuri --run ... | head`): it wanted no more.
    if (error == EPIPE) return;
    const std::string where = name_ ? quoted(*name_) : std::string("standard output");
    std::fprintf(err, "laskuri: cannot write to %s: %s\n", where.c_str(), std::strerror(error));
  }

  int fd_;
  std::optional<std::string> name_;
  bool in_place_;
  std::uint64_t handed_ = 0;  // bytes the descriptor has taken
  std::uint64_t whole_ = 0;   // where the last whole line among them ends
};

// A pipe that holds only one block (Linux's default is 64 KB) makes the
// run and its reader take turns, each waiting for the other's whole block:
// a pipe of four blocks lets both go on at once. The pipe is the reader's
// too, and only grows; where it cannot, the run is only slower.
void room_in_pipe(int fd) {
  constexpr int kPipeSize = 4 * static_cast<int>(kBlockSize);
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < kPipeSize) (void)::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

int run(const ScriptRequest& request, int out_fd, std::FILE* err) {
  std::optional<ReplacedFile> named;
  if (request.output) {
    named.emplace(*request.output);
    const ReplacedFile::Refusal refusal = named->open();
    if (refusal != ReplacedFile::Refusal::kNone) {
      const std::string why = refusal == ReplacedFile::Refusal::kLinkToNothing
                                  ? "it is a link to a file that is not there"
                                  : std::strerror(named->error());
      std::fprintf(err, "laskuri: cannot create %s: %s\n", quoted(*request.output).c_str(), why.c_str());
      return kScriptFailed;
    }
  }
  const int fd = named ? named->fd() : out_fd;
  room_in_pipe(fd);
  Output output(fd, request.output, named && named->in_place());
  RunLines lines(request.first, request.count, request.rf);
  std::string block;
  block.reserve(kBlockSize + RunLines::kLongestLine);
  for (bool more = true; more;) {
    block.clear();
    more = lines.fill(block, kBlockSize);
    if (!output.put(block, err)) return kScriptFailed;
  }
  if (const int error = named ? named->commit() : 0) {
    std::fprintf(err, "laskuri: cannot write to %s: %s\n", quoted(*request.output).c_str(), std::strerror(error));
    return kScriptFailed;
  }
  return 0;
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
  return !args.empty() &&
         (args.front() == kRunOption || args.front() == kCheckOption || args.front() == kPaidOption);
}

ScriptRequest parse_script(const std::vector<std::string_view>& args) {
  if (args.front() == kRunOption) return parse_run(args);
  if (args.front() == kPaidOption) {
    auto parsed = parse_paid(args);
    if (const auto* why = std::get_if<std::string>(&parsed)) return refused(*why);
    ScriptRequest r;
    r.kind = ScriptRequest::Kind::kPaid;
    r.paid = std::move(std::get<PaidRequest>(parsed));
    return r;
  }
  if (args.size() < 2) return refused("--check needs at least one reference");
  ScriptRequest r;
  r.kind = ScriptRequest::Kind::kCheck;
  r.references.assign(args.begin() + 1, args.end());
  return r;
}

int run_script(const ScriptRequest& request, int out_fd, std::FILE* err) {
  switch (request.kind) {
    case ScriptRequest::Kind::kRun: return run(request, out_fd, err);
    case ScriptRequest::Kind::kCheck: return check(request, out_fd, err);
    case ScriptRequest::Kind::kPaid: return run_paid(request.paid, STDIN_FILENO, out_fd, err);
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
