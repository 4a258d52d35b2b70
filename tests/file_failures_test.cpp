// File number 1's failure table: each errno to its failure number.
#include "kit/model/file_failures.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(FileFailure, MapsEachErrorToItsNumber) {
  const struct {
    int err;
    int number;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70}, {EROFS, 70},
      {ENAMETOOLONG, 64}, {EINVAL, 64}, {EILSEQ, 64}, {EISDIR, 75}, {EMFILE, 67},
      {ENFILE, 67}, {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61}, {EIO, 57}, {EBUSY, 57},
      {ENXIO, 57},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::file_failure(c.err), c.number) << c.err;
}

}  // namespace
