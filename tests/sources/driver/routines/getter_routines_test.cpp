// The status getters: the DPRAM words each one reads, in order, and what it answers; on a card model that
// logs every DPRAM access, and a few round trips on the simulated card.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sources/driver/fake_card.h"
#include "tests/sources/driver/routines/routine_fixture.h"

namespace ro730::driver::testing {
namespace {

// Couples a card context with the fake card, so that the order and the addresses of the reads can
// be compared, which the values alone would not show.
class GetterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The group words must be in place before the table is loaded from them.
    fake.OneGroupPerAxis();
    RefreshGroupTable(card);
    // Every word holds its own address, so a value tells where it was read.
    for (std::uint32_t a = 768; a < 4096; a += 2) fake.SetWord(a, static_cast<std::uint16_t>(a));
    // The fill has put 770, its own address, into the current-slot word, which is not a slot
    // number.
    fake.SetCurrentSlot(0);
    // The fill has overwritten the group words too, so they are written a second time.
    fake.OneGroupPerAxis();
    // Drops the accesses made by the setup, which leaves the log to the routine under test.
    fake.log.clear();
  }
  std::vector<std::uint32_t> Reads() {
    std::vector<std::uint32_t> reads;
    for (const Access& a : fake.log) {
      if (!a.write) reads.push_back(a.address);
    }
    return reads;
  }
  // The value a getter must build from two neighbouring words, low word first: address 1408 gives
  // 1408 in the low half and 1410 in the high half.
  static std::int32_t Dword(std::uint32_t a) { return static_cast<std::int32_t>(a | ((a + 2) << 16)); }

  FakeCard fake;
  CardContext card{&fake};
};

struct Read {
  std::uint16_t function;
  std::vector<std::uint16_t> params;
  // Several axis getters first read the word of axis 0, which does not enter the answer: for axis
  // 3 the encoder reads 1024, then 1024 + 128 * 3 = 1408 and 1410. For axis 0 the same address
  // therefore appears twice. Input groups 0 to 7 lie from 800 upwards and groups 8 to 15 from 784,
  // so group 15 is 784 + 2 * 7 = 798.
  std::vector<std::uint32_t> reads;  // 16-bit reads in order
  std::int32_t answer;
};

// clang-format off
const Read kReads[] = {
  {0x626, {0x08}, {1024, 1408, 1410}, static_cast<std::int32_t>(1408 | (1410u << 16))},  // encoder, axis 3
  {0x645, {0x02}, {1040, 1168, 1170}, static_cast<std::int32_t>(1168 | (1170u << 16))},  // speed, axis 1
  {0x646, {0x20}, {1044, 1684, 1686}, static_cast<std::int32_t>(1684 | (1686u << 16))},  // acceleration, axis 5
  {0x62A, {0x04}, {1104, 1360, 1362}, static_cast<std::int32_t>(1360 | (1362u << 16))},  // command counter, axis 2
  {0x62B, {0x01}, {1108, 1108, 1110}, static_cast<std::int32_t>(1108 | (1110u << 16))},  // value 1108, axis 0
  {0x628, {0x08}, {1112, 1496, 1498}, static_cast<std::int32_t>(1496 | (1498u << 16))},  // position, axis 3
  {0x64A, {0x04}, {1320, 1322},       static_cast<std::int32_t>(1320 | (1322u << 16))},  // latch: no axis-0 word
  {0x67D, {},     {824},              824},
  {0x649, {},     {828, 830},         828 & 830},
  {0x65B, {},     {776},              776},
  {0x65A, {0},    {800},              800},
  {0x65A, {7},    {814},              814},
  {0x65A, {8},    {784},              784},
  {0x65A, {15},   {798},              798},
};
// clang-format on

TEST_F(GetterTest, EachGetterReadsItsAddressesAndAnswersTheValue) {
  for (const Read& c : kReads) {
    SCOPED_TRACE(::testing::Message() << std::hex << "function 0x" << c.function);
    fake.log.clear();
    const Reply r = SendTo(card, c.function, c.params);
    ASSERT_EQ(r.result(), word::kSuccess);
    EXPECT_EQ(Reads(), c.reads);
    EXPECT_EQ(r.answer(0), c.answer);
    EXPECT_TRUE(r.untouched_from(6));  // one answer value
  }
}

TEST_F(GetterTest, WordAnswersAreZeroExtendedAndInterruptStatusIsTheAnd) {
  fake.SetWord(776, 0xFFFF);
  // Sign extension would turn this word into -1 instead of 65535.
  EXPECT_EQ(SendTo(card, 0x65B, {}).answer(0), 0xFFFF);
  fake.SetWord(824, 0x8001);
  EXPECT_EQ(SendTo(card, 0x67D, {}).answer(0), 0x8001);
  fake.SetWord(828, 3);
  fake.SetWord(830, 6);
  // 3 and 6 share bit 1 alone, so an OR would give 7 and either word by itself 3 or 6.
  EXPECT_EQ(SendTo(card, 0x649, {}).answer(0), 2);
}

TEST_F(GetterTest, AxisWordsAreCheckedBeforeAnyRead) {
  // The list includes 0x64A, which has no leading axis-0 read, and the two getters with several
  // answers.
  for (std::uint16_t function : {0x626, 0x645, 0x646, 0x62A, 0x62B, 0x628, 0x64A, 0x614, 0x606}) {
    for (const auto& [axis_word, result] : {std::pair<std::uint16_t, std::uint16_t>{0, word::kAxisNotAssigned},
                                            {0x40, word::kInvalidAxis}, {0x41, word::kInvalidAxis}}) {
      SCOPED_TRACE(::testing::Message() << std::hex << function << " axis word " << axis_word);
      fake.log.clear();
      const Reply r = SendTo(card, function, {axis_word});
      EXPECT_EQ(r.result(), result);
      EXPECT_TRUE(Reads().empty());
      EXPECT_TRUE(r.untouched_from(2));
    }
  }
}

TEST_F(GetterTest, RemoteInputGroupsBeyondTheBusAreRefused) {
  // 16 is the first group past the last valid one, 15; 0xFFFF would pass a check of the upper
  // limit alone if it were taken as -1.
  for (std::uint16_t group : {16, 17, 0x7FFF, 0xFFFF}) {
    fake.log.clear();
    const Reply r = SendTo(card, 0x65A, {group});
    EXPECT_EQ(r.result(), word::kInvalidAxis) << group;
    EXPECT_TRUE(Reads().empty());
  }
}

TEST_F(GetterTest, MechanicalParametersAnswer1096Before1092) {
  const Reply r = SendTo(card, 0x614, {0x02});
  ASSERT_EQ(r.result(), word::kSuccess);
  // Axis 1 adds 128 to each address. The pair at 1096 + 128 = 1224 is read before the one at 1092
  // + 128 = 1220, which matches index 2 of the setter.
  const std::vector<std::uint32_t> reads = {1212, 1214, 1216, 1218, 1224, 1226, 1220, 1222, 1228, 1230};
  EXPECT_EQ(Reads(), reads);
  const std::uint32_t order[] = {1212, 1216, 1224, 1220, 1228};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.answer(i), Dword(order[i])) << i;
  EXPECT_TRUE(r.untouched_from(2 + 4 * 5));
}

TEST_F(GetterTest, AxisInformationTakesItsNineteenValues) {
  const int axis = 4;
  const Reply r = SendTo(card, 0x606, {0x10});
  ASSERT_EQ(r.result(), word::kSuccess);
  // Two-word values repeat every 128 bytes and single words every 40, so for axis 4 1024 becomes
  // 1536 and 1812 becomes 1972.
  const auto value = [&](std::uint32_t a) { return Dword(a + 128 * axis); };
  const auto word_at = [&](std::uint32_t a) { return static_cast<std::int32_t>(a + 40 * axis); };
  // Nineteen values are filled in and the twentieth answer must be 0.
  const std::int32_t expected[20] = {
      value(1024),   value(1040),   value(1044),   word_at(1812), word_at(1800), word_at(1794), word_at(1826),
      value(1104),   value(1120),   value(1124),   value(1128),   value(1132),   value(1136),   value(1140),
      value(1144),   value(1148),   value(1032),   value(1036),   word_at(1824), 0};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.answer(i), expected[i]) << i;
  ASSERT_FALSE(Reads().empty());
  EXPECT_EQ(Reads().front(), 1024u) << "the axis-0 word comes first";
}

TEST_F(GetterTest, FlashReadDataAnswersTheSlotsWordsInPairs) {
  // Fills the 14 parameter words of slot 5 with 1 to 14, so that a wrong pairing or order shows in
  // the answers.
  for (int i = 0; i < 14; ++i) fake.SetWord(addr::Slot(5) + 2 + 2 * i, static_cast<std::uint16_t>(i + 1));
  const Reply r = SendTo(card, 0x674, {5});
  ASSERT_EQ(r.result(), word::kSuccess);
  // Answer i joins words 2i and 2i + 1, low word first: the first answer is 0x00020001.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r.answer(i), (2 * i + 1) | ((2 * i + 2) << 16)) << i;
  EXPECT_TRUE(r.untouched_from(2 + 4 * 7));
}

TEST_F(GetterTest, FlashReadDataRefusesSlotsOutsideTheRing) {
  for (std::uint16_t slot : {24, 127, 0xFFFF}) {
    fake.log.clear();
    const Reply r = SendTo(card, 0x674, {slot});
    EXPECT_EQ(r.result(), word::kInvalidAxis) << slot;
    // The whole log is checked here, writes included, since the slot number must be refused before
    // it is turned into an address.
    EXPECT_TRUE(fake.log.empty());
    EXPECT_TRUE(r.untouched_from(2));
  }
}

TEST_F(GetterTest, FlashReadRequestPostsItsTwoWordsAndLeavesTheInterruptCode) {
  card.last_interrupt.code = 0x55;
  const Reply r = SendTo(card, 0x673, {0x1234, 0x0002});
  ASSERT_EQ(r.result(), word::kSuccess);
  EXPECT_EQ(r.answer(0), wait::kOneSlot);
  const int slot = r.answer(1);
  EXPECT_EQ(fake.Code(slot), DSP_CMD_FLASH_READ);
  EXPECT_EQ(fake.Param(slot, 0), 0x1234);
  EXPECT_EQ(fake.Param(slot, 1), 0x0002);
  // The third word must be 0, which shows that just two words were posted.
  EXPECT_EQ(fake.Param(slot, 2), 0);
  EXPECT_EQ(card.last_interrupt.code.load(), 0x55);
  // A full ring refuses it with nothing posted.
  for (int s = 0; s < 24; ++s) fake.SetFlag(s, 0x1111);
  EXPECT_EQ(SendTo(card, 0x673, {1, 2}).result(), word::kMailboxFull);
}

// On the simulated card: values the card keeps come back through the getters.
using SimGetterTest = RoutineTest;

TEST_F(SimGetterTest, SetValuesComeBack) {
  const float position = -2500.0f;
  ASSERT_EQ(Send(0x627, {0x08, Low(position), High(position)}).result(), word::kSuccess);
  const Reply p = Send(0x628, {0x08});
  ASSERT_EQ(p.result(), word::kSuccess);
  // The answer is an integer holding the float's bits, so it is reinterpreted and not converted.
  EXPECT_EQ(std::bit_cast<float>(p.answer(0)), position);

  // Five different values, so that two swapped indexes cannot go unnoticed. They must come back in
  // the order in which they were set, although indexes 2 and 3 are not stored in rising address
  // order.
  const float mech[5] = {50000.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  for (std::uint16_t i = 0; i < 5; ++i) {
    ASSERT_EQ(Send(0x613, {0x02, i, Low(mech[i]), High(mech[i])}).result(), word::kSuccess) << i;
  }
  const Reply m = Send(0x614, {0x02});
  ASSERT_EQ(m.result(), word::kSuccess);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::bit_cast<float>(m.answer(i)), mech[i]) << i;

  ASSERT_EQ(Send(0x625, {0x01, 0x5678, 0x0001}).result(), word::kSuccess);
  // The setter took the low word first, so 0x5678 and 0x0001 read back as 0x00015678.
  EXPECT_EQ(Send(0x626, {0x01}).answer(0), 0x00015678);
  const Reply info = Send(0x606, {0x01});
  EXPECT_EQ(info.answer(0), 0x00015678);
  EXPECT_EQ(info.answer(19), 0);
}

TEST_F(SimGetterTest, RemoteOutputsReadBackAndTheDspSlot) {
  ASSERT_EQ(Send(0x659, {3, 0x0A5A}).result(), word::kSuccess);
  // Output group 3 is the word at 800 + 2 * 3 = 806.
  EXPECT_EQ(test.ReadWord(806), 0x0A5A);
  EXPECT_EQ(Send(0x650, {}).answer(0), CurrentSlot());
}

}  // namespace
}  // namespace ro730::driver::testing
