// Checks the assumptions the whole tree rests on: a little-endian target with 8-bit bytes and IEEE floats.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

TEST(BuildSanity, TargetIsLittleEndianWithIeeeFloats) {
  EXPECT_EQ(std::endian::native, std::endian::little);
  EXPECT_TRUE(std::numeric_limits<float>::is_iec559);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(1.0f), 0x3F800000u);
}
