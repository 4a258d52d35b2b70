/*
 * Gives the test a uniquely named current directory, and leaves it before removing it.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

void TempDirTest::SetUp() {
  old_ = fs::current_path();
  // mkdtemp() replaces the X's in place, so pattern then holds the real name.
  std::string pattern = (fs::temp_directory_path() / "viite-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  fs::current_path(dir_);
}

void TempDirTest::TearDown() {
  fs::current_path(old_);
  // With an error code, a failed removal does not throw.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string TempDirTest::bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDirTest::put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testing_support
