// laskuri --paid: the files read, the ledger's texts written.
#include "laskuri/paid.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kit/system/fd_output.h"
#include "kit/system/file_identity.h"
#include "kit/system/path_resolution.h"
#include "kit/system/unique_fd.h"
#include "kit/terminal/command_line.h"
#include "laskuri/camt054.h"
#include "laskuri/ledger.h"
#include "laskuri/reference_payments.h"
#include "laskuri/replaced_file.h"

namespace laskuri {
namespace {

constexpr std::string_view kUnpaidOption = "--unpaid";
constexpr std::string_view kStandardInput = "-";
constexpr std::size_t kReadSize = 256 * 1024;
// What is read of a regular list file is made room for at once, up to this.
constexpr std::size_t kListRoomAtOnce = std::size_t{1} << 30;
constexpr char kEndOfData = 26;
// OUT that is an input is refused as a bad argument is (laskuri/script.h).
constexpr int kOutIsAnInput = 2;

std::string quoted(std::string_view arg) { return "'" + kit::shown_argument(arg) + "'"; }

std::string shown_name(std::string_view name) {
  return name == kStandardInput ? std::string("standard input") : quoted(name);
}

// read() again after EINTR: bytes, 0 at the end, -1 with errno.
long read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Writes all of `bytes`, waiting where the descriptor was made
// non-blocking by someone else: 0, or the errno of the failure.
int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int error = n == 0 ? EIO : errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return error;
  }
  return 0;
}

// A file named on the command line, or standard input for "-": the
// descriptor to read, closed when done unless it is standard input's.
struct Input {
  kit::UniqueFd owned;
  int fd = -1;
  int error = 0;
};

Input open_input(const std::string& name, int in_fd) {
  Input in;
  if (name == kStandardInput) {
    in.fd = in_fd;
    return in;
  }
  for (;;) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      in.owned.reset(fd);
      in.fd = fd;
      return in;
    }
    if (errno != EINTR) {
      in.error = errno;
      return in;
    }
  }
}

// The list file's bytes up to its end or a character 26 (which ends its
// data, as it does for kirjuri): "", or what is wrong. A line longer than
// kLongestListLine is told as soon as it is read that far, so an endless
// line (/dev/zero) costs no more than a block.
std::string read_list(int fd, std::string& out) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(std::min(static_cast<std::size_t>(st.st_size), kListRoomAtOnce) + 1);
  std::size_t line_start = 0;
  std::uint64_t line = 1;
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + kReadSize);
    const long n = read_some(fd, out.data() + at, kReadSize);
    const int error = errno;
    out.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < 0) return std::strerror(error);
    bool ended = n == 0;
    if (const void* end = std::memchr(out.data() + at, kEndOfData, out.size() - at)) {
      out.resize(static_cast<std::size_t>(static_cast<const char*>(end) - out.data()));
      ended = true;
    }
    for (std::size_t from = at; from < out.size();) {
      const void* nl = std::memchr(out.data() + from, '\n', out.size() - from);
      if (!nl) break;
      const auto lf = static_cast<std::size_t>(static_cast<const char*>(nl) - out.data());
      if (lf - line_start > kLongestListLine) break;
      line_start = lf + 1;
      ++line;
      from = line_start;
    }
    const std::size_t rest = out.size() - line_start;
    const void* nl = std::memchr(out.data() + line_start, '\n', rest);
    const std::size_t length = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - out.data()) - line_start : rest;
    if (length > kLongestListLine)
      return "line " + std::to_string(line) + " is longer than " + std::to_string(kLongestListLine) +
             " bytes: it is no reference list";
    if (ended) return {};
  }
}

// The bytes read to tell the kind, then the rest of the descriptor.
class PrefixedSource final : public ByteSource {
 public:
  PrefixedSource(std::string_view prefix, int fd) : prefix_(prefix), fd_(fd) {}
  long read(char* buffer, std::size_t size) override {
    if (!prefix_.empty()) {
      const std::size_t n = std::min(size, prefix_.size());
      std::memcpy(buffer, prefix_.data(), n);
      prefix_.remove_prefix(n);
      return static_cast<long>(n);
    }
    return read_some(fd_, buffer, size);
  }

 private:
  std::string_view prefix_;
  int fd_;
};

// True when the bytes begin, after a UTF-8 byte order mark and blanks, with
// "<": a notification; a reference payment file begins with its record 0.
bool looks_like_xml(std::string_view head) {
  if (head.substr(0, 3) == "\xef\xbb\xbf") head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && head[first] == '<';
}

// Reads one bank file into the ledger; throws Refusal, whose text then
// lacks the file's name.
void read_bank_file(int fd, const std::string& name, Ledger& ledger) {
  std::string buffer(kReadSize, '\0');
  long n = read_some(fd, buffer.data(), buffer.size());
  if (n < 0) throw Refusal("cannot read it: " + std::string(std::strerror(errno)));
  std::string_view head(buffer.data(), static_cast<std::size_t>(n));
  const bool xml = looks_like_xml(head);
  ledger.begin_file(shown_name(name), xml ? "line" : "record");
  if (xml) {
    PrefixedSource source(head, fd);
    read_camt054(source, ledger);
    return;
  }
  ReferencePaymentReader reader(ledger);
  while (n > 0) {
    reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    n = read_some(fd, buffer.data(), buffer.size());
  }
  if (n < 0) throw Refusal("cannot read it after record " + std::to_string(reader.records()) + ": " + std::strerror(errno));
  reader.finish();
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Writes OUT anew, whole or not at all (laskuri/replaced_file.h). Gives ""
// or what went wrong.
std::string write_unpaid(const std::string& name, const Ledger& ledger) {
  ReplacedFile out(name);
  switch (out.open()) {
    case ReplacedFile::Refusal::kNone: break;
    case ReplacedFile::Refusal::kOpen: return "cannot open " + quoted(name) + ": " + std::strerror(out.error());
    case ReplacedFile::Refusal::kBeside:
      return "cannot create a file beside " + quoted(name) + ": " + std::strerror(out.error());
    case ReplacedFile::Refusal::kLinkToNothing:
      return "cannot open " + quoted(name) + ": it is a link to a file that is not there";
  }
  int error = 0;
  ledger.write_unpaid([&](std::string_view bytes) { return (error = write_fully(out.fd(), bytes)) == 0; });
  if (error == 0) error = out.commit();
  return error ? "cannot write to " + quoted(name) + ": " + std::strerror(error) : "";
}

// The input that OUT names (the same file, through any link or name), in
// words; "" when it names none. `list` is the list's name as it is opened.
std::string input_named_by_out(const PaidRequest& request, const std::string& list, int in_fd) {
  const std::optional<kit::FileIdentity> out = kit::identity_of_path(request.unpaid->c_str());
  if (!out) return {};
  const auto same = [&](const std::string& name, const std::string& path) {
    return (name == kStandardInput ? kit::identity_of(in_fd) : kit::identity_of_path(path.c_str())) == out;
  };
  if (same(request.list, list))
    return request.list == kStandardInput ? "standard input, which is the list" : "the list " + quoted(request.list);
  for (const std::string& name : request.bank_files)
    if (same(name, name))
      return name == kStandardInput ? "standard input, which is a bank file" : "the bank file " + quoted(name);
  return {};
}

// What the run was doing, for the words of memory that ran out.
struct Doing {
  const std::string* bank_file = nullptr;  // reading this bank file
  bool writing = false;
};

int paid(const PaidRequest& request, int in_fd, int out_fd, std::FILE* err, Doing& doing) {
  const std::string list_path = request.list == kStandardInput ? request.list : kit::resolve_native_path(request.list);
  if (request.unpaid) {
    const std::string input = input_named_by_out(request, list_path, in_fd);
    if (!input.empty()) {
      std::fprintf(err, "laskuri: --unpaid %s is %s: it would be overwritten\n", quoted(*request.unpaid).c_str(),
                   input.c_str());
      return kOutIsAnInput;
    }
  }
  std::string list;
  {
    Input in = open_input(list_path, in_fd);
    const std::string why = in.error ? std::strerror(in.error) : read_list(in.fd, list);
    if (!why.empty()) {
      std::fprintf(err, "laskuri: cannot read the list %s: %s\n", shown_name(request.list).c_str(), why.c_str());
      return 1;
    }
  }
  Ledger ledger(std::move(list));
  for (const std::string& name : request.bank_files) {
    doing.bank_file = &name;
    Input in = open_input(name, in_fd);
    try {
      if (in.error) throw Refusal("cannot open it: " + std::string(std::strerror(in.error)));
      read_bank_file(in.fd, name, ledger);
    } catch (const Refusal& refusal) {
      std::fprintf(err, "laskuri: bank file %s: %s; nothing is written\n",
                   shown_name(name).c_str(), refusal.what());
      return 1;
    }
  }
  doing = {nullptr, true};
  // The lines first: a run whose lines are lost (a reader that has gone, a
  // full disk) writes no OUT either, so no reminder goes out on a run that
  // was not seen whole.
  int error = 0;
  ledger.write_lines([&](std::string_view bytes) { return (error = write_fully(out_fd, bytes)) == 0; });
  if (error) {
    std::fprintf(err, "laskuri: cannot write to standard output: %s%s\n", std::strerror(error),
                 request.unpaid ? ("; " + quoted(*request.unpaid) + " is not written").c_str() : "");
    return 1;
  }
  int status = 0;
  if (request.unpaid) {
    const std::string why = write_unpaid(*request.unpaid, ledger);
    if (!why.empty()) {
      std::fprintf(err, "laskuri: %s\n", why.c_str());
      status = 1;
    }
  }
  std::fputs(summary_text(ledger.summary()).c_str(), err);
  std::fflush(err);
  return status;
}

}  // namespace

std::variant<PaidRequest, std::string> parse_paid(const std::vector<std::string_view>& args) {
  PaidRequest r;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == kUnpaidOption) {
      if (r.unpaid) return std::string("--unpaid is given twice");
      if (i + 1 == args.size() || args[i + 1].empty() || args[i + 1] == kStandardInput)
        return std::string("--unpaid needs a file name");
      r.unpaid = std::string(args[++i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      return "unknown option " + quoted(arg) + " for --paid";
    } else if (arg.empty()) {
      return std::string("an empty file name after --paid");
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.size() < 2) return std::string("--paid needs the reference list and at least one bank file");
  std::size_t inputs = 0;
  for (const std::string& f : files) inputs += f == kStandardInput;
  if (inputs > 1) return std::string("standard input ('-') can be read only once");
  r.list = files.front();
  r.bank_files.assign(files.begin() + 1, files.end());
  return r;
}

std::string summary_text(const Summary& s) {
  std::string t = "References in the list: " + std::to_string(s.references) + "; paid " + std::to_string(s.paid) +
                  ", " + euros(s.paid_sum) + " in all; unpaid " + std::to_string(s.unpaid) + "; invalid " +
                  std::to_string(s.invalid) + "\n";
  t += "Payments not in the list: " + std::to_string(s.outside + s.without_reference) + ", " +
       euros(s.outside_sum + s.without_reference_sum) + " (" + plural(s.outside, "to a reference", "to references") +
       " it does not hold, " + std::to_string(s.without_reference) + " with no reference)\n";
  t += "Corrections and reversals taken off: " + std::to_string(s.taken_off) + ", " + euros(s.taken_off_sum) + "\n";
  t += "Payments seen twice and counted once: " + std::to_string(s.twice) + "\n";
  if (s.from_text)
    t += "References found in the message text alone: " + std::to_string(s.from_text) + "\n";
  return t;
}

int run_paid(const PaidRequest& request, int in_fd, int out_fd, std::FILE* err) {
  Doing doing;
  try {
    return paid(request, in_fd, out_fd, err, doing);
  } catch (const std::bad_alloc&) {
    // What the run held is given back by now: the words can be made.
    const std::string what = doing.writing     ? std::string("writing the lines")
                             : doing.bank_file ? "reading the bank file " + shown_name(*doing.bank_file)
                                               : "reading the list " + shown_name(request.list);
    std::fprintf(err, "laskuri: out of memory %s%s\n", what.c_str(),
                 doing.writing ? (request.unpaid ? "; " + quoted(*request.unpaid) + " is not written" : std::string()).c_str()
                               : "; nothing is written");
    return 1;
  }
}

}  // namespace laskuri
