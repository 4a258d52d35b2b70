// File number 1's failure table.
#include "kit/model/file_failures.h"

#include <cerrno>

#include "kit/model/failure.h"

namespace kit {

int file_failure(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kPermissionDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return kBadFileName;
    case EISDIR: return kPathFileAccessError;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;  // EFBIG: the file size limit
    default: return kDeviceIoError;  // EIO and the rest
  }
}

}  // namespace kit
