// Binding the library by ordinal through the module loader, as the programs do: the process attach runs
// through the loader, refuses old systems, and exports the library does not provide never call nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "library/import/ro730_import.h"
#include "platform/os/message_box.h"
#include "platform/os/os_version.h"

namespace ro730 {
namespace {

bool Lists(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Runs first (gtest keeps the order within a file): the module is not loaded yet.
TEST(Import, OldSystemsAreRefusedWithAWarning) {
  struct Case {
    os::OsVersion version;
    const char* text;
  };
  const Case cases[] = {
      {{4, 10, 2222, os::kPlatformWindows9x}, "Windows98 is not supported."},
      {{4, 0, 1381, os::kPlatformNt}, "WindowsNT is not supported."},
      {{7, 0, 1, os::kPlatformNt}, "Windows Server Longhorn is not supported yet."},
  };
  for (const Case& c : cases) {
    os::RecordingMessageBoxService boxes;
    os::ScopedMessageBoxService scopedBoxes(boxes);
    os::ScopedOsVersion version(c.version);
    const Imports imports = LoadImports("RO730DLL");
    EXPECT_FALSE(imports.loaded()) << c.text;
    const auto requests = boxes.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.text;
    EXPECT_EQ(requests[0].text, c.text);
    EXPECT_EQ(requests[0].caption, "Error");
    EXPECT_EQ(requests[0].style, 0x30u);
    // Nothing is bound: every call answers a failure instead of calling nothing.
    std::uint16_t count = 0;
    EXPECT_EQ(imports.ro730_scan(&count, nullptr), ERROR_GENERIC_FAILURE);
    EXPECT_TRUE(Lists(imports.missing(), "ro730_open"));
  }
}

TEST(Import, BindsTheCardExportsByOrdinal) {
  os::RecordingMessageBoxService boxes;
  os::ScopedMessageBoxService scopedBoxes(boxes);
  const Imports& api = Import();
  ASSERT_TRUE(api.loaded()) << api.error();
  EXPECT_TRUE(boxes.Requests().empty());
  for (const char* name : {"ro730_scan", "ro730_get_cardinfo", "ro730_get_dsp_version", "ro730_open", "ro730_close",
                           "ro730_reset", "ro730_get_firmware_version", "ro730_load_config"}) {
    EXPECT_FALSE(Lists(api.missing(), name)) << name;
  }
  // No machine is set up in this program: the library's scan at attach found nothing.
  std::uint16_t count = 3;
  EXPECT_EQ(api.ro730_scan(&count, nullptr), ERROR_NO_CARD_FOUND);
  EXPECT_EQ(api.ro730_open(0), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(api.ro730_close(0), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(api.ro730_load_config("x"), SUCCESS_NO_ERROR);
  EXPECT_EQ(&Import(), &api);
}

TEST(Import, AnExportTheLibraryLacksFailsClearly) {
  const Imports& api = Import();
  ASSERT_TRUE(api.loaded());
  if (api.missing().empty()) GTEST_SKIP() << "the library has every export";
  // Calls through an export the library lacks reach the import layer's stand-in, never a null address.
  EXPECT_FALSE(api.missing().front().empty());
  if (Lists(api.missing(), "ro730_path_wait")) {
    EXPECT_EQ(api.ro730_path_wait(0, 0, 0, 0, 0, 0), ERROR_GENERIC_FAILURE);
  }
}

TEST(Import, AModuleThatIsNotThereIsReported) {
  const Imports imports = LoadImports("NoSuchModule");
  EXPECT_FALSE(imports.loaded());
  EXPECT_FALSE(imports.error().empty());
  std::uint16_t count = 0;
  EXPECT_EQ(imports.ro730_scan(&count, nullptr), ERROR_GENERIC_FAILURE);
}

}  // namespace
}  // namespace ro730
