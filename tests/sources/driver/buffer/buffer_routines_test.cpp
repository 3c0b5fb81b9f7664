// The one-command routines of the data buffer and host-side control family, the raw command and the data
// buffer routines with their own answers, through the dispatcher on the fake card.
#include <gtest/gtest.h>

#include <vector>

#include "sources/driver/buffer_routines.h"
#include "tests/sources/driver/buffer/request_fixture.h"

namespace ro730::driver::testing {
namespace {

// One request and the command expected from it: function and params are what the caller sends,
// code and posted what must stand in the mailbox slot. The two word lists differ where an axis
// mask is turned into an axis index, for example 0x20 into 5.
struct OneCommandCase {
  std::uint32_t function;
  std::vector<std::uint16_t> params;
  std::uint16_t code;
  std::vector<std::uint16_t> posted;
};

class OneCommandTest : public RequestTest, public ::testing::WithParamInterface<OneCommandCase> {};

TEST_P(OneCommandTest, PostsTheCommandWithItsWordsAndAnswersTheSlot) {
  const OneCommandCase& c = GetParam();
  Block b;
  for (std::size_t k = 0; k < c.params.size(); ++k) b.Param(static_cast<int>(k), c.params[k]);
  ASSERT_EQ(Run(c.function, &b), word::kSuccess);
  // Answer 0 is the wait mode and answer 1 its argument; mode 1 names a single slot.
  EXPECT_EQ(b.Answer(0), 1);
  const int slot = b.Answer(1);
  ASSERT_TRUE(IsSlotNumber(slot));
  EXPECT_EQ(fake.Code(slot), c.code);
  // Comparing the logged count catches surplus words, which the loop below would not notice.
  EXPECT_EQ(card.mailbox.Log(slot).count, c.posted.size());
  for (std::size_t i = 0; i < c.posted.size(); ++i) EXPECT_EQ(fake.Param(slot, static_cast<int>(i)), c.posted[i]) << i;
  EXPECT_EQ(PostedSlots(), 1);
}

// Not every mask becomes an index: 0x678 posts 0x3F unchanged, while 0x61E turns 0x10 into 4. When
// adding a row, write the posted words as the card should receive them.
INSTANTIATE_TEST_SUITE_P(
    Family, OneCommandTest,
    ::testing::Values(
        OneCommandCase{0x60D, {0x04, 21}, 0x1041, {2, 21}},                            // control mode, axis 2
        OneCommandCase{0x60E, {0x01, 3, 0x1111, 0x2222}, 0x1042, {0, 3, 0x1111, 0x2222}},
        OneCommandCase{0x66A, {0x20, 2}, 0x1043, {5, 2}},
        OneCommandCase{0x66B, {0x02, 1}, 0x1044, {1, 1}},
        OneCommandCase{0x672, {0x08, 1, 2, 3, 4, 5, 6}, 0x1023, {3, 1, 2, 3, 4, 5, 6}},
        OneCommandCase{0x66F, {500}, 0x1009, {500}},
        OneCommandCase{0x678, {0x3F}, 0x10EC, {0x3F}},
        OneCommandCase{0x679, {4}, 0x10ED, {4}},
        OneCommandCase{0x61D, {2, 0x01, 0x0000, 0x000A}, 0x10C1, {2, 0, 0x0000, 0x000A}},  // size 0xA0000
        OneCommandCase{0x61E, {1, 0x10}, 0x10C3, {1, 4}},
        OneCommandCase{0x61F, {3, 0x02}, 0x10C4, {3, 1}},
        OneCommandCase{0x622, {5, 0x04}, 0x10C5, {5, 2}},
        OneCommandCase{0x66E, {3, 0x05}, 0x10C7, {3, 0x05}},                            // the mask as sent
        OneCommandCase{0x670, {0x08}, 0x10A8, {3}}));

TEST_F(RequestTest, AxisWordsAreRefusedBeforeTheReservation) {
  for (std::uint32_t function : {0x60Du, 0x61Du, 0x620u, 0x621u, 0x670u}) {
    // 0x60D and 0x670 carry the axis mask in their first word, the other three in their second.
    // Word 2 is set to 1 so that 0x620 has a valid value count and only the axis word can cause
    // the refusal.
    const int axis_word = (function == 0x60D || function == 0x670) ? 0 : 1;
    Block none;
    none.Param(axis_word, 0).Param(2, 1);
    EXPECT_EQ(Run(function, &none), word::kAxisNotAssigned) << std::hex << function;
    Block high;
    high.Param(axis_word, 0x40).Param(2, 1);
    EXPECT_EQ(Run(function, &high), word::kInvalidAxis) << std::hex << function;
  }
  EXPECT_EQ(PostedSlots(), 0);
}

TEST_F(RequestTest, BusyWordWhileTheGroupRunsContinuousInterpolation) {
  // Bit 2 marks the group of axis 2, which the requests below address with mask 0x04. Each of the
  // four functions answers its own busy word.
  fake.SetWord(addr::kBusyGroups, 1u << 2);
  struct {
    std::uint32_t function;
    std::uint16_t busy;
  } cases[] = {{0x60D, 0x805A}, {0x60E, 0x805D}, {0x66A, 0x805B}, {0x66B, 0x805C}};
  for (const auto& c : cases) {
    card.last_interrupt.code = 7;
    Block b;
    b.Param(0, 0x04).Param(1, 1);
    EXPECT_EQ(Run(c.function, &b), c.busy) << std::hex << c.function;
    EXPECT_EQ(card.last_interrupt.code.load(), 0);  // cleared before the test
  }
  Block other;
  other.Param(0, 0x01).Param(1, 1);
  EXPECT_EQ(Run(0x60D, &other), word::kSuccess);  // axis 0's group is not busy
  EXPECT_EQ(PostedSlots(), 1);
}

TEST_F(RequestTest, RawCommandForwardsAnyCodeWithFourteenWords) {
  card.last_interrupt.code = 5;
  // The no-operation code is forwarded like any other; the raw command gives it no special case.
  for (std::uint16_t code : {std::uint16_t{0x1234}, dsp::kNop}) {
    Block b;
    b.Selector(code);
    for (int k = 0; k < 14; ++k) b.Param(k, static_cast<std::uint16_t>(0x100 + k));
    ASSERT_EQ(Run(0x615, &b), word::kSuccess);
    const int slot = b.Answer(1);
    EXPECT_EQ(fake.Code(slot), code);
    for (int k = 0; k < 14; ++k) EXPECT_EQ(fake.Param(slot, k), 0x100 + k);
  }
  EXPECT_EQ(card.last_interrupt.code.load(), 0);
}

TEST_F(RequestTest, RawCommandOnAFullRingAnswersMailboxFull) {
  // A nonzero flag marks a slot as taken, so this leaves no free slot in the ring.
  for (int s = 0; s < addr::kSlots; ++s) fake.SetFlag(s, 1);
  Block b;
  b.Selector(0x1009);
  EXPECT_EQ(Run(0x615, &b), word::kMailboxFull);
}

// Builds a continue request for axis 0: a leading 2, the axis mask, the number of values, the
// last-piece flag, then two 16-bit words per value. The numbered data words make a shifted or
// dropped word visible.
Block Piece(int n, std::uint16_t final_flag) {
  Block b;
  b.Param(0, 2).Param(1, 0x01).Param(2, static_cast<std::uint16_t>(n)).Param(3, final_flag);
  for (int k = 0; k < 2 * n; ++k) b.Param(4 + k, static_cast<std::uint16_t>(0xA000 + k));
  return b;
}

TEST_F(RequestTest, ContinuePostsFiveValuesInFourteenWords) {
  Block b = Piece(5, 0);
  ASSERT_EQ(Run(0x620, &b), word::kSuccess);
  EXPECT_EQ(b.Answer(0), 2);
  const int slot = 0;
  // In mode 2 the argument is a bit mask of slots rather than a slot number, so slot 0 appears as
  // 1.
  EXPECT_EQ(b.Answer(1), 1 << slot);
  EXPECT_EQ(b.Answer(2), 0);  // next slot free, not the last piece: no wait
  EXPECT_EQ(fake.Code(slot), 0x10C2);
  // Four leading words and ten data words fill all fourteen words of a slot, which is why five
  // values are the most one piece can carry.
  EXPECT_EQ(card.mailbox.Log(slot).count, 14);
  EXPECT_EQ(fake.Param(slot, 0), 2);
  EXPECT_EQ(fake.Param(slot, 1), 0);
  // The size is posted in bytes: 5 values of 4 bytes are 20.
  EXPECT_EQ(fake.Param(slot, 2), 20);
  EXPECT_EQ(fake.Param(slot, 3), 0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(fake.Param(slot, 4 + k), 0xA000 + k);
}

TEST_F(RequestTest, ContinueAsksForAWaitOnTheLastPieceOrABusyNextSlot) {
  Block last = Piece(1, 1);
  ASSERT_EQ(Run(0x620, &last), word::kSuccess);
  EXPECT_EQ(card.mailbox.Log(0).count, 6);
  EXPECT_EQ(last.Answer(2), 1);
  // The first piece took slot 0 and the next takes slot 1, so slot 2 is the one looked at. Being
  // busy, it asks for a wait although the final flag is 0.
  fake.SetFlag(2, 1);  // the successor of the next piece's slot is still busy
  Block next = Piece(2, 0);
  ASSERT_EQ(Run(0x620, &next), word::kSuccess);
  // The mask grows over the stream: slot 0 from the first piece and slot 1 from this one.
  EXPECT_EQ(next.Answer(1), 0b11);
  EXPECT_EQ(next.Answer(2), 1);
}

TEST_F(RequestTest, ContinueRefusesCountsOutsideOneToFiveAndPostsNothing) {
  for (int n : {0, 6, 17, 0xFFFF}) {
    // For 0xFFFF the block is built with a single value, since that many would not fit; the count
    // word is overwritten afterwards, so the request still claims the large count.
    Block b = Piece(n > 17 ? 1 : n, 0);
    b.Param(2, static_cast<std::uint16_t>(n));
    EXPECT_EQ(Run(0x620, &b), word::kInvalidAxis) << n;
  }
  EXPECT_EQ(PostedSlots(), 0);
  // A refused piece must not leave a bit behind either, or a later wait would include a slot that
  // was never posted.
  EXPECT_EQ(card.mailbox.outstanding_mask(), 0);
}

TEST_F(RequestTest, OutstandingMaskCollectsSlotsSeventeenAndEighteen) {
  fake.SetCurrentSlot(17);
  Block a = Piece(1, 0);
  Block b = Piece(1, 0);
  ASSERT_EQ(Run(0x620, &a), word::kSuccess);
  ASSERT_EQ(Run(0x620, &b), word::kSuccess);
  // Bits 17 and 18 lie beyond sixteen bits, so the mask has to stay wider than a request word all
  // the way into the answer.
  EXPECT_EQ(b.Answer(1), (1 << 17) | (1 << 18));
  // The whole mask passes the completion check of type 2 once the DSP has taken both.
  fake.SetFlag(17, 0);
  fake.SetFlag(18, 0);
  EXPECT_EQ(card.mailbox.CheckPosted(check::kSlotMask, b.Answer(1), 0).word, word::kCommandDone);
}

TEST_F(RequestTest, InitialAndReinitForgetThePreviousStreamsSlots) {
  card.mailbox.set_outstanding_mask(1 << 9);
  for (std::uint32_t function : {0x61Du, 0x61Eu}) {
    // Bit 9 stands for a slot of an earlier stream. If it survived the start of a new one, the
    // mask answered for the new stream would still include that slot.
    card.mailbox.set_outstanding_mask(1 << 9);
    Block b;
    b.Param(0, 2).Param(1, 0x01).Param(3, 1);
    ASSERT_EQ(Run(function, &b), word::kSuccess);
    EXPECT_EQ(card.mailbox.outstanding_mask(), 0) << std::hex << function;
  }
}

// length is what the caller sends and posted_length what reaches the card; mode is the wait mode
// expected in answer 0.
struct StartCase {
  std::uint16_t type;
  std::uint16_t length;
  std::uint16_t posted_length;
  int mode;
};

class StartTest : public RequestTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, LengthWordAndWaitModeFollowTheType) {
  const StartCase& c = GetParam();
  Block b;
  // Types 1 and 3 post the length times four, so 100 becomes 400 and 16383 becomes 65532. Type 5
  // posts it unchanged, which is why 40000 is accepted there.
  b.Param(0, c.type).Param(1, 0x02).Param(2, c.length).Param(3, 1).Param(4, 0).Param(5, 1);
  ASSERT_EQ(Run(0x621, &b), word::kSuccess);
  EXPECT_EQ(b.Answer(0), c.mode);
  const int slot = b.Answer(1);
  EXPECT_EQ(fake.Code(slot), 0x10C6);
  EXPECT_EQ(card.mailbox.Log(slot).count, 6);
  const std::uint16_t words[] = {c.type, 1, c.posted_length, 1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fake.Param(slot, i), words[i]) << i;
  // Type 2 answers mode 4 and leaves the start marked as not done, remembering its slot as
  // pending; the other types count as done at once.
  EXPECT_EQ(card.mailbox.buffer_start_done(), c.type != 2);
  if (c.type == 2) {
    EXPECT_EQ(card.mailbox.pending_slot(), slot);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, StartTest,
                         ::testing::Values(StartCase{5, 100, 100, 1}, StartCase{1, 100, 400, 1},
                                           StartCase{2, 0, 0, 4}, StartCase{3, 16383, 65532, 1},
                                           StartCase{5, 40000, 40000, 1}));

TEST_F(RequestTest, StartRefusesLengthsWhoseByteCountDoesNotFitSixteenBits) {
  // 16384 is the first length refused: times four it is 65536, one more than sixteen bits can
  // hold. Cut to sixteen bits it would be posted as 0.
  for (std::uint16_t length : {16384, 20000, 65535}) {
    Block b;
    b.Param(0, 1).Param(1, 0x01).Param(2, length);
    EXPECT_EQ(Run(0x621, &b), word::kInvalidAxis) << length;
  }
  EXPECT_EQ(PostedSlots(), 0);
  EXPECT_TRUE(card.mailbox.buffer_start_done());
}

TEST_F(RequestTest, GetLatchAnswersTheSlotsWordsInPairs) {
  const int slot = 6;
  // Parameter i of a slot lies at offset 2 + 2 * i from the slot's base. It is given the value i +
  // 1, so each answer shows which parameters it came from.
  for (int i = 0; i < 14; ++i) fake.SetWord(addr::Slot(slot) + 2 + 2 * i, static_cast<std::uint16_t>(i + 1));
  Block b;
  b.Param(0, 0x01).Param(1, slot);
  ASSERT_EQ(Run(0x671, &b), word::kSuccess);
  EXPECT_EQ(b.Answer(0), 2);  // P1
  // From answer 1 on, each holds two parameters with the even one in the low half: P2 is 3 and P3
  // is 4. Answer 6 ends the row with P12 and P13.
  EXPECT_EQ(b.Answer(1), 0x00040003);
  EXPECT_EQ(b.Answer(6), 0x000E000D);
}

TEST_F(RequestTest, GetLatchRefusesASlotOutsideTheRing) {
  Block b;
  b.Param(1, 24);
  EXPECT_EQ(Run(0x671, &b), word::kInvalidAxis);
  // Answers share memory with the request words, so request word 1 still shows in the upper half
  // of answer 1.
  EXPECT_EQ(b.Answer(1), 24 << 16);  // the request words stay: nothing answered
}

}  // namespace
}  // namespace ro730::driver::testing
