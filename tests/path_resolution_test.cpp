// Path resolution by case, on real directories in a temporary directory.
// Opening files by it is tested with file number 1 (list_file_test).
#include "kit/system/path_resolution.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using PathResolution = testing_support::TempDirTest;

TEST_F(PathResolution, KeepsTheSlashesAsTyped) {
  fs::create_directories("a/bb");
  EXPECT_EQ(kit::resolve_path("A//BB/"), "a//bb/");
  EXPECT_EQ(kit::resolve_path("./A/BB/NEW/X"), "./a/bb/NEW/X");
  const std::string here = fs::current_path().string();
  EXPECT_EQ(kit::resolve_path(here + "/A"), here + "/a");
}

TEST_F(PathResolution, ANameAsTheFileSystemSpellsItIsNotConverted) {
  // A command line's name is UTF-8 already: "ä" stays the two bytes it is.
  fs::create_directories("Kes\xc3\xa4");
  put("Kes\xc3\xa4/VASTIKE.TXT", "");
  EXPECT_EQ(kit::resolve_native_path("kes\xc3\xa4/vastike.txt"), "Kes\xc3\xa4/VASTIKE.TXT");
  EXPECT_EQ(kit::resolve_native_path("KES\xc3\xa4/Vastike.Txt"), "Kes\xc3\xa4/VASTIKE.TXT");
  EXPECT_EQ(kit::resolve_native_path("kes\xc3\x84/vastike.txt"), "kes\xc3\x84/vastike.txt");  // only a to z fold
}

}  // namespace
