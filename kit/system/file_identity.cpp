// The identity of an open file or of a path, from fstat and stat.
#include "kit/system/file_identity.h"

#include <sys/stat.h>

namespace kit {
namespace {

FileIdentity of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identity_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return of(st);
}

std::optional<FileIdentity> identity_of_path(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return std::nullopt;
  return of(st);
}

}  // namespace kit
