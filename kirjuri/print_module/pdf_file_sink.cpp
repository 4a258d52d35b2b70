#include "kirjuri/print_module/pdf_file_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"
#include "kit/system/fd_output.h"

namespace kirjuri {

using namespace kit;
using kit::UniqueFd;

namespace {

// What a new file gets: 0666 less the umask (mkstemp makes it 0600).
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PdfFileSink::PdfFileSink(std::string path, std::shared_ptr<const PageFont> font, PageSettings settings,
                         const kirjuri::SinkContext& context, const kirjuri::PrinterLimits& limits)
    : PrinterSink({Destination::Kind::kPdfFile, path}, context, limits),
      path_(std::move(path)),
      font_(font),
      settings_(std::move(settings)),
      document_(std::move(font)) {}

PdfFileSink::~PdfFileSink() {
  // An empty file made only to be locked goes again when no page came.
  struct stat named, held;
  if (made_ && document_.pages() == 0 && ::stat(path_.c_str(), &named) == 0 &&
      ::fstat(lock_.get(), &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
      held.st_size == 0)
    ::unlink(path_.c_str());
}

void PdfFileSink::fail_errno(int err) { fail(kit::printer_write_failure(err, std::nullopt), std::strerror(err)); }

void PdfFileSink::take_file() {
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A file replaced between its open and its lock is not the one the path
  // names: the lock is taken again on the one it does.
  for (int tries = 0; tries < 10; ++tries) {
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | kFlags));
    if (!fd && errno == EACCES) fd.reset(::open(path_.c_str(), O_WRONLY | kFlags));
    bool made = false;
    if (!fd && errno == ENOENT) {
      fd.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | kFlags, 0666));
      made = fd.valid();
      // There and not there: a link to nothing, whose target is never made.
      if (!fd && errno == EEXIST && ::access(path_.c_str(), F_OK) != 0 && errno == ENOENT)
        fail(kit::printer_open_failure(ENOENT), "is a link to a file that is not there");
      if (!fd && errno == EEXIST) continue;
    }
    if (!fd) {
      const int err = errno;
      fail(kit::printer_open_failure(err), std::strerror(err));
    }
    // EWOULDBLOCK: another run holds it. Any other error: a file system
    // without locks, where the file is used as it is.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
      fail(kit::printer_open_failure(EBUSY), "in use by another run");
    struct stat named, held;
    if (::stat(path_.c_str(), &named) != 0 || ::fstat(fd.get(), &held) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
      continue;
    lock_ = std::move(fd);
    made_ = made;
    return;
  }
  fail(kit::printer_open_failure(EBUSY), "replaced again and again by someone else");
}

void PdfFileSink::write_afresh(std::string_view bytes) {
  // Beside the file, under a name of its own: the file's name plus a suffix
  // could be longer than a name may be.
  const std::string::size_type slash = path_.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + "kirjuri-XXXXXX.tmp";
  UniqueFd fd(::mkostemps(temp.data(), 4, O_CLOEXEC));
  if (!fd) {
    const int err = errno;
    fail(kit::printer_open_failure(err), std::strerror(err));
  }
  // Locked before it is the file: no other run can take it in between.
  (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
  const kit::WriteResult r = kit::write_all(fd.get(), bytes, write_limits());
  int err = r.done() ? 0 : r.error;
  if (r.done() && ::fchmod(fd.get(), new_file_mode()) != 0) err = errno;
  if (r.done() && err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (r.done() && err == 0 && ::rename(temp.c_str(), path_.c_str()) != 0) err = errno;
  if (!r.done() || err != 0) {
    fd.reset();
    ::unlink(temp.c_str());
    end_wait(r.end);
    fail_errno(err ? err : EIO);
  }
  struct stat st;
  ::fstat(fd.get(), &st);
  lock_.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  made_ = false;
  fd_ = std::move(fd);
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

bool PdfFileSink::reopen() {
  UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_ ||
      static_cast<std::size_t>(st.st_size) != document_.length())
    return false;
  fd_ = std::move(fd);
  return true;
}

void PdfFileSink::write(std::string_view bytes) {
  const PageLayout page = lay_out_page(facts_, bytes, settings_);
  // A file changed or gone since we closed it is made afresh: the pages we
  // wrote into it are no longer ours to add to, nor is the file ours.
  if (!fd_ && document_.pages() > 0 && !reopen()) {
    document_ = PdfDocument(font_);
    lock_.reset();
  }
  if (!lock_) take_file();
  if (is_list_file(lock_.get())) {
    lock_.reset();
    fail(kPermissionDenied, "is the list file being printed");
  }
  PdfDocument next = document_;
  const std::string update = next.add_page(page);
  if (document_.pages() == 0) {
    write_afresh(update);
  } else {
    const auto length = static_cast<off_t>(document_.length());
    if (::lseek(fd_.get(), length, SEEK_SET) != length) fail_errno(errno);
    const kit::WriteResult r = kit::write_all(fd_.get(), update, write_limits());
    if (!r.done()) {
      // The file goes back to the document it was; should even that fail,
      // the next page makes the file afresh.
      if (::ftruncate(fd_.get(), length) != 0) document_ = PdfDocument(font_);
      end_wait(r.end);
      fail_errno(r.error ? r.error : EIO);
    }
  }
  document_ = std::move(next);
}

void PdfFileSink::close() {
  if (!fd_) return closed();
  const int err = kit::close_descriptor(fd_.release(), true);
  closed(err ? kit::printer_write_failure(err, std::nullopt) : 0, std::strerror(err));
}

}  // namespace kirjuri
