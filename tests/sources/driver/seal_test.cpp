#include "sources/driver/seal.h"

#include <gtest/gtest.h>

#include <vector>

namespace ro730::driver {
namespace {

TEST(SealTable, EntriesAndCheckValue) {
  SealTable t;
  EXPECT_EQ(t.Entry(1), 0x1021);
  EXPECT_EQ(t.Entry(2), 0x2042);
  EXPECT_EQ(t.Entry(0x80), 0x9188);
  EXPECT_EQ(t.Entry(0xFF), 0x1EF0);
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(t.RawCrc(text, 9), 0x29B1);
}

struct SealCase {
  std::uint16_t code;
  std::vector<std::uint16_t> params;
  std::uint16_t seal;
};

class SealVectors : public ::testing::TestWithParam<SealCase> {};

TEST_P(SealVectors, SealsAsWorked) {
  const SealCase& c = GetParam();
  SealTable t;
  EXPECT_EQ(t.Seal(c.code, static_cast<int>(c.params.size()), c.params.data()), c.seal);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, SealVectors,
    ::testing::Values(SealCase{0x1000, {}, 0x0F3E},                    // NOP alone
                      SealCase{0x1031, {0, 2, 0, 1}, 0x41C0},          // raw 0xBE3F, complemented
                      SealCase{0x1032, {0}, 0x6CC9},                   // a zero word is not fed in
                      SealCase{0x1032, {2}, 0x6040},
                      SealCase{0x1031, {0, 3, 0, 1, 2}, 0x2683},
                      SealCase{0x1000, {0, 0, 5}, 0x3856},
                      SealCase{0x1000, {0xF18B}, 0x7FFF},              // raw 0xFFFF: complement, then zero rule
                      SealCase{0x1000, {0x3E0F}, 0x7FFF},              // raw 0
                      SealCase{0x1052, {}, 0x67E3},
                      SealCase{0x10E8, {1}, 0x0A44},
                      SealCase{0x1000, {0, 0, 0, 0}, 0x0F3E}));        // zero words leave the seal alone

}  // namespace
}  // namespace ro730::driver
