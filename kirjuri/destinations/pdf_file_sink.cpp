/*
 * Each form becomes a page added to a copy of the document in memory, and the copy replaces the
 * kept one only after its bytes are in the file. The first page goes out through a temporary file
 * and a rename, later ones at the document's end through the open descriptor. A close keeps the
 * document, device and inode, by which the next write recognises its own file or starts a new
 * document.
 */
#include "kirjuri/destinations/pdf_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/model/printer_failures.h"
#include "kit/system/fd_output.h"

namespace kirjuri {

using namespace kit;

namespace {

// What a new file gets: 0666 less the umask (mkstemp makes it 0600).
mode_t new_file_mode() {
  // The umask can be read only by setting it, so the second call puts it back; a mask of 022 gives
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PdfFileSink::PdfFileSink(std::string path, std::shared_ptr<const PageFont> font, PageSettings settings,
                         const kirjuri::SinkContext& context, const kirjuri::PrinterLimits& limits)
    : PrinterSink("printer " + path, context, limits),
      path_(std::move(path)),
      font_(font),
      settings_(std::move(settings)),
      document_(std::move(font)) {}

PdfFileSink::~PdfFileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void PdfFileSink::fail_errno(int err) { fail(kit::printer_write_failure(err, std::nullopt), std::strerror(err)); }

void PdfFileSink::write_afresh(std::string_view bytes) {
  std::string temp = path_ + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    fail(kit::printer_open_failure(err), std::strerror(err));
  }
  const kit::WriteResult r = kit::write_all(fd, bytes, write_limits());
  int err = r.done() ? 0 : r.error;
  if (r.done() && ::fchmod(fd, new_file_mode()) != 0) err = errno;
  // Synced before the rename, so that the name does not pass to a file whose bytes may not be on
  // the disk.
  if (r.done() && err == 0 && ::fsync(fd) != 0) err = errno;
  if (r.done() && err == 0 && ::rename(temp.c_str(), path_.c_str()) != 0) err = errno;
  if (!r.done() || err != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    if (r.stop == kit::WriteStop::kBreak) broken_by_break();
    fail_errno(err ? err : EIO);
  }
  struct stat st;
  ::fstat(fd, &st);
  // A descriptor is still open here when a failed cut-back reset the document without a close.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

bool PdfFileSink::reopen() {
  // Without O_NONBLOCK, a FIFO now at this path would hold the open until a reader came.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_ ||
      static_cast<std::size_t>(st.st_size) != document_.length()) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void PdfFileSink::write(std::string_view bytes) {
  const PageLayout page = lay_out_page(facts_, bytes, settings_);
  // A file changed or gone since we closed it is made afresh: the pages we
  // wrote into it are no longer ours to add to.
  if (fd_ < 0 && document_.pages() > 0 && !reopen()) document_ = PdfDocument(font_);
  PdfDocument next = document_;
  const std::string update = next.add_page(page);
  if (document_.pages() == 0) {
    write_afresh(update);
  } else {
    // The old document's length is both where the update starts and where a failed write is cut
    // back to.
    const auto length = static_cast<off_t>(document_.length());
    if (::lseek(fd_, length, SEEK_SET) != length) fail_errno(errno);
    const kit::WriteResult r = kit::write_all(fd_, update, write_limits());
    if (!r.done()) {
      // The file goes back to the document it was; should even that fail,
      // the next page makes the file afresh.
      broken_ = true;
      if (::ftruncate(fd_, length) != 0) document_ = PdfDocument(font_);
      if (r.stop == kit::WriteStop::kBreak) broken_by_break();
      fail_errno(r.error ? r.error : EIO);
    }
  }
  document_ = std::move(next);
}

void PdfFileSink::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  const bool quiet = broken_;
  // Cleared before a failure can leave this method, so the destructor does not close the
  // descriptor again.
  fd_ = -1;
  broken_ = false;
  const int err = kit::close_descriptor(fd, true);
  if (err != 0 && !quiet) fail_errno(err);
}

}  // namespace kirjuri
