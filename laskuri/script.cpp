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
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "laskuri/check.h"
#include "kit/terminal/command_line.h"
#include "kit/system/fd_output.h"
#include "kit/system/unique_fd.h"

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

// The name a file of the run has beside the one it replaces while it is
// linked in: short, so that the longest name of a file has room beside it.
constexpr std::string_view kTempPrefix = ".laskuri-";
constexpr std::size_t kTempRandom = 6;

// The name of a file being written beside the one named, when the file
// system has no unnamed files: taken away by a signal that ends the run.
char g_temp_name[PATH_MAX + 1];

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_name[0] != '\0') ::unlink(g_temp_name);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

// The signals that end the run, blocked for as long as it lives.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The folder part of a path, with its slash; empty for a bare name.
std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string random_temp_name(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                               static_cast<std::uint64_t>(::time(nullptr));
  std::string name = folder + std::string(kTempPrefix);
  for (std::size_t i = 0; i < kTempRandom; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    name += kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  return name;
}

// The file a run with --output writes. A regular file, or a name where
// there is none yet, is written as a new file beside it (unnamed where the
// file system allows, else under a short name of its own) that takes the
// name only when the whole run is in and on the disk: a run that fails or
// is killed leaves the named file as it was and nothing of its own. The
// file it replaces keeps its mode and owner; a link to a file is followed,
// as the shell's > follows it, and the file it leads to is replaced; a link
// to nothing is refused, as no file is made through a link. A FIFO or a
// device is written as it is; so is a file whose folder takes no new file.
class NamedOutput {
 public:
  explicit NamedOutput(std::string name) : name_(std::move(name)) {}
  ~NamedOutput() {
    if (!temp_.empty()) {
      ::unlink(temp_.c_str());
      forget_temp();
    }
  }
  NamedOutput(const NamedOutput&) = delete;
  NamedOutput& operator=(const NamedOutput&) = delete;

  // Opens where the run goes; false after the cause has been told on `err`.
  bool open(std::FILE* err);
  int fd() const { return fd_.get(); }
  bool in_place() const { return in_place_; }
  // Puts the run in the named file's place and closes it; false after the
  // cause has been told on `err`.
  bool commit(std::FILE* err);

 private:
  bool cannot_create(int error, std::FILE* err) const {
    std::fprintf(err, "laskuri: cannot create %s: %s\n", quoted(name_).c_str(), std::strerror(error));
    return false;
  }
  bool cannot_write(int error, std::FILE* err) const {
    std::fprintf(err, "laskuri: cannot write to %s: %s\n", quoted(name_).c_str(), std::strerror(error));
    return false;
  }
  bool open_in_place(std::FILE* err);
  // A new file in `folder`: unnamed, or named temp_.
  bool open_new(const std::string& folder, mode_t mode);
  void forget_temp() {
    temp_.clear();
    g_temp_name[0] = '\0';
  }

  std::string name_;
  std::string target_;  // the file replaced: the name, or where its link leads
  kit::UniqueFd fd_;
  bool in_place_ = false;
  bool unnamed_ = false;  // fd_ is an O_TMPFILE file, linked in at the end
  std::string temp_;      // the name of the new file while it has one
};

bool NamedOutput::open_in_place(std::FILE* err) {
  in_place_ = true;
  for (;;) {
    // Replaced as the shell's > does: a script cannot answer a question.
    fd_.reset(::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd_ || errno != EINTR) break;
  }
  return fd_ ? true : cannot_create(errno, err);
}

bool NamedOutput::open_new(const std::string& folder, mode_t mode) {
  fd_.reset(::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd_) {
    unnamed_ = true;
    return true;
  }
  // A file system without unnamed files: a name of its own, taken away by
  // the signals that can be caught.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temp = random_temp_name(folder);
    if (temp.size() > PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    {
      EndingSignalsHeld held;
      fd_.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (fd_) {
        temp_ = temp;
        std::memcpy(g_temp_name, temp.c_str(), temp.size() + 1);
        for (int sig : kEndingSignals) {
          struct sigaction now {}, was {};
          if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
          now.sa_handler = remove_temp_and_die;
          sigfillset(&now.sa_mask);
          ::sigaction(sig, &now, nullptr);
        }
        return true;
      }
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool NamedOutput::open(std::FILE* err) {
  target_ = name_;
  struct stat st;
  bool exists = ::lstat(name_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return cannot_create(errno, err);
  const bool link = exists && S_ISLNK(st.st_mode);
  if (link && ::stat(name_.c_str(), &st) != 0) {
    if (errno != ENOENT) return cannot_create(errno, err);
    std::fprintf(err, "laskuri: cannot create %s: it is a link to a file that is not there\n",
                 quoted(name_).c_str());
    return false;
  }
  // /dev/stdout, /dev/fd/N and the like name a descriptor that is open
  // already: it is written, whatever it is.
  const bool descriptor = name_.rfind("/dev/", 0) == 0 || name_.rfind("/proc/", 0) == 0;
  if (exists && (!S_ISREG(st.st_mode) || descriptor)) return open_in_place(err);
  if (link) {
    char* real = ::realpath(name_.c_str(), nullptr);
    if (real == nullptr) return cannot_create(errno, err);
    target_ = real;
    std::free(real);
  }
  const std::string folder = folder_of(target_);
  if (!open_new(folder, exists ? st.st_mode & 0777 : 0666)) {
    const int error = errno;
    // A folder that takes no new file, around a file that may be written.
    if (exists && (error == EACCES || error == EPERM)) return open_in_place(err);
    return cannot_create(error, err);
  }
  if (exists) {
    // The file replaced keeps its owner (where we may give it) and mode.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
    }
    (void)::fchmod(fd_.get(), st.st_mode & 07777);
  }
  return true;
}

bool NamedOutput::commit(std::FILE* err) {
  if (in_place_) {
    const int error = kit::close_descriptor(fd_.release(), false);
    return error == 0 ? true : cannot_write(error, err);
  }
  if (::fsync(fd_.get()) != 0) return cannot_write(errno, err);
  {
    // From the link to the rename nothing that can be caught ends the run:
    // no name of its own is left behind.
    EndingSignalsHeld held;
    if (unnamed_) {
      const std::string folder = folder_of(target_);
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
      for (int tries = 0; temp_.empty() && tries < 100; ++tries) {
        const std::string temp = random_temp_name(folder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd_.get(), "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0)
          temp_ = temp;
        else if (errno != EEXIST)
          return cannot_write(errno, err);
      }
      if (temp_.empty()) return cannot_write(EEXIST, err);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return cannot_write(errno, err);
    forget_temp();
  }
  const int error = kit::close_descriptor(fd_.release(), false);
  return error == 0 ? true : cannot_write(error, err);
}

int run(const ScriptRequest& request, int out_fd, std::FILE* err) {
  std::optional<NamedOutput> named;
  if (request.output) {
    named.emplace(*request.output);
    if (!named->open(err)) return kScriptFailed;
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
  return !named || named->commit(err) ? 0 : kScriptFailed;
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
