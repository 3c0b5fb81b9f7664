// Helpers of the firmware update dialog's tests: the application object, a bounded event pump, the scratch
// folder and image files written with the container code.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>

#include "utilities/fwupdate/firmware_settings.h"
#include "utilities/fwupdate/image_file.h"

namespace ro730::fwupdate::testing {

inline QApplication* EnsureApp() {
  static int argc = 1;
  static char name[] = "fwupdate_app_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  return app != nullptr ? app : qobject_cast<QApplication*>(QApplication::instance());
}

// Runs the event loop until `done` holds or `bound_ms` have passed; returns `done`'s last value.
inline bool PumpUntil(const std::function<bool()>& done, int bound_ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

inline std::filesystem::path Scratch() {
  const char* base = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path folder = std::filesystem::path(base != nullptr ? base : "/tmp/ro730_fwupdate_app") /
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string WriteImage(const std::string& name, ImageType type, const std::vector<std::uint8_t>& plain,
                              const ContainerSettings& settings = {}) {
  const std::string path = (Scratch() / name).string();
  std::string error;
  EXPECT_EQ(WriteImageFile(path, type, plain, FileIdFromString(NewFileIdString(0)), settings, &error), 0) << error;
  return path;
}

inline std::vector<std::uint32_t> CountingWords(std::size_t n, std::uint32_t seed = 0x9E3779B9u) {
  std::vector<std::uint32_t> words(n);
  for (std::size_t i = 0; i < n; ++i) words[i] = static_cast<std::uint32_t>(seed * (i + 1));
  return words;
}

}  // namespace ro730::fwupdate::testing
