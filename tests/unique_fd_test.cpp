// The one owner of a descriptor: it closes what it owns exactly once, and
// a move hands the descriptor over without closing it.
#include "kit/system/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

// F_GETFD fails on a closed descriptor. The system may give a closed number out again, so a test
// must not open another one between the close and this check.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int new_descriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhatItOwnsWhenItGoes) {
  // Kept outside the block, so that the number can still be checked once the owner is gone.
  int fd;
  {
    const kit::UniqueFd owner(new_descriptor());
    fd = owner.get();
    ASSERT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(UniqueFd, AMoveHandsItOverOpen) {
  kit::UniqueFd first(new_descriptor());
  const int fd = first.get();
  kit::UniqueFd second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), fd);
  EXPECT_TRUE(is_open(fd));

  // An empty owner as the target: the move assignment has nothing to close first.
  kit::UniqueFd third;
  third = std::move(second);
  EXPECT_EQ(third.get(), fd);
  EXPECT_TRUE(is_open(fd));
}

TEST(UniqueFd, AssigningOverAnOwnerClosesWhatItHad) {
  kit::UniqueFd owner(new_descriptor());
  const int old = owner.get();
  // Opened while the first is still open, so the two numbers differ and the old one cannot be
  // reused.
  kit::UniqueFd other(new_descriptor());
  const int kept = other.get();
  owner = std::move(other);
  EXPECT_FALSE(is_open(old));
  EXPECT_TRUE(is_open(kept));
}

TEST(UniqueFd, ResetToTheSameDescriptorKeepsItOpen) {
  kit::UniqueFd owner(new_descriptor());
  const int fd = owner.get();
  // Closing the old descriptor without comparing would leave the owner holding a closed number.
  owner.reset(fd);
  EXPECT_TRUE(is_open(fd));
  owner.reset();
  EXPECT_FALSE(is_open(fd));
  EXPECT_FALSE(owner);
}

TEST(UniqueFd, ReleaseGivesItUpWithoutClosing) {
  kit::UniqueFd owner(new_descriptor());
  // From here the test owns the descriptor and has to close it itself.
  const int fd = owner.release();
  EXPECT_FALSE(owner.valid());
  EXPECT_TRUE(is_open(fd));
  ::close(fd);
}

}  // namespace
