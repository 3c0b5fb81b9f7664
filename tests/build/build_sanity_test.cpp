// Checks the assumptions the whole tree rests on: a little-endian target with 8-bit bytes and IEEE floats,
// and the test harness's scratch folder.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>

TEST(BuildSanity, TargetIsLittleEndianWithIeeeFloats) {
  EXPECT_EQ(std::endian::native, std::endian::little);
  EXPECT_TRUE(std::numeric_limits<float>::is_iec559);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(1.0f), 0x3F800000u);
}

// Tests make their own folders inside RO730_TEST_TMP; the folder itself is there before the first test of a
// fresh build folder runs.
TEST(BuildSanity, TheScratchFolderExists) {
  const char* folder = std::getenv("RO730_TEST_TMP");
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
}
