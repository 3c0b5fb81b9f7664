// The request block layout, the accessors and the answers of the shared requests.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "ro730/request.h"

namespace ro730 {
namespace {

// The block as the bytes a device request carries.
struct Bytes {
  // Wrapping the array in a struct lets BytesOf return it by value.
  std::uint8_t b[kRequestBlockSize];
};

// Copies the object's bytes with memcpy, which reads the layout without breaking aliasing rules.
// The result is a snapshot: later changes to the block do not show in it.
Bytes BytesOf(const RequestBlock& block) {
  Bytes bytes;
  std::memcpy(bytes.b, &block, sizeof bytes.b);
  return bytes;
}

// Joins two bytes with the low byte first, so bytes 12 80 read as 0x8012. The offset must leave
// room for one more byte; there is no bounds check.
std::uint16_t WordAt(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.b[offset] | (bytes.b[offset + 1] << 8));
}

// Joins two words with the low word first. Working byte by byte matters because the answers start
// at 2 + 4 * i, which is never a multiple of four. The high word is widened to unsigned before the
// shift, so a set top bit does not land in a signed int.
std::uint32_t DwordAt(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(WordAt(bytes, offset)) | (static_cast<std::uint32_t>(WordAt(bytes, offset + 2)) << 16);
}

TEST(RequestBlock, IsEightyTwoBytesWithTheFieldsAtTheirBytes) {
  // Three header words take 6 bytes and 38 parameters take 76, together 82.
  EXPECT_EQ(sizeof(RequestBlock), 82u);
  RequestBlock block{};
  block.result = 0x8012;
  block.selector = 0x0005;
  block.reserved = 0xABCD;
  // Different values per index make a shifted or swapped parameter visible.
  for (std::size_t k = 0; k < kRequestParamCount; ++k) block.params[k] = static_cast<std::uint16_t>(0x1100 + k);
  const Bytes bytes = BytesOf(block);
  EXPECT_EQ(WordAt(bytes, 0), 0x8012);
  EXPECT_EQ(WordAt(bytes, 2), 0x0005);
  EXPECT_EQ(WordAt(bytes, 4), 0xABCD);
  for (std::size_t k = 0; k < kRequestParamCount; ++k) {
    EXPECT_EQ(WordAt(bytes, 6 + 2 * k), 0x1100 + k) << k;
  }
}

// A distinct 32-bit value per answer, with every byte different.
std::uint32_t Pattern(std::size_t i) {
  // The factor adds i to all four bytes at once: index 0 gives 0x80402010 and index 1 gives
  // 0x81412111. Up to index 19 no byte carries into the next.
  return static_cast<std::uint32_t>(0x80402010u + 0x01010101u * i);
}

// Fills the block through the answers and reads it back as bytes and as request words. Because
// both views share storage, writing an answer destroys the request words under it, so a handler
// has to read its parameters first.
TEST(RequestBlock, AnswersOverlayTheRequestWordsFromByteTwo) {
  RequestBlock block{};
  for (std::size_t i = 0; i < kRequestAnswerCount; ++i) block.answers[i] = static_cast<std::int32_t>(Pattern(i));
  const Bytes bytes = BytesOf(block);
  EXPECT_EQ(WordAt(bytes, 0), 0);  // the result word is not part of the answers
  for (std::size_t i = 0; i < kRequestAnswerCount; ++i) {
    EXPECT_EQ(DwordAt(bytes, 2 + 4 * i), Pattern(i)) << i;
  }
  // answers[0] is selector and reserved; answers[i] for i >= 1 is params[2i - 2] and params[2i - 1].
  block.answers[0] = static_cast<std::int32_t>(0x00070003);
  EXPECT_EQ(block.selector, 3);
  EXPECT_EQ(block.reserved, 7);
  // -2 is 0xFFFFFFFE, so the low word 0xFFFE comes first and the sign fills the second word.
  block.answers[1] = -2;
  EXPECT_EQ(block.params[0], 0xFFFE);
  EXPECT_EQ(block.params[1], 0xFFFF);
  // The last answer covers parameters 2 * 19 - 2 = 36 and 37, which end the block at byte 82.
  block.answers[19] = 0x12345678;
  EXPECT_EQ(block.params[36], 0x5678);
  EXPECT_EQ(block.params[37], 0x1234);
}

TEST(RequestBlock, ZeroBlockIsAllZeroBytes) {
  RequestBlock block{};
  const Bytes bytes = BytesOf(block);
  for (std::uint8_t b : bytes.b) EXPECT_EQ(b, 0);
}

class PackIntTest : public testing::TestWithParam<std::int32_t> {};

TEST_P(PackIntTest, PlacesLowWordFirstAndReadsBack) {
  const std::int32_t value = GetParam();
  // 0 and 36 are the first and last index where a pair of words fits. The odd indices 1 and 17
  // place the value across two answers.
  for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{36}}) {
    RequestBlock block{};
    PackInt(value, block, k);
    // Going through unsigned makes the shift below bring in zeros for negative values. For -6305
    // the bits are 0xFFFFE75F, so the words are 0xE75F and 0xFFFF.
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    EXPECT_EQ(block.params[k], bits & 0xFFFF);
    EXPECT_EQ(block.params[k + 1], bits >> 16);
    EXPECT_EQ(ParamInt(block, k), value);
    // Nothing else is touched.
    for (std::size_t j = 0; j < kRequestParamCount; ++j) {
      if (j != k && j != k + 1) {
        EXPECT_EQ(block.params[j], 0) << j;
      }
    }
  }
  // At an even parameter index the value is also the overlaying answer.
  RequestBlock block{};
  // Parameter 4 starts at byte 6 + 2 * 4 = 14, and answer 3 starts at 2 + 4 * 3 = 14.
  PackInt(value, block, 4);
  EXPECT_EQ(block.answers[3], value);
}

// 0x0000FFFF and 0x00010000 each leave one half zero, so swapped words or a carry between them
// would show.
INSTANTIATE_TEST_SUITE_P(Values, PackIntTest,
                         testing::Values(0, 1, -1, 400, -6305, 0x12345678, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max(), 0x0000FFFF, 0x00010000));

class PackFloatTest : public testing::TestWithParam<std::uint32_t> {};

TEST_P(PackFloatTest, KeepsEveryBitOfTheValue) {
  const std::uint32_t bits = GetParam();
  const float value = std::bit_cast<float>(bits);
  RequestBlock block{};
  PackFloat(value, block, 2);
  EXPECT_EQ(block.params[2], bits & 0xFFFF);
  EXPECT_EQ(block.params[3], bits >> 16);
  // Compares bits and not floats, because a NaN never equals itself and -0.0 equals 0.0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(ParamFloat(block, 2)), bits);
  // Read back as an answer: params[2..3] are answers[2].
  EXPECT_EQ(std::bit_cast<std::uint32_t>(UnpackFloat(static_cast<std::uint32_t>(block.answers[2]))), bits);
}

INSTANTIATE_TEST_SUITE_P(Bits, PackFloatTest,
                         testing::Values(0x00000000u,   // 0.0
                                         0x80000000u,   // -0.0
                                         0x3F800000u,   // 1.0
                                         0x41200000u,   // 10.0
                                         0x3F4CCCCDu,   // 0.8
                                         0xC49A5000u,   // -1234.5
                                         0x7F7FFFFFu,   // largest float
                                         0x00000001u,   // smallest subnormal
                                         0x7F800000u,   // +inf
                                         0xFF800000u,   // -inf
                                         0x7FC00000u,   // quiet NaN
                                         0x7FC12345u,   // quiet NaN with a payload
                                         0xFFC54321u,   // negative NaN with a payload
                                         0x7F800001u)); // signalling NaN

TEST(PackFloat, ConvertsTheValueNotTheInteger) {
  RequestBlock block{};
  PackFloat(1000.0f, block, 12);
  EXPECT_EQ(block.params[12], 0x0000);
  // 1000.0f has the bits 0x447A0000, while the integer 1000 would have put 0x03E8 into the low
  // word.
  EXPECT_EQ(block.params[13], 0x447A);
  EXPECT_EQ(UnpackFloat(0x41200000u), 10.0f);
  EXPECT_TRUE(std::isnan(UnpackFloat(0x7FC12345u)));
}

TEST(PackFloat, OutOfRangeIndexWritesNothing) {
  RequestBlock block{};
  // Index 37 is a valid single parameter, but a 32-bit value also needs index 38, which is past
  // the end. The whole write is dropped, not just the half that does not fit.
  PackFloat(1.0f, block, 37);
  PackInt(-1, block, 37);
  PackInt(-1, block, 1000);
  const Bytes bytes = BytesOf(block);
  for (std::uint8_t b : bytes.b) EXPECT_EQ(b, 0);
  // Reading at such an index gives zero, which a caller cannot tell from a stored zero.
  EXPECT_EQ(ParamInt(block, 37), 0);
}

TEST(RequestBlock, SelectorIsTheLowHalfOfAThirtyTwoBitValue) {
  RequestBlock block{};
  // The upper half is not lost: it goes to the reserved word, so answers[0] holds the full value.
  SetSelector(block, 0x00010004u);
  EXPECT_EQ(block.selector, 4);
  EXPECT_EQ(block.reserved, 1);
  EXPECT_EQ(block.answers[0], 0x00010004);
}

TEST(PostedAnswer, ReadsAndWritesTheFirstThreeAnswers) {
  RequestBlock block{};
  WritePostedAnswer(block, PostedAnswer{kWaitSlotRange, 23, 0});
  EXPECT_EQ(block.answers[0], 3);
  EXPECT_EQ(block.answers[1], 23);
  EXPECT_EQ(block.answers[2], 0);
  // Bits 17 and 18 lie in the upper word, so the value comes back right only if all 32 bits are
  // read. The wait mode is still the one written above.
  block.answers[1] = (1 << 17) | (1 << 18);
  const PostedAnswer answer = ReadPostedAnswer(block);
  EXPECT_EQ(answer.waitMode, kWaitSlotRange);
  EXPECT_EQ(answer.value, (1 << 17) | (1 << 18));
  EXPECT_EQ(answer.extra, 0);
}

TEST(PostedAnswer, WaitModesAndCheckTypesHaveTheirNumbers) {
  EXPECT_EQ(kWaitOneSlot, 1);
  EXPECT_EQ(kWaitSlotMask, 2);
  EXPECT_EQ(kWaitSlotRange, 3);
  EXPECT_EQ(kWaitPendingSlot, 4);
  EXPECT_EQ(kWaitNone, 6);
  // The four slot checks share their numbers with the wait modes, so a wait mode can serve as a
  // check type without translation. Renumbering one side alone would break that.
  EXPECT_EQ(kCheckOneSlot, kWaitOneSlot);
  EXPECT_EQ(kCheckSlotMask, kWaitSlotMask);
  EXPECT_EQ(kCheckSlotRange, kWaitSlotRange);
  EXPECT_EQ(kCheckPendingSlot, kWaitPendingSlot);
  EXPECT_EQ(kCheckPostNop, 5);
}

TEST(DoneCheck, ValueAndExtraAreTheThirtyTwoBitValuesAtBytesSixAndTen) {
  RequestBlock block{};
  block.selector = kCheckSlotRange;
  PackInt(22, block, kDoneCheckValueParam);
  PackInt(1, block, kDoneCheckExtraParam);
  const Bytes bytes = BytesOf(block);
  EXPECT_EQ(WordAt(bytes, 2), 3);
  // Byte 6 is the first parameter and byte 10 the third, since the value before it takes two
  // words.
  EXPECT_EQ(DwordAt(bytes, 6), 22u);
  EXPECT_EQ(DwordAt(bytes, 10), 1u);
}

TEST(FinishNotice, CarriesMaskAndCommandNumberInTheFirstTwoWords) {
  RequestBlock block{};
  block.params[kFinishMaskParam] = kAllAxesMask;
  // RequestFunction takes the function number back out of the full code: 0x221808 gives 0x602,
  // which fits a 16-bit parameter.
  block.params[kFinishCommandParam] = RequestFunction(RO730_IOCTL_RESET);
  const Bytes bytes = BytesOf(block);
  EXPECT_EQ(WordAt(bytes, 6), 0x3F);
  EXPECT_EQ(WordAt(bytes, 8), 0x602);
}

TEST(SharedView, AddressAboveFourGigabytesTravelsWhole) {
  RequestBlock block{};
  // The address is split around the size: its low half goes to answer 0, the size to answer 1 and
  // its high half to answer 2.
  WriteSharedViewAnswer(block, 0x00000001'23456780ull, 1u << 20);
  EXPECT_EQ(static_cast<std::uint32_t>(block.answers[0]), 0x23456780u);
  EXPECT_EQ(block.answers[1], 1 << 20);
  EXPECT_EQ(block.answers[2], 1);
  EXPECT_EQ(SharedViewAddress(block), 0x00000001'23456780ull);
  const Bytes bytes = BytesOf(block);
  EXPECT_EQ(DwordAt(bytes, 2), 0x23456780u);
  EXPECT_EQ(DwordAt(bytes, 6), 1u << 20);
  EXPECT_EQ(DwordAt(bytes, 10), 1u);
}

TEST(SharedView, HighHalfWithTheTopBitSetIsNotSignExtended) {
  RequestBlock block{};
  // Answers are signed, so widening this low half directly to 64 bits would fill the upper half
  // with ones. Both halves have to pass through unsigned first.
  block.answers[0] = static_cast<std::int32_t>(0xFFFF0000u);
  block.answers[2] = static_cast<std::int32_t>(0x80000000u);
  EXPECT_EQ(SharedViewAddress(block), 0x80000000'FFFF0000ull);
  EXPECT_EQ(SharedViewAddress(RequestBlock{}), 0u);
}

TEST(CardInfo, AnswerIndicesMatchTheVersionBytes) {
  // The DSP version word is read at byte 22 and the FPGA version word at byte 26.
  EXPECT_EQ(2 + 4 * kCardInfoDspVersionAnswer, 22u);
  // Answer i starts at byte 2 + 4 * i, so bytes 14, 22 and 26 mean indices 3, 5 and 6.
  EXPECT_EQ(2 + 4 * kCardInfoFpgaVersionAnswer, 26u);
  EXPECT_EQ(2 + 4 * kCardInfoPldMajorAnswer, 14u);
  EXPECT_STREQ(kDeviceInterfaceClass, "{FE6D8BAB-D409-418F-B90A-B057BFF91124}");
}

}  // namespace
}  // namespace ro730
