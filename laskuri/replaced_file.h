// A file that a script run writes anew, whole or not at all: the run goes
// into a new file beside it (unnamed, O_TMPFILE, where the file system
// allows; else under a short name of its own, ".laskuri-XXXXXX", taken away
// by a signal that ends the program), which is synced and takes the name
// only at commit(). A run that fails or is killed (SIGKILL too) leaves the
// file as it was and nothing of its own beside it.
//
// The file replaced keeps its mode and owner (where it may be given). A
// link to a file is followed, as the shell's > follows it, and the file it
// leads to is replaced; a link to nothing is refused (no file is made
// through a link). A FIFO or a device (/dev/stdout, /dev/fd/N) is written
// in place, and so is a file whose folder takes no new file.
#pragma once

#include <sys/types.h>

#include <string>

#include "kit/system/unique_fd.h"

namespace laskuri {

class ReplacedFile {
 public:
  // What open() could not do.
  enum class Refusal {
    kNone,
    kOpen,         // the file itself, written in place, cannot be opened
    kBeside,       // no new file can be made beside it
    kLinkToNothing,
  };

  explicit ReplacedFile(std::string name) : name_(std::move(name)) {}
  // A new file that never took the name goes.
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Opens where the bytes go; the errno of a refusal (but kLinkToNothing)
  // is in error().
  Refusal open();
  int fd() const { return fd_.get(); }
  // The named file itself is written: after a failed write it is the
  // writer's to cut back.
  bool in_place() const { return in_place_; }
  // Puts the new file in the named one's place, synced, and closes it: 0,
  // or the errno of the step that failed (the named file is then as it was).
  int commit();
  int error() const { return error_; }

 private:
  Refusal refuse(Refusal why, int error) {
    error_ = error;
    return why;
  }
  Refusal open_in_place();
  // A new file in `folder`: unnamed, or named temp_; false with errno.
  bool open_new(const std::string& folder, mode_t mode);
  void forget_temp();

  std::string name_;
  std::string target_;  // the file replaced: the name, or where its link leads
  kit::UniqueFd fd_;
  bool in_place_ = false;
  bool unnamed_ = false;  // fd_ is an unnamed file, linked in at commit()
  std::string temp_;      // the name of the new file while it has one
  int error_ = 0;
};

}  // namespace laskuri
