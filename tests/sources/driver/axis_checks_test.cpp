/*
 * Runs the driver's axis and group logic against a fake card whose memory words the tests set
 * directly. Group lookups go through a table cached in the card context, so a test that changes
 * group words has to call RefreshGroupTable before the checks see them. HandleRtcFinish turns
 * notices into per-axis flags, which GetMotionDoneReason and MotionDone later turn into a finish
 * status. The last tests follow a mailbox reservation through the release and setup commands that
 * regroup axes.
 */
#include "sources/driver/axis_checks.h"

#include <gtest/gtest.h>

#include "sources/driver/finish_notice.h"
#include "sources/driver/reservation.h"
#include "tests/sources/driver/fake_card.h"

namespace ro730::driver {
namespace {

using testing::FakeCard;

class AxisTest : public ::testing::Test {
 protected:
  // Every test starts with axis n alone in group n, so mask 0x04 leads to group 2 until a test
  // changes the group words.
  void SetUp() override {
    fake.OneGroupPerAxis();
    RefreshGroupTable(card);
  }
  // Signal `signal` of axis `a`: enabled or not, active or not (logic 1, status bit = active).
  void SetSignal(int a, int signal, bool enabled, bool active) {
    auto set = [&](std::uint32_t base, bool on) {
      const std::uint32_t at = addr::AxisWord(a, base);
      std::uint16_t w = fake.Word(at);
      // Only the bit of this signal changes; the other bits of the word are kept, so several
      // signals can be set up one after the other on the same axis.
      w = static_cast<std::uint16_t>(on ? (w | (1u << signal)) : (w & ~(1u << signal)));
      fake.SetWord(at, w);
    };
    set(addr::kAxisInputEnable, enabled);
    set(addr::kAxisInputLogic, true);
    set(addr::kAxisInputStatus, active);
  }
  // 0xFFFF is the word of a group at rest; 3 is used here as a moving one.
  void SetMoving(int g, bool moving) { fake.SetWord(addr::GroupMotion(g), moving ? 3 : 0xFFFF); }

  // Must stay declared before card, whose initialiser takes its address; members are built in this
  // order and destroyed in reverse.
  FakeCard fake;
  CardContext card{&fake};
};

TEST(AxisMask, ToIndex) {
  // The lowest set bit decides: 0x30 has bits 4 and 5 and gives 4. A bit above the six axes spoils
  // the whole mask, so 0x41 is refused although bit 0 is valid. The index is -1 after each
  // refusal.
  struct Case {
    std::uint32_t mask;
    std::uint16_t word;
    int index;
  } cases[] = {{0, word::kAxisNotAssigned, -1}, {0x30, word::kSuccess, 4}, {0x01, word::kSuccess, 0},
               {0x3F, word::kSuccess, 0},        {0x40, word::kInvalidAxis, -1}, {0x41, word::kInvalidAxis, -1}};
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_EQ(AxisMaskToIndex(c.mask, &index), c.word) << c.mask;
    EXPECT_EQ(index, c.index) << c.mask;
  }
}

TEST_F(AxisTest, GroupOfAnAxis) {
  int g = -1;
  EXPECT_EQ(AxisMaskToGroup(card, 0x04, &g), word::kSuccess);
  EXPECT_EQ(g, 2);
  // 0xFFFF means the axis belongs to no group, while 6 is a group number beyond the valid 0 to 5;
  // the two get different error words.
  fake.SetWord(addr::AxisWord(1, addr::kAxisGroup), 0xFFFF);
  fake.SetWord(addr::AxisWord(3, addr::kAxisGroup), 6);
  RefreshGroupTable(card);
  EXPECT_EQ(AxisMaskToGroup(card, 0x02, &g), word::kAxisNotAssigned);
  EXPECT_EQ(AxisMaskToGroup(card, 0x08, &g), word::kInvalidAxis);
}

TEST_F(AxisTest, GroupCountAboveSixIsAnEmptyGroup) {
  // A count of 7 cannot fit six axes, so the group is taken as empty instead of its member list
  // being followed. Group 1 keeps its member mask 0x02, for axis 1.
  fake.SetWord(addr::GroupCount(2), 7);
  RefreshGroupTable(card);
  EXPECT_EQ(card.groups[2].count, 0);
  EXPECT_EQ(card.groups[2].members, 0);
  EXPECT_EQ(card.groups[1].members, 0x02);
}

TEST_F(AxisTest, LimitCheckNamesTheFailingAxes) {
  SetSignal(1, 4, true, true);
  SetSignal(3, 4, true, true);
  std::int32_t flags = 0;
  // The error word is -6300 minus the mask of the failing axes: axes 1 and 3 give 0x0A, hence
  // -6310.
  EXPECT_EQ(CheckAxisLimitFlags(card, 0x0A, &flags), 0xE75A);  // -6310
  EXPECT_EQ(card.axes[3].error_flags, error_flag::kAlarm);
  SetSignal(2, 0, true, true);
  // Mask 0x05 asks for axes 0 and 2, but only axis 2 fails, so the word carries 4 alone. The
  // alarms still active on axes 1 and 3 stay out of flags because the mask does not name them.
  EXPECT_EQ(CheckAxisLimitFlags(card, 0x05, &flags), word::AxisError(4));  // -6304
  EXPECT_EQ(flags, error_flag::kLimitPositive);
}

TEST_F(AxisTest, ActiveButDisabledSignalCountsForNothing) {
  SetSignal(0, 0, false, true);
  std::int32_t flags = 0;
  EXPECT_EQ(CheckAxisLimitFlags(card, 0x01, &flags), word::kSuccess);
  std::int32_t status = 0;
  GetMotionDoneReason(card, 0x01, &status);
  EXPECT_EQ(status, finish::kFixedPulse);
}

TEST_F(AxisTest, DirectionFilter) {
  SetSignal(1, 1, true, true);  // limit minus of axis 1
  // One direction per axis: 1 is positive, 0 negative and 0xFF no movement. A minus limit counts
  // only against a negative move.
  const std::array<std::uint8_t, 6> positive = {1, 1, 1, 1, 1, 1};
  const std::array<std::uint8_t, 6> negative = {0, 0, 0, 0, 0, 0};
  const std::array<std::uint8_t, 6> none = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::uint32_t bits = 0;
  CheckMoveLimitFlags(card, 0x02, positive, &bits);
  EXPECT_EQ(bits, 0u);
  CheckMoveLimitFlags(card, 0x02, negative, &bits);
  EXPECT_EQ(bits, 0x02u);
  // bits still holds 0x02 from the call before, so reading 0 shows that the result is rewritten
  // rather than added to.
  CheckMoveLimitFlags(card, 0x02, none, &bits);
  EXPECT_EQ(bits, 0u);
}

TEST_F(AxisTest, EmergencyStopWinsAndConsumesNoFlag) {
  // Bit 15 of the global status word signals the emergency stop. It is answered ahead of the stop
  // flag, which therefore stays set for a later query.
  fake.SetWord(addr::kGlobalStatus, 0x8000);
  card.axes[0].stopped = 1;
  std::int32_t status = 0;
  GetMotionDoneReason(card, 0x01, &status);
  EXPECT_EQ(status, finish::kEmergency);
  EXPECT_EQ(card.axes[0].stopped.load(), 1);
  EXPECT_EQ(CheckEmergencyStop(card), word::kEmgActive);
}

TEST_F(AxisTest, OneStopNoticeComposesOnce) {
  HandleRtcFinish(card, 0x01, 0x643);
  std::int32_t status = 0;
  GetMotionDoneReason(card, 0x01, &status);
  EXPECT_EQ(status, finish::kStopCommand);
  // The first query used up the stop flag, so the second falls back to the normal end of a move.
  GetMotionDoneReason(card, 0x01, &status);
  EXPECT_EQ(status, finish::kFixedPulse);
}

TEST_F(AxisTest, StopNoticeSetsOnlyTheAxesOfTheMask) {
  HandleRtcFinish(card, 0x05, 0x643);
  for (int a = 0; a < 6; ++a) EXPECT_EQ(card.axes[a].stopped.load(), (a == 0 || a == 2) ? 1 : 0) << a;
}

TEST_F(AxisTest, ResetNoticeWithEmptyMaskReinitialisesAndClearsNoFlag) {
  int reinitialised = 0;
  // The callback is a plain function with a context pointer, so the lambda captures nothing and
  // counts through the pointer.
  card.reinitialise = [](void* c) { ++*static_cast<int*>(c); };
  card.reinitialise_context = &reinitialised;
  card.queue.nodes.resize(3);
  card.queue.count = 3;
  card.axes[1].homing = 1;
  card.last_interrupt.code = -2007;
  // An empty mask still runs the card-wide part: the callback, emptying the queue, clearing the
  // last interrupt and posting the default interrupt factor. The homing flag of axis 1 falls only
  // when the second notice names that axis with 0x02.
  HandleRtcFinish(card, 0, 0x602);
  EXPECT_EQ(reinitialised, 1);
  EXPECT_EQ(card.queue.count, 0);
  EXPECT_TRUE(card.queue.Empty());
  EXPECT_EQ(card.last_interrupt.code, 0);
  EXPECT_EQ(card.axes[1].homing.load(), 1);
  EXPECT_EQ(fake.Code(0), dsp::kIntFactorDefault);
  HandleRtcFinish(card, 0x02, 0x602);
  EXPECT_EQ(card.axes[1].homing.load(), 0);
}

TEST_F(AxisTest, FinishStatusIsKeptPerAxis) {
  // Axes 0 and 3 move in their own groups; polls interleave.
  std::int32_t done = 0, status = 0;
  HandleRtcFinish(card, 0x01, 0x616);
  HandleRtcFinish(card, 0x08, 0x643);
  SetMoving(0, true);
  SetMoving(3, true);
  MotionDone(card, 0x01, &done, &status);
  EXPECT_EQ(done, 0);
  // This poll of axis 3 falls between two polls of axis 0; neither may use up the other's pending
  // finish status.
  MotionDone(card, 0x08, &done, &status);
  EXPECT_EQ(done, 0);
  SetMoving(0, false);
  MotionDone(card, 0x01, &done, &status);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(status, finish::kFixedPulse);
  SetMoving(3, false);
  MotionDone(card, 0x08, &done, &status);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(status, finish::kStopCommand);  // a flag per card would answer the stale status here
  // The stop flag is already spent, so working the status out again would give kFixedPulse. The
  // finished status has to be stored per axis and repeated.
  MotionDone(card, 0x08, &done, &status);
  EXPECT_EQ(status, finish::kStopCommand);
}

TEST_F(AxisTest, MoveNoticeArmsTheFinishStatusOfAMotionNeverSeenMoving) {
  SetSignal(2, 0, true, false);
  HandleRtcFinish(card, 0x04, 0x618);
  SetSignal(2, 0, true, true);  // the move ran into the plus limit before the first poll
  std::int32_t done = 0, status = 0;
  MotionDone(card, 0x04, &done, &status);
  // No poll ever saw the group moving; the move notice alone makes this first poll work out a
  // fresh status.
  EXPECT_EQ(done, 1);
  EXPECT_EQ(status, finish::kLimitPositive);
  EXPECT_EQ(card.axes[2].error_flags, error_flag::kLimitPositive);
}

TEST_F(AxisTest, MotionDoneOfAnAxisInNoGroupIsDone) {
  fake.SetWord(addr::AxisWord(4, addr::kAxisGroup), 0xFFFF);
  RefreshGroupTable(card);
  // The starting value 7 shows that status is really written as 0.
  std::int32_t done = 0, status = 7;
  EXPECT_EQ(MotionDone(card, 0x10, &done, &status), word::kSuccess);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(MotionDone(card, 0, &done, &status), word::kAxisNotAssigned);
}

TEST_F(AxisTest, MdiStatusValues) {
  // The three signals cover enabled and active, active but disabled, and enabled but inactive.
  SetSignal(0, 0, true, true);
  SetSignal(0, 2, false, true);
  SetSignal(0, 6, true, false);  // servo ready enabled, not active
  std::array<std::int32_t, 10> v{};
  GetMdiStatus(card, 0x01, fake.Word(addr::AxisWord(0, addr::kAxisInputStatus)), 0x8000, 0xFFFF, &v);
  // Near home and bit 9 read active: their status bits equal their (clear) logic bits.
  const std::array<std::int32_t, 10> expected = {0, 1, 0, 1, 0, 1, 1, 0, 1, 1};
  EXPECT_EQ(v, expected);
}

TEST_F(AxisTest, GroupStateAndBusyChecks) {
  fake.SetGroup(1, {1, 2});
  RefreshGroupTable(card);
  std::uint16_t members = 0;
  fake.SetWord(addr::kGroupState, 0x02);
  // Axes 1 and 2 now form group 1, so the members come back as 0x06.
  EXPECT_EQ(CheckGroupState(card, 0x02, &members), word::kSuccess);
  EXPECT_EQ(members, 0x06);
  fake.SetWord(addr::kGroupState, 0x06);
  EXPECT_EQ(CheckGroupState(card, 0x02, &members), word::kGroupMismatch);
  fake.SetWord(addr::kBusyGroups, 0x02);
  // Axis 2 is mapped to group 1, whose bit is set in the busy word 0x02. Axis 0 is in group 0 and
  // passes.
  EXPECT_EQ(CheckGroupBusy(card, 0x04), word::kGroupBusy);
  EXPECT_EQ(CheckGroupBusy(card, 0x01), word::kSuccess);
}

TEST_F(AxisTest, AxisBusyAndCompareTrigger) {
  fake.SetWord(addr::AxisWord(2, addr::kAxisBusy), 1);
  EXPECT_TRUE(IsAxisBusy(card, 2));
  // Being nonzero is not enough: 1 reads as busy, 2 does not.
  fake.SetWord(addr::AxisWord(2, addr::kAxisBusy), 2);
  EXPECT_FALSE(IsAxisBusy(card, 2));
  fake.SetWord(addr::AxisWord(5, addr::kAxisCompareTrigger), 0x4000);
  EXPECT_EQ(CheckCompareTriggerActive(card, 5), word::kConflictWithCmpTrig);
}

TEST_F(AxisTest, ReservationForAMaskThatIsNoGroupAddsRegroupSlots) {
  int first = -1;
  fake.SetCurrentSlot(22);
  // Axes 0 and 2 sit in separate groups, so the reservation also covers the commands that join
  // them. On this answer RegroupAxes has to run from the first slot before the move is posted.
  ASSERT_EQ(ReserveMailboxSlots(card, 0x05, 2, &first), word::kRegroupNeeded);
  EXPECT_EQ(first, 22);
  // Two groups (0 and 2) released, one set up, then the two slots of the move: 22, 23, 0, 1, 2.
  for (int s : {22, 23, 0, 1, 2}) EXPECT_EQ(fake.Flag(s), 0x8002) << s;
  EXPECT_EQ(fake.Flag(3), 0);
  int slot = first;
  ASSERT_EQ(RegroupAxes(card, 0x05, &slot), word::kSuccess);
  // The slot has advanced 22, 23, 0, 1 and now points at the first of the two slots left for the
  // move.
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(fake.Code(22), dsp::kGroupRelease);
  EXPECT_EQ(fake.Param(22, 0), 0);
  EXPECT_EQ(fake.Code(23), dsp::kGroupRelease);
  EXPECT_EQ(fake.Param(23, 0), 2);
  EXPECT_EQ(fake.Code(0), dsp::kGroupSetup);
  // Group 0, two members, then axes 0 and 2: the new group takes the number of the first one
  // released.
  const std::uint16_t setup[] = {0, 2, 0, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fake.Param(0, i), setup[i]) << i;
  // Posting replaces the reservation mark 0x8002 with a seal computed over the code, the word
  // count and the words.
  EXPECT_EQ(fake.Flag(0), card.mailbox.seals().Seal(dsp::kGroupSetup, 4, setup));
}

TEST_F(AxisTest, ReservationForAnExistingGroupNeedsNoRegroup) {
  fake.SetGroup(1, {1, 2});
  RefreshGroupTable(card);
  int first = -1;
  // Mask 0x06 is exactly the member set of group 1, so no extra slots are needed.
  EXPECT_EQ(ReserveMailboxSlots(card, 0x06, 2, &first), word::kSuccess);
  EXPECT_EQ(ReserveMailboxSlots(card, 0x40, 1, &first), word::kInvalidAxis);
}

TEST_F(AxisTest, GroupNumberSixIsRefused) {
  int slot = 0;
  EXPECT_EQ(PostGroupRelease(card, 6, &slot), word::kInvalidAxis);
  const std::uint16_t members[] = {0};
  EXPECT_EQ(PostGroupSetup(card, 6, 1, members, &slot), word::kInvalidAxis);
  // members holds a single word, so a count of 7 has to be refused before the list is read.
  EXPECT_EQ(PostGroupSetup(card, 0, 7, members, &slot), word::kInvalidAxis);
  EXPECT_EQ(PostGroupRelease(card, 5, &slot), word::kSuccess);
  // The slot moves only from 0 to 1, so the three refused posts did not advance it.
  EXPECT_EQ(slot, 1);
}

}  // namespace
}  // namespace ro730::driver
