/*
 * Checks how container settings are filled in and validated: from the built-in defaults, from an
 * ini-style file, and from a file named by an environment variable. Tests that need a file write
 * it into a fresh scratch folder, read it into a ContainerSettings, then compare the fields or the
 * error text. The last test carries settings on into CFirmwareFile, encrypting under one set of
 * marks and reading under another.
 */
#include "utilities/fwupdate/firmware_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/utilities/fwupdate/scratch.h"
#include "utilities/fwupdate/firmware_file.h"

namespace ro730::fwupdate {
namespace {

using testing::ScratchDir;

void WriteText(const std::filesystem::path& path, const std::string& text) {
  testing::WriteBytes(path, testing::Bytes(text.begin(), text.end()));
}

TEST(ContainerSettings, DefaultsAreValid) {
  const ContainerSettings s;
  EXPECT_EQ(s.keyString, "tornelu_wavrek");
  std::string error;
  EXPECT_TRUE(ValidateContainerSettings(s, &error)) << error;
}

TEST(ContainerSettings, FileOverridesTheDefaults) {
  const auto dir = ScratchDir();
  // The key_string under [other] must be skipped. Section and key names match in either case, the
  // carriage return and uneven spaces are dropped, and 0x2DA is read as hexadecimal: 2*256 + 13*16
  // + 10 = 730.
  WriteText(dir / "fw.ini",
            "# firmware container\n[other]\nkey_string = ignored\n\n[Container]\n"
            "KEY_STRING = alpha_beta\r\nseed = 0x2DA\n; marks below\nmarks = 1, 2,0x80 ,255\n");
  ContainerSettings s;
  std::string error;
  ASSERT_TRUE(ReadContainerSettingsFile(dir / "fw.ini", &s, &error)) << error;
  EXPECT_EQ(s.keyString, "alpha_beta");
  EXPECT_EQ(s.seed, 730u);
  EXPECT_EQ(s.marks, (std::array<std::uint8_t, 4>{1, 2, 0x80, 255}));
}

TEST(ContainerSettings, MissingFileGivesTheDefaults) {
  const auto dir = ScratchDir();
  ContainerSettings s;
  std::string error;
  EXPECT_TRUE(ReadContainerSettingsFile(dir / "absent.ini", &s, &error));
  EXPECT_EQ(s.keyString, ContainerSettings{}.keyString);
}

TEST(ContainerSettings, BadFilesAreRefusedWithoutQuotingValues) {
  const auto dir = ScratchDir();
  // Several values sit just past a limit: 65 is 'A', 256 is one more than a byte holds, 4294967296
  // is 2^32, and the long key has 33 characters against 32.
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"letter mark", "[container]\nmarks = 1, 2, 3, 65\n", "ASCII letter"},
      {"three marks", "[container]\nmarks = 1, 2, 3\n", "four byte values"},
      {"big mark", "[container]\nmarks = 1, 2, 3, 256\n", "four byte values"},
      {"bad seed", "[container]\nseed = -1\n", "seed"},
      {"huge seed", "[container]\nseed = 4294967296\n", "seed"},
      {"empty key", "[container]\nkey_string =\n", "1 to 32"},
      {"long key", "[container]\nkey_string = " + std::string(33, 'k') + "\n", "1 to 32"},
      {"unknown key", "[container]\nkey = secret_value\n", "unknown key"},
      {"no equals", "[container]\nsecret_value\n", "key = value"},
      {"open section", "[container\n", "not closed"},
  };
  for (const auto& c : cases) {
    WriteText(dir / "bad.ini", c.text);
    ContainerSettings s;
    std::string error;
    EXPECT_FALSE(ReadContainerSettingsFile(dir / "bad.ini", &s, &error)) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find("secret_value"), std::string::npos) << c.name;
    EXPECT_EQ(s.keyString, ContainerSettings{}.keyString) << c.name;  // nothing half applied
  }
}

TEST(ContainerSettings, EnvironmentNamesTheFileAndItsSettingsMakeTheirOwnContainers) {
  const auto dir = ScratchDir();
  WriteText(dir / "fw.ini", "[container]\nkey_string = other_key\nseed = 5\nmarks = 9, 8, 7, 6\n");
  ::setenv(kFirmwareSettingsVariable, (dir / "fw.ini").c_str(), 1);
  ContainerSettings s;
  std::string error;
  // The result is asserted only after the variable is cleared, so a failure here cannot leave it
  // set for later tests in the same process.
  const bool loaded = LoadContainerSettings(&s, &error);
  ::unsetenv(kFirmwareSettingsVariable);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(s.keyString, "other_key");
  // `s` still holds other_key, so this load must put the default back, not merely leave the fields
  // alone.
  ASSERT_TRUE(LoadContainerSettings(&s, &error));
  EXPECT_EQ(s.keyString, "tornelu_wavrek");

  ContainerSettings custom;
  custom.marks = {9, 8, 7, 6};
  const FileId id = FileIdFromString("1");
  // Only the marks differ from the reader's defaults; the key and id are the same, so the refusal
  // below comes from the marks alone.
  CFirmwareFile writer(custom);
  std::vector<std::uint8_t> container;
  ASSERT_EQ(writer.EncryptBytes(std::vector<std::uint8_t>(10, 1), "k", id, &container), kFwDone);
  CFirmwareFile reader;  // default marks
  std::vector<std::uint8_t> plain;
  EXPECT_EQ(reader.DecryptBytes(container, "k", id, &plain), kFwNoHeader);
}

}  // namespace
}  // namespace ro730::fwupdate
