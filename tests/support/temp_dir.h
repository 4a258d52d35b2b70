// A fresh temporary directory per test, made the working directory for the
// test's length (the programs open the names they are given relative to it),
// and removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The bytes of a file, empty when it cannot be read.
  static std::string bytes(const std::filesystem::path& path);
  // Writes a file with exactly these bytes.
  static void put(const std::filesystem::path& path, const std::string& bytes);

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

}  // namespace testing_support
