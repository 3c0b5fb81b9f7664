/*
 * Checks where the emulated Windows folder lies and how Windows-style paths are turned into host
 * paths. The folder comes from a setting, from the user's data folder as the default, or is absent
 * while a scope hides it. MapPath resolves paths below the folder, refuses those that climb out
 * and leaves others alone. The file calls are then tested with the same kinds of path.
 */
#include "platform/os/windows_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "tests/platform/os/test_folder.h"

namespace ro730::os {
namespace {

class WindowsDirectoryTest : public testing::WindowsFolderTest {};

// The result has two meanings: on success the length without the NUL, and for a short buffer the
// size needed with it. A folder path of 12 characters gives 12 and then 13.
TEST_F(WindowsDirectoryTest, SettingNamesTheFolder) {
  EXPECT_EQ(WindowsDirectory(), windows_.string());
  char buffer[512];
  std::uint32_t n = GetWindowsDirectory(buffer, sizeof buffer);
  EXPECT_EQ(n, windows_.string().size());
  EXPECT_EQ(std::string(buffer), windows_.string());
  char small[4];
  EXPECT_EQ(GetWindowsDirectory(small, sizeof small), windows_.string().size() + 1);  // size needed
}

TEST_F(WindowsDirectoryTest, NoFolderWhileScoped) {
  {
    ScopedNoWindowsDirectory none;
    char buffer[512];
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 0u);
    EXPECT_EQ(WindowsDirectory(), "");
  }
  EXPECT_EQ(WindowsDirectory(), windows_.string());
}

// With the setting removed, XDG_DATA_HOME decides, and HOME/.local/share serves when that is unset
// too. HOME itself must be set for this test.
TEST_F(WindowsDirectoryTest, DefaultIsPerUserFolder) {
  unsetenv("RO730_WINDIR");
  const char* old_data = std::getenv("XDG_DATA_HOME");
  // Copied at once, because changing the environment can invalidate the pointer that getenv
  // returned.
  std::string saved = old_data != nullptr ? old_data : "";
  unsetenv("XDG_DATA_HOME");
  std::string home = std::getenv("HOME");
  EXPECT_EQ(WindowsDirectory(), home + "/.local/share/ro730/windows");
  setenv("XDG_DATA_HOME", scratch_.c_str(), 1);
  EXPECT_EQ(WindowsDirectory(), (scratch_ / "ro730" / "windows").string());
  // Tells an unset variable from an empty one, so the environment is left as it was found.
  if (old_data != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// An empty expected text means the Windows folder itself, while nullopt means that the path is
// refused.
struct MapCase {
  const char* tail;          // appended to the Windows folder
  std::optional<const char*> expected;  // relative to the Windows folder; nullopt: refused
};

class MapPathTest : public WindowsDirectoryTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapPathTest, TranslatesInsideAndRefusesEscape) {
  // Created with capitals so that "system32" in the table must be matched to the spelling on disk.
  // The folder "new" does not exist and so keeps its spelling.
  std::filesystem::create_directories(windows_ / "System32");
  std::string path = windows_.string() + GetParam().tail;
  std::optional<std::string> mapped = MapPath(path.c_str());
  if (!GetParam().expected) {
    EXPECT_FALSE(mapped.has_value()) << *mapped;
  } else {
    ASSERT_TRUE(mapped.has_value());
    std::string want = windows_.string();
    if (std::string(*GetParam().expected).size() > 0) want += std::string("/") + *GetParam().expected;
    EXPECT_EQ(*mapped, want);
  }
}

// What counts is the depth on the way, not only where the path ends. In the last case "a" gives
// depth 1 and the two ".." give 0 and then -1, so it is refused although it goes on into a folder
// named windows.
INSTANTIATE_TEST_SUITE_P(
    Table, MapPathTest,
    ::testing::Values(MapCase{"\\system32\\RO730_Config.ini", "System32/RO730_Config.ini"},  // case matched
                      MapCase{"/system32/a.ini", "System32/a.ini"},
                      MapCase{"\\new\\b.ini", "new/b.ini"},
                      MapCase{"\\.\\system32\\.\\c.ini", "System32/c.ini"},
                      MapCase{"\\system32\\..\\d.ini", "d.ini"},
                      MapCase{"", ""},
                      MapCase{"\\\\system32\\\\e.ini", "System32/e.ini"},
                      MapCase{"\\..\\x.ini", std::nullopt},
                      MapCase{"\\system32\\..\\..\\x.ini", std::nullopt},
                      MapCase{"/../../etc/passwd", std::nullopt},
                      MapCase{"\\a\\..\\..\\windows\\f.ini", std::nullopt}));

TEST_F(WindowsDirectoryTest, OtherPathsStandAsTheyAre) {
  EXPECT_EQ(*MapPath("/tmp/x.ini"), "/tmp/x.ini");
  std::string sibling = windows_.string() + "X\\..\\y.ini";  // shares the prefix but is not inside
  // Returned unchanged, with its backslashes and ".." unresolved, because the prefix match ends in
  // the middle of a folder name.
  EXPECT_EQ(*MapPath(sibling.c_str()), sibling);
  EXPECT_FALSE(MapPath(nullptr).has_value());
  EXPECT_FALSE(MapPath("").has_value());
}

TEST_F(WindowsDirectoryTest, DeleteAndExist) {
  testing::WriteAll(windows_ / "system32" / "f.ini", "x");
  std::string path = windows_.string() + "\\system32\\f.ini";
  EXPECT_TRUE(FileExists(path.c_str()));
  EXPECT_TRUE(DeleteFile(path.c_str()));
  EXPECT_FALSE(FileExists(path.c_str()));
  EXPECT_FALSE(DeleteFile(path.c_str()));  // missing: fails quietly
  std::string escape = windows_.string() + "\\..\\keep";
  // The file really exists, so the failed delete below is a refusal and not a missing file.
  testing::WriteAll(scratch_ / "keep", "x");
  EXPECT_FALSE(DeleteFile(escape.c_str()));
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "keep"));
}

}  // namespace
}  // namespace ro730::os
