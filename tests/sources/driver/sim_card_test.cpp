// The card core against the simulated card, reached through its ports directly (no kernel in between).
#include <gtest/gtest.h>

#include "sources/driver/axis_checks.h"
#include "sources/driver/reservation.h"
#include "tests/sources/driver/support/sim_card_core.h"

namespace ro730::driver {
namespace {

class SimCardTest : public ::testing::Test, protected testing::SimCardCore {
 protected:
  void SetUp() override { RefreshGroupTable(core); }
};

TEST_F(SimCardTest, PostedCommandIsDoneAtOnce) {
  Answer answer;
  ASSERT_EQ(DefaultIntFactor(core, &answer), word::kSuccess);
  EXPECT_EQ(answer.values[0], wait::kOneSlot);
  EXPECT_EQ(core.mailbox.CheckPosted(check::kOneSlot, answer.values[1], 0).word, word::kCommandDone);
}

TEST_F(SimCardTest, ReservationWrapsAndTheDspFollows) {
  // Move the DSP's ring pointer to 23 with NOPs, then take two slots: 23 and 0.
  for (int i = 0; i < 23; ++i) ASSERT_EQ(core.mailbox.PostNop(), word::kSuccess);
  ASSERT_EQ(test.ReadWord(770), 23);
  int first = -1;
  ASSERT_EQ(core.mailbox.Reserve(2, &first), word::kSuccess);
  EXPECT_EQ(first, 23);
  EXPECT_EQ(test.ReadWord(addr::SlotFlag(0)), 0x8002);
  ASSERT_EQ(core.mailbox.Post(23, dsp::kNop, 0, nullptr), word::kSuccess);
  ASSERT_EQ(core.mailbox.Post(0, dsp::kNop, 0, nullptr), word::kSuccess);
  EXPECT_EQ(core.mailbox.CheckPosted(check::kSlotRange, 23, 0).word, word::kCommandDone);
  EXPECT_EQ(test.ReadWord(770), 1);
}

TEST_F(SimCardTest, RingFullWhileTheMailboxIsFrozenAndReleaseFreesIt) {
  test.SetMailboxFrozen(true);
  int taken = 0;
  for (; taken < 30; ++taken) {
    if (core.mailbox.PostNop() != word::kSuccess) break;
  }
  EXPECT_EQ(taken, 24);
  int first = -1;
  EXPECT_EQ(core.mailbox.Reserve(1, &first), word::kMailboxFull);
  test.SetMailboxFrozen(false);
  test.Step();
  EXPECT_EQ(core.mailbox.CheckPosted(check::kSlotMask, 0xFFFFFF, 0).word, word::kCommandDone);
  ASSERT_EQ(core.mailbox.Reserve(3, &first), word::kSuccess);
  core.mailbox.Release(first, 3);
  for (int s = 0; s < 24; ++s) EXPECT_EQ(test.ReadWord(addr::SlotFlag(s)), 0) << s;
}

TEST_F(SimCardTest, RefusedCommandIsRepostedAsANopAndTheRingGoesOn) {
  test.RefuseCode(dsp::kIntFactorDefault, 1, 0xF829);
  Answer answer;
  ASSERT_EQ(DefaultIntFactor(core, &answer), word::kSuccess);
  const CheckAnswer refused = core.mailbox.CheckPosted(check::kOneSlot, answer.values[1], 0);
  EXPECT_EQ(refused.word, word::kCommandError);
  EXPECT_EQ(refused.value0, -2007);
  EXPECT_EQ(core.mailbox.CheckPosted(check::kOneSlot, answer.values[1], 0).word, word::kCommandDone);
  Answer next;
  ASSERT_EQ(DefaultIntFactor(core, &next), word::kSuccess);
  EXPECT_EQ(core.mailbox.CheckPosted(check::kOneSlot, next.values[1], 0).word, word::kCommandDone);
}

TEST_F(SimCardTest, RefusedTwoSlotMoveRepostsBothHalves) {
  // A one-axis relative move with an impossible speed profile: part 1 and part 2 in two slots.
  for (int i = 0; i < 23; ++i) ASSERT_EQ(core.mailbox.PostNop(), word::kSuccess);
  test.RefuseCode(0x1095, 1, 0xFC14);  // -1004
  int first = -1;
  ASSERT_EQ(ReserveMailboxSlots(core, 0x01, 2, &first), word::kSuccess);
  ASSERT_EQ(first, 23);
  std::uint16_t part1[14] = {0};
  ASSERT_EQ(core.mailbox.Post(23, 0x1095, 14, part1), word::kSuccess);
  ASSERT_EQ(core.mailbox.Post(0, 0x1096, 0, nullptr), word::kSuccess);
  const CheckAnswer refused = core.mailbox.CheckPosted(check::kSlotRange, 23, 0);
  EXPECT_EQ(refused.word, word::kCommandError);
  EXPECT_EQ(refused.value0, -1004);
  EXPECT_EQ(test.ReadWord(addr::Slot(23)), dsp::kNop);
  EXPECT_EQ(test.ReadWord(addr::Slot(0)), dsp::kNop);
  EXPECT_EQ(core.mailbox.CheckPosted(check::kSlotRange, 23, 0).word, word::kCommandDone);
  EXPECT_EQ(test.ReadWord(770), 1);
}

TEST_F(SimCardTest, RegroupingMakesTheAxesOneGroup) {
  int first = -1;
  ASSERT_EQ(ReserveMailboxSlots(core, 0x05, 1, &first), word::kRegroupNeeded);
  int slot = first;
  ASSERT_EQ(RegroupAxes(core, 0x05, &slot), word::kSuccess);
  ASSERT_EQ(core.mailbox.Post(slot, dsp::kNop, 0, nullptr), word::kSuccess);
  EXPECT_EQ(core.mailbox.CheckPosted(check::kSlotRange, first, slot).word, word::kCommandDone);
  RefreshGroupTable(core);
  EXPECT_EQ(core.groups[0].members, 0x05);
  EXPECT_EQ(core.axes[2].group, 0);
  int group = -1;
  GroupRecord record;
  ASSERT_EQ(GetGroupInfo(core, 0x04, &group, &record), word::kSuccess);
  EXPECT_EQ(record.count, 2);
  EXPECT_EQ(record.members[1], 2);
  // The same mask needs no regrouping any more.
  ASSERT_EQ(ReserveMailboxSlots(core, 0x05, 1, &first), word::kSuccess);
  core.mailbox.Release(first, 1);
}

TEST_F(SimCardTest, RemovedCardEndsEveryWalk) {
  test.SetRemoved(true);
  int first = -1;
  EXPECT_EQ(core.mailbox.Reserve(1, &first), word::kMailboxFull);
  EXPECT_EQ(core.mailbox.PostNop(), word::kMailboxFull);
}

TEST_F(SimCardTest, InputsReachTheChecks) {
  test.SetEmergencyStop(true);
  test.Step();
  EXPECT_EQ(CheckEmergencyStop(core), word::kEmgActive);
  test.SetEmergencyStop(false);
  test.Step();
  EXPECT_EQ(CheckEmergencyStop(core), word::kSuccess);
}

}  // namespace
}  // namespace ro730::driver
