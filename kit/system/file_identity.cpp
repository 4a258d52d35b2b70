// The identity of an open file, from fstat.
#include "kit/system/file_identity.h"

#include <sys/stat.h>

namespace kit {

std::optional<FileIdentity> identity_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace kit
