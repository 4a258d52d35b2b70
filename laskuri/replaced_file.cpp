// A file written anew whole or not at all (see replaced_file.h).
#include "laskuri/replaced_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "kit/system/fd_output.h"

namespace laskuri {
namespace {

// The name a new file has beside the one it replaces while it is linked in:
// short, so that the longest name of a file has room beside it.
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

}  // namespace

ReplacedFile::~ReplacedFile() {
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    forget_temp();
  }
}

void ReplacedFile::forget_temp() {
  temp_.clear();
  g_temp_name[0] = '\0';
}

ReplacedFile::Refusal ReplacedFile::open_in_place() {
  in_place_ = true;
  for (;;) {
    // Replaced as the shell's > does: a script cannot answer a question.
    fd_.reset(::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd_ || errno != EINTR) break;
  }
  return fd_ ? Refusal::kNone : refuse(Refusal::kOpen, errno);
}

bool ReplacedFile::open_new(const std::string& folder, mode_t mode) {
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

ReplacedFile::Refusal ReplacedFile::open() {
  target_ = name_;
  struct stat st;
  const bool exists = ::lstat(name_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return refuse(Refusal::kOpen, errno);
  const bool link = exists && S_ISLNK(st.st_mode);
  if (link && ::stat(name_.c_str(), &st) != 0)
    return errno == ENOENT ? refuse(Refusal::kLinkToNothing, ENOENT) : refuse(Refusal::kOpen, errno);
  // /dev/stdout, /dev/fd/N and the like name a descriptor that is open
  // already: it is written, whatever it is.
  const bool descriptor = name_.rfind("/dev/", 0) == 0 || name_.rfind("/proc/", 0) == 0;
  if (exists && (!S_ISREG(st.st_mode) || descriptor)) return open_in_place();
  if (link) {
    char* real = ::realpath(name_.c_str(), nullptr);
    if (real == nullptr) return refuse(Refusal::kOpen, errno);
    target_ = real;
    std::free(real);
  }
  if (!open_new(folder_of(target_), exists ? st.st_mode & 0777 : 0666)) {
    const int error = errno;
    // A folder that takes no new file, around a file that may be written.
    if (exists && (error == EACCES || error == EPERM)) return open_in_place();
    return refuse(Refusal::kBeside, error);
  }
  if (exists) {
    // The file replaced keeps its owner (where we may give it) and mode.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
    }
    (void)::fchmod(fd_.get(), st.st_mode & 07777);
  }
  return Refusal::kNone;
}

int ReplacedFile::commit() {
  if (in_place_) return kit::close_descriptor(fd_.release(), false);
  if (::fsync(fd_.get()) != 0) return errno;
  const std::string folder = folder_of(target_);
  {
    // From the link to the rename nothing that can be caught ends the run:
    // no name of its own is left behind.
    EndingSignalsHeld held;
    if (unnamed_) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
      for (int tries = 0; temp_.empty() && tries < 100; ++tries) {
        const std::string temp = random_temp_name(folder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd_.get(), "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0)
          temp_ = temp;
        else if (errno != EEXIST)
          return errno;
      }
      if (temp_.empty()) return EEXIST;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
    forget_temp();
  }
  if (const int error = kit::close_descriptor(fd_.release(), false)) return error;
  // The rename itself is kept by the folder's sync.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) (void)kit::close_descriptor(dir, true);
  return 0;
}

}  // namespace laskuri
