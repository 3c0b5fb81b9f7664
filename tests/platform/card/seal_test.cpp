/*
 * Pins the 16-bit slot seal and the CRC routine to fixed values, so a change in either shows up as
 * a mismatch.
 */
#include "platform/card/seal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace ro730::card {
namespace {

struct SealCase {
  std::uint16_t code;
  std::array<std::uint16_t, 14> words;
  std::uint16_t seal;
};

TEST(Seal, WorkedValues) {
  const SealCase cases[] = {
      {0x1000, {}, 0x0F3E},
      {0x1031, {0, 2, 0, 1}, 0x41C0},
      {0x1032, {0}, 0x6CC9},
      {0x1032, {2}, 0x6040},
      {0x1031, {0, 3, 0, 1, 2}, 0x2683},
      {0x1000, {0, 0, 5}, 0x3856},
      {0x1000, {0xF18B}, 0x7FFF},  // raw 0xFFFF complemented to 0, then the zero rule
      {0x1000, {0x3E0F}, 0x7FFF},  // raw 0
      {0x1052, {}, 0x67E3},
      {0x10E8, {1}, 0x0A44},
      {0x1064, {}, 0x372F},
  };
  for (const SealCase& c : cases) {
    // All 14 words are passed each time; those a case leaves out are zero.
    EXPECT_EQ(SealOf(c.code, c.words.data(), 14), c.seal) << std::hex << c.code;
  }
}

// Both arrays reduce to 2 then 1, so the position of a word has no effect on the seal.
TEST(Seal, ZeroWordsDoNotEnter) {
  const std::uint16_t counted[] = {2, 1};
  const std::uint16_t spread[] = {0, 2, 0, 1, 0, 0};
  EXPECT_EQ(SealOf(0x1031, counted, 2), SealOf(0x1031, spread, 6));
}

TEST(Seal, CheckString) {
  const char* text = "123456789";
  // 0x29B1 is the well-known check value of the CRC-16 with polynomial 0x1021 and initial value
  // 0xFFFF.
  EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)), 0x29B1);
}

}  // namespace
}  // namespace ro730::card
