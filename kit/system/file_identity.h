// Which file an open descriptor is: its device and inode, the same for
// every name and every descriptor of one file (a hard link, a path with
// other case or other slashes).
#pragma once

#include <cstdint>
#include <optional>

namespace kit {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file open on `fd`; none when fstat fails.
std::optional<FileIdentity> identity_of(int fd);
// The identity of the file a path names, through its links; none when
// there is none (or it cannot be looked at).
std::optional<FileIdentity> identity_of_path(const char* path);

}  // namespace kit
