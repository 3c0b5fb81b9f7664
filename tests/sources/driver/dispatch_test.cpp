/*
 * Sends request blocks through RunRequest to a fake card and checks the result word, the answers
 * and the bytes that must stay as they were. The fixture gives each axis its own group on the
 * fake, then loads the driver's group table from it; tests that change which axes a group holds
 * reload that table before asking. A true return says only that the code was recognised, while
 * refusals arrive in the result word. The table tests need no card, and the snapshot tests add a
 * host buffer to the same fixture.
 */
#include "sources/driver/dispatch_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ro730/request.h"
#include "sources/driver/axis_checks.h"
#include "sources/driver/snapshot.h"
#include "tests/sources/driver/fake_card.h"

namespace ro730::driver {
namespace {

using testing::FakeCard;

// The result takes bytes 0 and 1, the selector bytes 2 and 3, and 16-bit parameters start at byte
// 6. Answers are 32-bit values from byte 2, so they overlay the request: answer 1 covers bytes 6
// to 9, which held parameters 0 and 1.
struct Block {
  std::uint8_t bytes[kRequestBlockBytes];
  // The fill exposes bytes a request did not write. It also means an unset parameter reads as
  // 0xABAB rather than zero, so a test has to set each one its request uses.
  Block() { std::memset(bytes, 0xAB, sizeof bytes); }
  void Param(int k, std::uint16_t v) {
    bytes[6 + 2 * k] = static_cast<std::uint8_t>(v);
    bytes[7 + 2 * k] = static_cast<std::uint8_t>(v >> 8);
  }
  void Selector(std::uint16_t v) {
    bytes[2] = static_cast<std::uint8_t>(v);
    bytes[3] = static_cast<std::uint8_t>(v >> 8);
  }
  // The offset counts bytes from the start of the block, not parameters, so offset 6 covers
  // parameters 0 and 1. The low byte goes first, and the cast to unsigned gives negative values a
  // plain bit pattern to shift.
  void I32(int offset, std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  }
  std::uint16_t Result() const { return ReadResult(bytes); }
  std::int32_t Answer(int i) const { return ReadAnswer(bytes, i); }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.OneGroupPerAxis();
    RefreshGroupTable(card);
  }
  // Returns whether a row exists for the code; a refused request still returns true.
  bool Run(std::uint32_t function, Block* block) {
    return RunRequest(card, nullptr, RequestCode(function), block->bytes);
  }
  FakeCard fake;
  // Declared after the fake because it holds the fake's address, and so is destroyed before it.
  CardContext card{&fake};
};

TEST(DispatchTable, EveryHandledCodeHasExactlyOneRow) {
  EXPECT_TRUE(DispatchTableProblems().empty());
  int rows = 0;
  for (std::uint32_t f = 0x601; f <= 0x680; ++f) rows += FindRequestRow(f) != nullptr;
  // The range holds 128 functions, so 12 have no row; the loop below names seven of those and the
  // two just outside the range. Adding or dropping a row changes this count.
  EXPECT_EQ(rows, 116);
  for (std::uint32_t f : {0x630u, 0x631u, 0x637u, 0x64Bu, 0x64Cu, 0x651u, 0x657u, 0x600u, 0x681u}) {
    EXPECT_EQ(FindRequestRow(f), nullptr) << std::hex << f;
  }
  // The function sits above two method bits: 0x601 shifted left by two is 0x1804, which added to
  // 0x220000 gives 0x221804. A code with other method bits maps to function 0.
  EXPECT_EQ(RequestCode(0x601), 0x221804u);
  EXPECT_EQ(RequestCode(0x680), 0x221A00u);
  EXPECT_EQ(RequestFunction(0x221804), 0x601u);
  EXPECT_EQ(RequestFunction(0x221805), 0u);  // another method
}

TEST(DispatchTable, RowsMatchTheRequestContract) {
  for (const ::ro730::RequestCodeEntry& entry : ::ro730::kRequestCodeTable) {
    const RequestRow* row = FindRequestRow(entry.function);
    // Compared in both directions: a handled entry without a row fails, and so does a row for an
    // entry marked unhandled.
    ASSERT_EQ(row != nullptr, entry.handled) << entry.name;
    if (row != nullptr) {
      EXPECT_EQ(std::string("RO730_IOCTL_") + row->name, entry.name);
      EXPECT_EQ(RequestCode(row->function), entry.code);
    }
  }
}

// The answer rules of the requests, by function number (Many and Always with their counts).
TEST(DispatchTable, AnswerRules) {
  struct Case {
    std::uint16_t function;
    AnswerRule rule;
    int many;
  } cases[] = {
      {0x601, AnswerRule::kMany, 7},   {0x603, AnswerRule::kSlot, 0},    {0x606, AnswerRule::kMany, 20},
      {0x614, AnswerRule::kMany, 5},   {0x616, AnswerRule::kRange, 0},   {0x620, AnswerRule::kRange, 0},
      {0x626, AnswerRule::kValue, 0},  {0x62D, AnswerRule::kCheck, 0},   {0x643, AnswerRule::kSlot, 0},
      {0x647, AnswerRule::kMany, 10},  {0x649, AnswerRule::kWord, 0},    {0x650, AnswerRule::kWord, 0},
      {0x661, AnswerRule::kRange, 0},  {0x669, AnswerRule::kWordOnly, 0}, {0x675, AnswerRule::kDirect, 0},
      {0x677, AnswerRule::kDirect, 0}, {0x67A, AnswerRule::kWordOnly, 0}, {0x67D, AnswerRule::kValue, 0},
      {0x680, AnswerRule::kRange, 0},
  };
  for (const Case& c : cases) {
    const RequestRow* row = FindRequestRow(c.function);
    ASSERT_NE(row, nullptr) << std::hex << c.function;
    EXPECT_EQ(row->rule, c.rule) << std::hex << c.function;
    EXPECT_EQ(row->many, c.many) << std::hex << c.function;
  }
}

TEST_F(DispatchTest, UnhandledCodeIsRefused) {
  Block b;
  // A well-formed code whose function has no row; the next one is not of this device's code range
  // at all.
  EXPECT_FALSE(Run(0x637, &b));
  EXPECT_FALSE(RunRequest(card, nullptr, 0x12345678, b.bytes));
}

TEST_F(DispatchTest, AcceptedWithoutActionChangesNothing) {
  for (std::uint32_t f : {0x62Eu, 0x635u, 0x636u, 0x638u}) {
    Block b;
    ASSERT_TRUE(Run(f, &b));
    EXPECT_EQ(b.Result(), word::kSuccess);
    // Starts at 2 because the result word is the only part such a request may write.
    for (std::size_t i = 2; i < kRequestBlockBytes; ++i) ASSERT_EQ(b.bytes[i], 0xAB);
  }
}

TEST_F(DispatchTest, EveryRowHasItsRoutine) {
  // Every request the driver knows is carried out by its family: no row is left with the placeholder handler.
  for (const auto& row : ro730::kRequestCodeTable) {
    const RequestRow* r = FindRequestRow(row.function);
    if (r == nullptr) continue;
    EXPECT_NE(r->handler, &NotSupported) << r->name;
  }
}

TEST_F(DispatchTest, CardInformation) {
  card.info = {8, 1, 2, 2, 3};
  fake.SetWord(addr::kDspVersion, 0x1130);
  fake.SetWord(addr::kFpgaVersion, 0x0210);
  Block b;
  ASSERT_TRUE(Run(0x601, &b));
  // The first five answers come from the host's card information, the last two from words read on
  // the card.
  const std::int32_t expected[] = {8, 1, 2, 2, 3, 0x1130, 0x0210};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(b.Answer(i), expected[i]) << i;
  EXPECT_EQ(b.bytes[2 + 28], 0xAB);  // answers[7] keeps the request bytes
}

TEST_F(DispatchTest, DoneCheckAnswersStateAndZeroedValues) {
  // A nonzero flag that is not yet cleared keeps the slot pending; both values must then read 0
  // and not the 0xAB fill.
  fake.SetFlag(4, 0x1234);
  Block b;
  b.Selector(check::kOneSlot);
  b.I32(6, 4);
  ASSERT_TRUE(Run(0x62D, &b));
  EXPECT_EQ(b.Result(), word::kCommandPending);
  EXPECT_EQ(b.Answer(0), 0);
  EXPECT_EQ(b.Answer(1), 0);
  Block big;
  big.Selector(check::kOneSlot);
  // Slots run from 0 to 23, so 24 is the first one out of range.
  big.I32(6, 24);
  ASSERT_TRUE(Run(0x62D, &big));
  EXPECT_EQ(big.Result(), word::kInvalidAxis);
}

TEST_F(DispatchTest, ErrorStatusRefusalsGoIntoResult) {
  Block b;
  b.Param(0, 0);
  ASSERT_TRUE(Run(0x62C, &b));
  EXPECT_EQ(b.Result(), word::kAxisNotAssigned);
  card.axes[1].error_flags = 0x10;
  Block ok;
  // Bit 1 of the mask selects axis 1, whose flags were set above.
  ok.Param(0, 0x02);
  ASSERT_TRUE(Run(0x62C, &ok));
  EXPECT_EQ(ok.Result(), word::kSuccess);
  EXPECT_EQ(ok.Answer(0), 0x10);
}

TEST_F(DispatchTest, GroupInformationOfAThreeMemberGroup) {
  fake.SetGroup(1, {1, 2, 4});
  fake.SetWord(addr::GroupWord898(1), 0x0101);
  fake.SetWord(addr::GroupMotion(1), 9);
  RefreshGroupTable(card);
  Block b;
  // The mask names axis 2, a member but not the lowest one, so the group has to be found through
  // its membership. Three leading values and three members make six answers, which end just before
  // byte 26.
  b.Param(0, 0x04);
  ASSERT_TRUE(Run(0x605, &b));
  EXPECT_EQ(b.Result(), word::kSuccess);
  const std::int32_t expected[] = {0x0101, 3, 9, 1, 2, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.Answer(i), expected[i]) << i;
  EXPECT_EQ(b.bytes[2 + 24], 0xAB);
}

TEST_F(DispatchTest, GroupInformationNeverCopiesMoreThanSixMembers) {
  // The group table is not reloaded after this, so the request itself must notice the bad count in
  // card memory.
  fake.SetWord(addr::GroupCount(0), 17);
  Block b;
  b.Param(0, 0x01);
  // Copied after the parameter is set, so the comparison covers the request exactly as sent.
  const Block sent = b;
  ASSERT_TRUE(Run(0x605, &b));
  EXPECT_EQ(b.Result(), word::kInvalidAxis);
  EXPECT_EQ(std::memcmp(b.bytes + 2, sent.bytes + 2, kRequestBlockBytes - 2), 0);
}

TEST_F(DispatchTest, MotionDoneWritesItsRefusal) {
  Block b;
  // Bit 6 lies beyond the six axes, 0 to 5.
  b.Param(0, 0x40);
  ASSERT_TRUE(Run(0x644, &b));
  EXPECT_EQ(b.Result(), word::kInvalidAxis);
  Block ok;
  ok.Param(0, 0x01);
  ASSERT_TRUE(Run(0x644, &ok));
  EXPECT_EQ(ok.Result(), word::kSuccess);
  EXPECT_EQ(ok.Answer(0), 1);
}

TEST_F(DispatchTest, OutAndMdiStatus) {
  // 0x5000 has bits 12 and 14 set and bit 13 clear, which gives the answers 1, 0, 1.
  fake.SetWord(addr::AxisWord(2, addr::kAxisInputStatus), 0x5000);
  Block b;
  b.Param(0, 0x04);
  ASSERT_TRUE(Run(0x648, &b));
  EXPECT_EQ(b.Answer(0), 1);
  EXPECT_EQ(b.Answer(1), 0);
  EXPECT_EQ(b.Answer(2), 1);
  // An axis in no group counts as finished.
  fake.SetWord(addr::AxisWord(2, addr::kAxisGroup), 0xFFFF);
  RefreshGroupTable(card);
  Block m;
  m.Param(0, 0x04);
  ASSERT_TRUE(Run(0x647, &m));
  EXPECT_EQ(m.Result(), word::kSuccess);
  EXPECT_EQ(m.Answer(0), 0);
  EXPECT_EQ(m.bytes[2 + 40], 0xAB);  // ten values
}

TEST_F(DispatchTest, PostNopRefusesSlotsOfTwentyFourAndAbove) {
  Block b;
  b.Param(0, 24);
  // Emptied so that the check below proves the refusal comes before any access to the card.
  fake.log.clear();
  ASSERT_TRUE(Run(0x67A, &b));
  EXPECT_EQ(b.Result(), word::kInvalidAxis);
  EXPECT_TRUE(fake.log.empty());
  Block ok;
  ok.Param(0, 9);
  // The slot already carries a nonzero flag, and the NOP must replace it rather than wait for it.
  fake.SetFlag(9, 0x1234);
  ASSERT_TRUE(Run(0x67A, &ok));
  EXPECT_EQ(ok.Result(), word::kSuccess);
  EXPECT_EQ(fake.Code(9), dsp::kNop);
  EXPECT_EQ(fake.Flag(9), 0x0F3E);
  EXPECT_EQ(ok.bytes[8], 0xAB);  // no answer words
}

TEST_F(DispatchTest, ResetResetsTheDspAndPostsTheDefaultFactors) {
  card.queue.nodes.resize(2);
  // The counter is kept apart from the node list, so the test sets both to resemble a queue in
  // use.
  card.queue.count = 2;
  card.staging.path_count = 4;
  fake.SetCurrentSlot(6);
  Block b;
  ASSERT_TRUE(Run(0x602, &b));
  EXPECT_EQ(b.Result(), word::kSuccess);
  // Looks for the reset write anywhere among the register writes; its position is not fixed.
  EXPECT_NE(std::find(fake.register_writes.begin(), fake.register_writes.end(),
                      std::make_pair(reg::kDspReset, std::uint16_t{0x80})),
            fake.register_writes.end());
  EXPECT_EQ(fake.Code(6), dsp::kIntFactorDefault);
  EXPECT_EQ(card.queue.count, 0);
  EXPECT_EQ(card.staging.path_count, 0);
}

TEST_F(DispatchTest, GroupSetupRefusesMoreThanSixMembersAndGroupSix) {
  Block b;
  b.Param(0, 0);
  b.Param(1, 7);
  ASSERT_TRUE(Run(0x603, &b));
  EXPECT_EQ(b.Result(), word::kInvalidAxis);
  Block six;
  six.Param(0, 6);
  six.Param(1, 1);
  ASSERT_TRUE(Run(0x603, &six));
  EXPECT_EQ(six.Result(), word::kInvalidAxis);
  // Neither refusal may leave a command behind in slot 0, where the fake would otherwise have
  // received it.
  EXPECT_TRUE(fake.log.empty() || fake.Code(0) == 0);
  Block zero;
  zero.Param(0, 2);
  // A group of no members is valid and posts two words.
  zero.Param(1, 0);
  fake.SetCurrentSlot(3);
  ASSERT_TRUE(Run(0x603, &zero));
  EXPECT_EQ(zero.Result(), word::kSuccess);
  EXPECT_EQ(zero.Answer(0), wait::kOneSlot);
  EXPECT_EQ(zero.Answer(1), 3);
  EXPECT_EQ(card.mailbox.Log(3).count, 2);
}

TEST_F(DispatchTest, SnapshotWithoutBufferIsRefused) {
  Block b;
  ASSERT_TRUE(Run(0x669, &b));
  EXPECT_EQ(b.Result(), word::kNoSharedBuffer);
}

class SnapshotTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    // Filled before its address is handed to the card, since assigning later could move the
    // storage. The 0xEE fill and the spare room make a write past the snapshot visible.
    buffer.assign(4096, 0xEE);
    card.shared_buffer = buffer.data();
    card.shared_buffer_size = buffer.size();
  }
  std::uint32_t Entry(int k) const {
    std::uint32_t v = 0;
    // Entries are 32 bits with the low byte first, so the bytes are gathered from the highest
    // down.
    for (int i = 3; i >= 0; --i) v = (v << 8) | buffer[4 * k + i];
    return v;
  }
  std::vector<std::uint8_t> buffer;
};

TEST_F(SnapshotTest, EntriesComeFromTheirSources) {
  fake.SetWord(768, 0x1130);
  fake.SetWord(816, 0x0210);
  fake.SetWord(776, 0x0003);
  fake.SetDword(864, 0x41200000);
  fake.SetDword(1292, 0x40490FDB);  // axis 2, value 3
  fake.mem[851] = 0x7E;
  fake.SetWord(addr::GroupWord898(5), 0x0102);
  fake.SetWord(addr::AxisWord(4, 1812), 0x039F);
  fake.SetWord(2040, 0x0033);
  fake.SetWord(2046, 0x4242);
  fake.SetFlag(7, 0x8002);
  fake.SetWord(addr::Slot(23) + 2 * 3, 0x5A5A);
  // Negative as a 16-bit value, so its entry is sign-extended to 0xFFFFF829, whereas the flag
  // 0x8002 above stays 0x8002.
  card.last_interrupt.code = static_cast<std::int16_t>(0xF829);
  ASSERT_EQ(ReadStatusSnapshot(card), word::kSuccess);
  EXPECT_EQ(Entry(0), 0x1130u);
  EXPECT_EQ(Entry(22), 0x0210u);
  EXPECT_EQ(Entry(3), 0x0003u);
  EXPECT_EQ(Entry(41), 0x7Eu);
  EXPECT_EQ(Entry(54), 0x41200000u);
  EXPECT_EQ(Entry(200), 0x40490FDBu);
  // Groups start at entry 61 with 12 entries each, axes at 325 with 20, and slots at 453 with 16.
  // Group 5's entry 9 is therefore 61 + 60 + 9 = 130.
  EXPECT_EQ(Entry(61 + 12 * 5 + 9), 0x0102u);
  EXPECT_EQ(Entry(325 + 20 * 4 + 10), 0x039Fu);
  EXPECT_EQ(Entry(449), 0x0033u);
  EXPECT_EQ(Entry(451), 0xFFFFF829u);
  EXPECT_EQ(Entry(452), 0x4242u);
  EXPECT_EQ(Entry(453 + 16 * 7 + 15), 0x8002u);
  EXPECT_EQ(Entry(453 + 16 * 23 + 3), 0x5A5Au);
  EXPECT_EQ(buffer[kSnapshotBytes], 0xEE);  // nothing written past the last entry
}

TEST_F(SnapshotTest, AxisBlocksArePrecededByTheTwoLatchReads) {
  fake.log.clear();
  ASSERT_EQ(ReadStatusSnapshot(card), word::kSuccess);
  // Find axis 3's block: word 1024, dword 1408, word 1028, dword 1412.
  std::vector<std::uint32_t> reads;
  for (const auto& a : fake.log) reads.push_back(a.address);
  // A dword shows up as two word reads, so 1408 is followed by 1410. The search needs an unbroken
  // run: each latch word is read directly before its dword, and the rest of the block comes after
  // both.
  const std::vector<std::uint32_t> expected = {1024, 1408, 1410, 1028, 1412, 1414, 1416};
  auto it = std::search(reads.begin(), reads.end(), expected.begin(), expected.end());
  EXPECT_NE(it, reads.end());
  EXPECT_EQ(fake.outside_section_accesses, 0);
}

}  // namespace
}  // namespace ro730::driver
