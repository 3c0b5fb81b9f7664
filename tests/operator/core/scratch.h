// A fresh scratch folder per test under RO730_TEST_TMP, with the Windows folder pointed into it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ro730::op::testing {

// Gives a test its own folder and points RO730_WINDIR into it while the test runs. The files stay
// on disk afterwards and are removed when the same test starts again.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("RO730_TEST_TMP");
    std::filesystem::path root = base != nullptr ? base : std::filesystem::temp_directory_path() / "ro730_operator";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named suite.test, so a second test gets the same folder only when both names
    // are equal.
    scratch_ = root / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    windows_ = scratch_ / "windows";
    // windows_ is just a path at this point; WriteAll creates the missing folders when a test puts
    // a file there.
    setenv("RO730_WINDIR", windows_.c_str(), 1);
  }
  void TearDown() override { unsetenv("RO730_WINDIR"); }

  static std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
  }

  std::filesystem::path scratch_;
  std::filesystem::path windows_;
};

}  // namespace ro730::op::testing
