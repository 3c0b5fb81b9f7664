// The move routines through the dispatcher on the simulated card: the slots each move posts (regrouping
// first where needed), the refusals in the order the checks run, the queued branch, and the NOPs that give
// back the slots of a routine that refuses after reserving.
#include <gtest/gtest.h>

#include <vector>

#include "sources/driver/conti_staging.h"
#include "sources/driver/move_routines.h"
#include "tests/sources/driver/routines/routine_fixture.h"

namespace ro730::driver::testing {
namespace {

using Words = std::array<std::uint16_t, 31>;

// A move request: mask, profile 0x6565, start, maximum, end, acceleration, deceleration, then the values
// (params[12..] for the lowest axis and onward), directions for the line family, and the queue flag.
Words MoveWords(std::uint16_t mask, float start, float maximum, const std::vector<float>& values,
                std::uint16_t flag_index = 30, std::uint16_t flag = 0) {
  // SpeedWords repeats the start speed as the end speed and uses the last argument as both
  // acceleration and deceleration. A test that needs another end speed has to overwrite words 6
  // and 7 afterwards.
  Words w = SpeedWords(mask, start, maximum, 100000.0f);
  // Value i fills words 12 + 2i and 13 + 2i, so value 1 lands in words 14 and 15. The array ends
  // at word 30, which leaves room for nine values at most.
  for (std::size_t i = 0; i < values.size(); ++i) PutFloat(w, 12 + 2 * static_cast<int>(i), values[i]);
  // Directions are written just for the flag position of the line family. A helix has seven
  // values, the last in words 24 and 25, and direction words would overwrite it.
  if (flag_index == 30) {
    // Mask 0x0B gives 1 in words 24, 25 and 27 and 0xFF in words 26, 28 and 29.
    for (int a = 0; a < 6; ++a) w[24 + a] = (mask & (1u << a)) ? 1 : 0xFF;
  }
  w[flag_index] = flag;
  return w;
}

// Shared helpers for building expected slot contents and for telling two kinds of refusal apart:
// one made before a slot is reserved leaves flags and ring pointer alone, one made afterwards
// moves the pointer over the slots it gives back as NOPs.
class MoveTest : public RoutineTest {
 protected:
  // The words of the slot against the expected code and words (the rest 0).
  void ExpectSlot(int slot, std::uint16_t code, const std::vector<std::uint16_t>& words) {
    // All fourteen words are compared, so a word left behind by an earlier command in the same
    // slot fails the test as well.
    const SlotView v = Slot(slot);
    EXPECT_EQ(v.code, code) << "slot " << slot;
    for (int i = 0; i < 14; ++i) {
      EXPECT_EQ(v.words[i], i < static_cast<int>(words.size()) ? words[i] : 0) << "slot " << slot << " word " << i;
    }
  }
  std::vector<std::uint16_t> Span(const Words& w, int from, int count) {
    return std::vector<std::uint16_t>(w.begin() + from, w.begin() + from + count);
  }
  // The first half carries the lowest axis number where the request has its mask, then request
  // words 1 to 13 unchanged: profile, speeds, accelerations and the first value. The second half
  // therefore starts at request word 14.
  std::vector<std::uint16_t> Part1(int axis, const Words& w) {
    std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(axis)};
    for (int k = 1; k < 14; ++k) p.push_back(w[k]);
    return p;
  }
  // No slot is left marked reserved, and the ring pointer moved by `slots`.
  void ExpectRingMovedBy(int before, int slots) {
    // The ring has 24 slots, so the expected pointer wraps: from slot 23, three slots lead to slot
    // 2.
    EXPECT_EQ(CurrentSlot(), (before + slots) % 24);
    for (std::uint16_t f : Flags()) EXPECT_NE(f, 0x8002);
  }
  // Both comparisons matter: a slot that was reserved and given back as a NOP has moved the
  // pointer, which the flags alone need not show.
  void ExpectNothingPosted(const std::array<std::uint16_t, 24>& flags, int slot) {
    EXPECT_EQ(Flags(), flags);
    EXPECT_EQ(CurrentSlot(), slot);
  }
  // An enabled, active input `signal` on the axis, as the DSP would publish it.
  void ActiveInput(int axis, int signal) {
    // The signal's bit is ORed into three status words of the axis, so signals set earlier stay
    // set. The blocks lie 40 bytes apart: signal 0 of axis 1 sets bit 0 at 1852, 1854 and 1848.
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << signal);
    test.WriteWord(1812 + 40 * axis, static_cast<std::uint16_t>(test.ReadWord(1812 + 40 * axis) | bit));
    test.WriteWord(1814 + 40 * axis, static_cast<std::uint16_t>(test.ReadWord(1814 + 40 * axis) | bit));
    test.WriteWord(1808 + 40 * axis, static_cast<std::uint16_t>(test.ReadWord(1808 + 40 * axis) | bit));
  }
};

// --- the two-part moves on the card ---

struct TwoPart {
  std::uint16_t function;
  std::uint16_t mask;  // already one group
  // Mailbox code of the first half; the second half is expected under this code plus one.
  std::uint16_t part1;
  // Word that holds the queue flag: 30 for the line family, which also makes MoveWords fill in
  // directions, and 28 for arcs and helices.
  int flag_index;
  std::vector<float> values;  // params[12..]
  // Number of request words, from word 14 on, expected in the second slot; the words after them
  // must be 0. Three axes in a line move leave two values for the second half, hence 4, and a
  // single axis leaves none.
  int part2_words;
};

// clang-format off
const TwoPart kTwoPart[] = {
  {0x616, 0x01, 0x1095, 30, {1000.0f}, 0},
  {0x616, 0x0B, 0x1095, 30, {1000.0f, 500.0f, -300.0f}, 4},
  {0x618, 0x06, 0x1091, 30, {2000.0f, 1500.0f}, 2},
  {0x61A, 0x04, 0x1099, 30, {1.0f}, 0},
  // arc: centre of the lower axis, centre of the higher, 0, end of the lower, end of the higher
  {0x61B, 0x03, 0x109D, 28, {100.0f, 0.0f, 0.0f, 200.0f, 0.0f}, 14},
  {0x61C, 0x30, 0x109B, 28, {100.0f, 0.0f, 0.0f, 200.0f, 0.0f}, 14},
  // helix: centres, the third axis's distance, 0, 0, direction, angle
  {0x617, 0x07, 0x1097, 28, {100.0f, 0.0f, 50.0f, 0.0f, 0.0f, 1.0f, 180.0f}, 14},
  {0x619, 0x38, 0x1093, 28, {100.0f, 0.0f, 50.0f, 0.0f, 0.0f, 1.0f, 180.0f}, 14},
};
// clang-format on

TEST_F(MoveTest, EachMovePostsItsTwoHalvesAndTheCardRunsThem) {
  for (const TwoPart& m : kTwoPart) {
    SCOPED_TRACE(::testing::Message() << std::hex << "function 0x" << m.function << " mask 0x" << m.mask);
    // The axes must already form one group, or the move would post its own regrouping commands
    // first and its halves would not be in slots first and first + 1. The group is looked up at
    // its lowest axis.
    if (core.groups[std::countr_zero(m.mask)].members != m.mask) Group(m.mask);
    // A nonzero code is planted so that the 0 expected below proves the move cleared it.
    core.last_interrupt.code = 0x55;
    Words w = MoveWords(m.mask, 100.0f, 10000.0f, m.values, static_cast<std::uint16_t>(m.flag_index));
    if (m.flag_index == 28) w[27] = 0;  // the arc family's last part-2 word
    // Read before sending, because the card advances the pointer as it takes the commands.
    const int first = CurrentSlot();
    const Reply r = Send(m.function, w);
    ASSERT_EQ(r.result(), word::kSuccess);
    EXPECT_EQ(r.answer(0), wait::kSlotRange);
    EXPECT_EQ(r.answer(1), first);
    EXPECT_EQ(r.answer(2), (first + 1) % 24);
    // The result takes 2 bytes and the three 32-bit answers take 12, so a successful move may
    // change the first 14 bytes of the block and nothing after them.
    EXPECT_TRUE(r.untouched_from(14));
    ExpectSlot(first, m.part1, Part1(std::countr_zero(m.mask), w));
    ExpectSlot((first + 1) % 24, static_cast<std::uint16_t>(m.part1 + 1), Span(w, 14, m.part2_words));
    EXPECT_EQ(core.last_interrupt.code.load(), 0);
    EXPECT_EQ(DoneCheck(check::kSlotRange, first, (first + 1) % 24), word::kCommandDone);
    // Let it finish, then stop anything still running (the velocity move), so the next case starts idle.
    test.Step(3000);
    // The expression isolates the lowest set bit, for example 0x38 gives 0x08. Naming one axis is
    // enough, since the stop is posted for the axis's whole group.
    ASSERT_EQ(Send(0x643, {static_cast<std::uint16_t>(m.mask & (~m.mask + 1)), 1}).result(), word::kSuccess);
    test.Step(10);
  }
}

// The mask names axes 0, 1 and 3, which start in separate groups, so six slots are used: three
// releases, one setup and the two halves.
TEST_F(MoveTest, AxesOfNoCommonGroupAreRegroupedFirst) {
  const Words w = MoveWords(0x0B, 100.0f, 10000.0f, {1000.0f, 500.0f, -300.0f});
  const int first = CurrentSlot();
  const Reply r = Send(0x616, w);
  ASSERT_EQ(r.result(), word::kSuccess);
  // Releases of groups 0, 1 and 3, the setup of group 0 with its three members, then the move.
  ExpectSlot(first, DSP_CMD_GROUP_RELEASE, {0});
  ExpectSlot((first + 1) % 24, DSP_CMD_GROUP_RELEASE, {1});
  ExpectSlot((first + 2) % 24, DSP_CMD_GROUP_RELEASE, {3});
  // Setup words are the group number, the member count and then the members: group 0, three axes,
  // 0, 1 and 3.
  ExpectSlot((first + 3) % 24, DSP_CMD_GROUP_SETUP, {0, 3, 0, 1, 3});
  ExpectSlot((first + 4) % 24, DSP_CMD_MOVE, Part1(0, w));
  ExpectSlot((first + 5) % 24, DSP_CMD_MOVE_DATA, Span(w, 14, 4));
  // The answered range starts at the first release, not at the move, so the done check on it
  // covers the regrouping too.
  EXPECT_EQ(r.answer(1), first);
  EXPECT_EQ(r.answer(2), (first + 5) % 24);
  EXPECT_EQ(DoneCheck(check::kSlotRange, r.answer(1), r.answer(2)), word::kCommandDone);
  // The core's group table is refreshed after the card has run the setup and before the new
  // members are read.
  RefreshGroupTable(core);
  EXPECT_EQ(core.groups[0].members, 0x0B);
}

TEST_F(MoveTest, TheSecondHalfWrapsToSlotZero) {
  // One slot is left before the end of the ring, so the halves go to slots 23 and 0. The answered
  // last slot is then lower than the first, and whoever walks the range has to treat it as
  // circular.
  RingTo(23);
  const Reply r = Send(0x616, MoveWords(0x01, 100.0f, 10000.0f, {1000.0f}));
  ASSERT_EQ(r.result(), word::kSuccess);
  EXPECT_EQ(r.answer(1), 23);
  EXPECT_EQ(r.answer(2), 0);
  EXPECT_EQ(Slot(0).code, DSP_CMD_MOVE_DATA);
}

// --- refusals before the reservation ---

TEST_F(MoveTest, EmergencyStopRefusesTheRoutinesThatCheckIt) {
  test.SetEmergencyStop(true);
  test.Step(1);
  // Grouping still works under the emergency stop, since the homing configuration behind it does
  // not refuse. It lets the arc's mask 0x03 name an existing group.
  Group(0x03);
  struct Case {
    std::uint16_t function;
    Words words;
    std::uint16_t result;
  } cases[] = {
      {0x616, MoveWords(0x01, 100.0f, 1000.0f, {10.0f}), word::kEmgActive},
      {0x618, MoveWords(0x01, 100.0f, 1000.0f, {10.0f}), word::kEmgActive},
      {0x61A, MoveWords(0x01, 100.0f, 1000.0f, {1.0f}), word::kEmgActive},
      {0x61B, MoveWords(0x03, 100.0f, 1000.0f, {100.0f}, 28), word::kEmgActive},
      {0x65F, MoveWords(0x01, 100.0f, 1000.0f, {1.0f}, 29), word::kEmgActive},
      {0x642, Words{0x01, 1}, word::kEmgActive},
      {0x665, Words{0x01}, word::kEmgActive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.function);
    // Taken anew for each case, so every refusal is compared with the state just before it.
    const auto flags = Flags();
    const int slot = CurrentSlot();
    const Reply r = Send(c.function, c.words);
    EXPECT_EQ(r.result(), c.result);
    // A refusal writes just the 2-byte result; the rest of the block comes back as it was sent.
    EXPECT_TRUE(r.untouched_from(2));
    ExpectNothingPosted(flags, slot);
  }
  // The stop and the drive hold do not check it.
  EXPECT_EQ(Send(0x643, {0x01, 0}).result(), word::kSuccess);
  EXPECT_EQ(Send(0x666, {0x01}).result(), word::kSuccess);
}

TEST_F(MoveTest, LimitInputsRefuseByTheMovesDirection) {
  ActiveInput(1, 0);  // limit plus of axis 1
  struct Case {
    std::uint16_t direction;
    std::uint16_t result;
  } cases[] = {{1, word::AxisError(0x02)}, {0, word::kSuccess}, {0xFF, word::kSuccess}, {0xFC, word::kSuccess}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Words w = MoveWords(0x02, 100.0f, 1000.0f, {10.0f});
    // Direction words start at 24, so word 25 belongs to axis 1. With the plus limit active,
    // direction 1 is refused while 0, 0xFF and 0xFC let the move through.
    w[25] = c.direction;
    const auto flags = Flags();
    const Reply r = Send(0x616, w);
    EXPECT_EQ(r.result(), c.result);
    if (c.result != word::kSuccess) {
      // Pins the numeric encoding of the axis error. This value and 0xE75A for mask 0x0A in the
      // arc test both equal 0xE764 minus the mask.
      EXPECT_EQ(r.result(), 0xE762);
      EXPECT_EQ(Flags(), flags);
    }
    // Accepted moves get time to finish, otherwise the next case could be refused for motion
    // instead of being judged by its direction. The input is then set again in case the steps
    // changed the status words.
    test.Step(2000);
    ActiveInput(1, 0);
  }
}

// Arc requests have no direction words, so the inputs of both axes count as they are. The two
// alarms are reported in one result whose mask is 0x02 | 0x08 = 0x0A.
TEST_F(MoveTest, ArcsCheckEveryAxissInputsWithoutDirections) {
  Group(0x0A);
  ActiveInput(1, 4);  // alarms of axes 1 and 3
  ActiveInput(3, 4);
  const auto flags = Flags();
  const Reply r = Send(0x61B, MoveWords(0x0A, 100.0f, 1000.0f, {100.0f}, 28));
  EXPECT_EQ(r.result(), word::AxisError(0x0A));
  EXPECT_EQ(r.result(), 0xE75A);
  EXPECT_EQ(Flags(), flags);
  EXPECT_EQ(core.axes[3].error_flags, error_flag::kAlarm);
}

TEST_F(MoveTest, QueueFlagOutsideContinuousInterpolation) {
  const auto flags = Flags();
  const int slot = CurrentSlot();
  // A flag of 1 asks for queueing, which is refused while the group is not in continuous
  // interpolation. The refusal comes before any reservation.
  EXPECT_EQ(Send(0x616, MoveWords(0x01, 100.0f, 1000.0f, {10.0f}, 30, 1)).result(), word::kContiInterpNotConfig);
  EXPECT_EQ(Send(0x61B, MoveWords(0x03, 100.0f, 1000.0f, {10.0f}, 28, 1)).result(), word::kContiInterpNotConfig);
  ExpectNothingPosted(flags, slot);
  // A flag of 2 does not select the queued branch: the same move runs as an ordinary one.
  EXPECT_EQ(Send(0x616, MoveWords(0x01, 100.0f, 1000.0f, {10.0f}, 30, 2)).result(), word::kSuccess);
}

TEST_F(MoveTest, BusyGroupAnswersTheMovesWordWhenNotQueued) {
  Group(0x03);
  // Marks group 0 busy without running a real interpolation, which is enough for the routines to
  // refuse.
  ContiInterp(0);
  struct Case {
    std::uint16_t function;
    Words words;
    // The refusal word depends on the routine: 0x617 and 0x61B share 0x8052, and 0x619 and 0x61C
    // share 0x8054.
    std::uint16_t busy;
  } cases[] = {
      {0x616, MoveWords(0x03, 100.0f, 1000.0f, {10.0f, 10.0f}), 0x8051},
      {0x618, MoveWords(0x03, 100.0f, 1000.0f, {10.0f, 10.0f}), 0x8053},
      {0x61A, MoveWords(0x01, 100.0f, 1000.0f, {1.0f}, 30, 1), 0x8050},  // whatever its words say
      {0x617, MoveWords(0x03, 100.0f, 1000.0f, {10.0f}, 28), 0x8052},
      {0x61B, MoveWords(0x03, 100.0f, 1000.0f, {10.0f}, 28), 0x8052},
      {0x619, MoveWords(0x03, 100.0f, 1000.0f, {10.0f}, 28), 0x8054},
      {0x61C, MoveWords(0x03, 100.0f, 1000.0f, {10.0f}, 28), 0x8054},
      {0x65E, Words{0x01}, 0x8047},
      {0x65F, Words{0x01}, 0x8048},
      {0x642, Words{0x01, 1}, 0x804E},
      {0x667, Words{0x01}, 0x8058},
      {0x668, Words{0x01}, 0x8059},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.function);
    const auto flags = Flags();
    const int slot = CurrentSlot();
    const Reply r = Send(c.function, c.words);
    EXPECT_EQ(r.result(), c.busy);
    // These routines notice the busy group before reserving. The drive hold differs: it finds out
    // while regrouping and has slots to give back.
    ExpectNothingPosted(flags, slot);
  }
}

TEST_F(MoveTest, MotionNotDoneRefusesANewMove) {
  // The velocity move has no target to reach, so the axis is still moving when the next requests
  // arrive.
  ASSERT_EQ(Send(0x61A, MoveWords(0x01, 100.0f, 1000.0f, {1.0f})).result(), word::kSuccess);
  test.Step(5);
  const auto flags = Flags();
  const int slot = CurrentSlot();
  EXPECT_EQ(Send(0x616, MoveWords(0x01, 100.0f, 1000.0f, {10.0f})).result(), word::kMotionNotDone);
  EXPECT_EQ(Send(0x61A, MoveWords(0x01, 100.0f, 1000.0f, {1.0f})).result(), word::kMotionNotDone);
  ExpectNothingPosted(flags, slot);
  // The counters refuse too while it moves; the speed change goes through.
  EXPECT_EQ(Send(0x625, {0x01, 0, 0}).result(), RO730KE_EncCounterAxisBusy);
  const float speed = 500.0f;
  const Reply v = Send(0x667, {0x01, Low(speed), High(speed)});
  ASSERT_EQ(v.result(), word::kSuccess);
  EXPECT_EQ(v.answer(0), wait::kOneSlot);
  // The slot holds the axis number and the float, low half first: 500.0 is 0x43FA0000, so the
  // words are 0, 0 and 0x43FA.
  ExpectSlot(v.answer(1), DSP_CMD_T_CHANGE_V, {0, Low(speed), High(speed)});
  EXPECT_EQ(DoneCheck(check::kOneSlot, v.answer(1)), word::kCommandDone);
}

TEST_F(MoveTest, FullMailbox) {
  // The card is frozen while the ring fills, so it cannot free a slot before the routines try to
  // reserve one.
  FillRing();
  for (std::uint16_t function : {0x616, 0x643, 0x667, 0x668, 0x65E}) {
    SCOPED_TRACE(::testing::Message() << std::hex << function);
    const auto flags = Flags();
    Words w = MoveWords(0x01, 100.0f, 1000.0f, {10.0f});
    EXPECT_EQ(Send(function, w).result(), word::kMailboxFull);
    EXPECT_EQ(Flags(), flags);
  }
}

// --- the queued branch ---

TEST_F(MoveTest, QueuedMovesAreStagedOneStepLate) {
  Group(0x03);
  ContiInterp(0);
  const auto flags = Flags();
  const int slot = CurrentSlot();
  const float starts[] = {100.0f, 200.0f, 300.0f};
  for (float start : starts) {
    const Reply r = Send(0x616, MoveWords(0x03, start, 1000.0f, {10.0f, 20.0f}, 30, 1));
    ASSERT_EQ(r.result(), word::kSuccess);
    // A queued move posts nothing to the mailbox, so the caller gets no slot to wait for and both
    // slot answers are 0.
    EXPECT_EQ(r.answer(0), wait::kNoWait);
    EXPECT_EQ(r.answer(1), 0);
    EXPECT_EQ(r.answer(2), 0);
  }
  ExpectNothingPosted(flags, slot);
  // M1 and M2 are queued, each with the next move's start speed as its end speed; M3 is staged.
  ASSERT_EQ(core.queue.nodes.size(), 4u);
  // Each queued move takes two nodes, one per half. Two of the three moves have been passed on,
  // which makes four.
  EXPECT_EQ(core.queue.count, 4);
  const std::vector<ContiQueueNode> nodes(core.queue.nodes.begin(), core.queue.nodes.end());
  EXPECT_EQ(nodes[0].record.code, DSP_CMD_MOVE);
  // Words 6 and 7 hold the end speed. The request asked for 100, its own start speed, but the node
  // carries 200 from the following move. This is why a move stays staged until its successor is
  // known.
  EXPECT_EQ(nodes[0].record.params[6], Low(200.0f));
  EXPECT_EQ(nodes[0].record.params[7], High(200.0f));
  EXPECT_EQ(nodes[1].record.code, DSP_CMD_MOVE_DATA);
  EXPECT_EQ(nodes[1].record.params[0], Low(20.0f));
  EXPECT_EQ(nodes[2].record.params[6], Low(300.0f));
  // Sequence numbers run over the halves from 0, so the second half of M2 has 3.
  EXPECT_EQ(nodes[3].sequence, 3);
  EXPECT_EQ(core.staging.part1.code, DSP_CMD_MOVE);
  EXPECT_EQ(core.staging.part1.params[2], Low(300.0f));
  // Besides the prepared halves, the staging keeps the request's own words, from which the move
  // can be run again.
  EXPECT_EQ(core.staging.held_request[2], Low(300.0f));
}

// The start speed of a queued move may equal the maximum of the move before it but not exceed it:
// 1000 after 1000 is taken, 2500 after 2000 is refused.
TEST_F(MoveTest, AQueuedMoveFasterThanThePreviousMaximumEndsTheGroup) {
  Group(0x03);
  ContiInterp(0);
  ASSERT_EQ(Send(0x61B, MoveWords(0x03, 100.0f, 1000.0f, {10.0f}, 28, 1)).result(), word::kSuccess);
  ASSERT_EQ(Send(0x61B, MoveWords(0x03, 1000.0f, 2000.0f, {10.0f}, 28, 1)).result(), word::kSuccess);  // equal: taken
  const int slot = CurrentSlot();
  const Reply r = Send(0x61B, MoveWords(0x03, 2500.0f, 3000.0f, {10.0f}, 28, 1));
  EXPECT_EQ(r.result(), kContiInterpSpeedExceeded);
  // The refusal also drops what was queued before, here the two halves of the first move, and
  // posts the end command for group 0.
  EXPECT_EQ(core.queue.count, 0);
  EXPECT_TRUE(core.queue.Empty());
  ExpectSlot(slot, DSP_CMD_CONTI_INTERP_END, {0x01});
  EXPECT_EQ(core.staging.part1.params[2], Low(1000.0f)) << "the staging stays";
}

TEST_F(MoveTest, AQueuedMoveNamesExactlyItsGroup) {
  Group(0x07);
  ContiInterp(0);
  // Mask 0x05 is part of group 0x07. An ordinary move would regroup the axes; a queued one is
  // refused before it touches the queue or the staging.
  EXPECT_EQ(Send(0x616, MoveWords(0x05, 100.0f, 1000.0f, {10.0f, 20.0f}, 30, 1)).result(), word::kGroupMismatch);
  EXPECT_TRUE(core.queue.Empty());
  EXPECT_EQ(core.staging.part1.valid, 0);
}

TEST_F(MoveTest, RerunningTheHeldMoveStagesItAgain) {
  Group(0x03);
  ContiInterp(0);
  ASSERT_EQ(Send(0x618, MoveWords(0x03, 100.0f, 1000.0f, {10.0f, 20.0f}, 30, 1)).result(), word::kSuccess);
  Words held{};
  // The words are copied out first because staging the move again writes to held_request, which
  // would otherwise be source and destination at once.
  std::copy(core.staging.held_request.begin(), core.staging.held_request.end(), held.begin());
  Answer answer;
  EXPECT_EQ(RunTwoPartMove(core, DSP_CMD_ABS_MOVE, held.data(), &answer), word::kSuccess);
  // The rerun counts as the next move: it pushes the two halves of the staged one into the queue
  // and takes its place. The velocity command has no queued form and is refused.
  EXPECT_EQ(core.queue.nodes.size(), 2u);
  EXPECT_EQ(RunTwoPartMove(core, DSP_CMD_VELOCITY, held.data(), &answer), word::kNotSupported);
}

// --- the other routines ---

TEST_F(MoveTest, StopPostsTheGroupBitInItsMode) {
  Group(0x0C);
  // Mode 0 selects code 0x10E4; 1 and 7 both give 0x10E5, so the mode is not limited to 0 and 1.
  for (const auto& [mode, code] : {std::pair<std::uint16_t, std::uint16_t>{0, 0x10E4}, {1, 0x10E5}, {7, 0x10E5}}) {
    core.last_interrupt.code = 0x55;
    const Reply r = Send(0x643, {0x08, mode});
    ASSERT_EQ(r.result(), word::kSuccess);
    EXPECT_EQ(r.answer(0), wait::kOneSlot);
    // Axis 3 belongs to the group whose lowest axis is 2, so the posted word is 1 << 2 = 4, not
    // the bit of the requested axis.
    ExpectSlot(r.answer(1), code, {0x0004});
    EXPECT_EQ(core.last_interrupt.code.load(), 0);
    EXPECT_EQ(DoneCheck(check::kOneSlot, r.answer(1)), word::kCommandDone);
  }
}

TEST_F(MoveTest, StopOfAnAxisInNoGroupGivesItsSlotBack) {
  // Releasing group 4 leaves axis 4 without a group. The stop learns this after reserving its
  // slot, which must then go back as a NOP or the ring would stall on it.
  ASSERT_EQ(Send(0x604, {4}).result(), word::kSuccess);
  RefreshGroupTable(core);
  const int slot = CurrentSlot();
  const Reply r = Send(0x643, {0x10, 0});
  EXPECT_EQ(r.result(), word::kAxisNotAssigned);
  EXPECT_EQ(Slot(slot).code, DSP_CMD_NOP);
  ExpectRingMovedBy(slot, 1);
  // An axis word of 0 the same way.
  EXPECT_EQ(Send(0x643, {0, 0}).result(), word::kAxisNotAssigned);
  ExpectRingMovedBy(slot, 2);
}

TEST_F(MoveTest, HoldAndStartTwoGroups) {
  Group(0x03);
  Group(0x0C);
  const Reply h1 = Send(0x666, {0x03});
  ASSERT_EQ(h1.result(), word::kSuccess);
  EXPECT_EQ(h1.answer(0), wait::kSlotRange);
  EXPECT_EQ(h1.answer(1), h1.answer(2));
  ExpectSlot(h1.answer(2), DSP_CMD_DRV_HOLD, {0x01});
  const Reply h2 = Send(0x666, {0x0C});
  ASSERT_EQ(h2.result(), word::kSuccess);
  ExpectSlot(h2.answer(2), DSP_CMD_DRV_HOLD, {0x04});
  // The card's hold word collects one bit per held group: 0x01 for axes 0 and 1, 0x04 for axes 2
  // and 3, together 0x05.
  EXPECT_EQ(test.ReadWord(780), 0x05);

  // One start request may span several held groups; they are released by a single command with
  // both group bits.
  const Reply s = Send(0x665, {0x0F});
  ASSERT_EQ(s.result(), word::kSuccess);
  EXPECT_EQ(s.answer(0), wait::kSlotRange);
  EXPECT_EQ(s.answer(1), s.answer(2));
  ExpectSlot(s.answer(1), DSP_CMD_DRV_START, {0x05});
  EXPECT_EQ(test.ReadWord(780), 0);
  // A group that is not held is refused before anything is reserved.
  const auto flags = Flags();
  EXPECT_EQ(Send(0x665, {0x03}).result(), word::kGroupMismatch);
  EXPECT_EQ(Flags(), flags);
  EXPECT_EQ(Send(0x665, {0}).result(), word::kAxisNotAssigned);
  EXPECT_EQ(Send(0x665, {0x40}).result(), word::kInvalidAxis);
}

TEST_F(MoveTest, HoldOfAnAxisSubsetRegroupsUnlessTheGroupIsBusy) {
  Group(0x03);
  ContiInterp(0);
  const int slot = CurrentSlot();
  EXPECT_EQ(Send(0x666, {0x01}).result(), RO730KE_DrvHoldBusy);
  ExpectRingMovedBy(slot, 3);  // the slot and the two regrouping slots come back as NOPs
  // Clears the busy word, after which the same request regroups and succeeds. Axis 0 alone still
  // forms group 0, so the hold bit stays 0x01.
  test.WriteWord(782, 0);
  const Reply r = Send(0x666, {0x01});
  ASSERT_EQ(r.result(), word::kSuccess);
  ExpectSlot(r.answer(1), DSP_CMD_GROUP_RELEASE, {0});
  ExpectSlot(r.answer(2), DSP_CMD_DRV_HOLD, {0x01});
}

TEST_F(MoveTest, PositionChangeWords) {
  const float target = 750.0f;
  // Mask 0x02 becomes axis number 1 in the slot. The trailing 0x7777 is not forwarded, which the
  // comparison of the remaining words with 0 confirms.
  const Reply r = Send(0x668, {0x02, 1, Low(target), High(target), 0x7777});
  ASSERT_EQ(r.result(), word::kSuccess);
  ExpectSlot(r.answer(1), DSP_CMD_CHANGE_P, {1, 1, Low(target), High(target)});
  DoneCheck(check::kOneSlot, r.answer(1));  // the card refuses it for an axis at rest; the check frees the slot
  // An axis word of 0 after the reservation: the slot comes back.
  const int slot = CurrentSlot();
  EXPECT_EQ(Send(0x668, {0, 1, 0, 0}).result(), word::kAxisNotAssigned);
  ExpectRingMovedBy(slot, 1);
}

TEST_F(MoveTest, HomeConfigurationForwardsSevenWordsAndRegroups) {
  Group(0x03);
  core.last_interrupt.code = 0x55;
  const float offset = -20.0f;
  const int first = CurrentSlot();
  // Words 1 to 7 follow the axis number into the slot; 0x1111 and 0x2222 lie beyond them and must
  // not appear there.
  const Reply r = Send(0x65E, {0x02, 1, 0, 0xFF, 1, 0, Low(offset), High(offset), 0x1111, 0x2222});
  ASSERT_EQ(r.result(), word::kSuccess);
  EXPECT_EQ(r.answer(0), wait::kSlotRange);
  EXPECT_EQ(r.answer(1), first);
  ExpectSlot(first, DSP_CMD_GROUP_RELEASE, {0});
  // Group 1 is set up with one member, axis 1, after the release of the old group 0 that contained
  // it.
  ExpectSlot((first + 1) % 24, DSP_CMD_GROUP_SETUP, {1, 1, 1});
  ExpectSlot(r.answer(2), DSP_CMD_SET_HOME_CFG, {1, 1, 0, 0xFF, 1, 0, Low(offset), High(offset)});
  EXPECT_EQ(core.last_interrupt.code.load(), 0);
  EXPECT_EQ(DoneCheck(check::kSlotRange, r.answer(1), r.answer(2)), word::kCommandDone);
}

TEST_F(MoveTest, HomeStartNeedsTheAxisAloneInItsGroup) {
  Words w = MoveWords(0x01, 100.0f, 1000.0f, {1.0f}, 29);
  core.last_interrupt.code = 0x55;
  const Reply r = Send(0x65F, w);
  ASSERT_EQ(r.result(), word::kSuccess);
  ExpectSlot(r.answer(2), DSP_CMD_HOME_START, Part1(0, w));
  EXPECT_EQ(core.last_interrupt.code.load(), 0x55) << "homing start leaves it";
  test.Step(5);
  // The homing run is stopped first, so the refusal below comes from the grouping and not from an
  // axis in motion.
  ASSERT_EQ(Send(0x643, {0x01, 1}).result(), word::kSuccess);
  test.Step(5);

  Group(0x03);
  const int slot = CurrentSlot();
  // Unlike a move, homing does not split the group to free the axis. Its own slot and the two set
  // aside for regrouping all come back.
  EXPECT_EQ(Send(0x65F, w).result(), word::kGroupMismatch);
  ExpectRingMovedBy(slot, 3);
  EXPECT_EQ(Slot(slot).code, DSP_CMD_NOP);
}

TEST_F(MoveTest, PulseGeneratorNeedsItsConfiguration) {
  const float ratio = 2.0f;
  const float speed = 5.0f;
  // The named list keeps its backing array alive for the whole test, so it can be sent repeatedly.
  const std::initializer_list<std::uint16_t> enable = {0x04, 1, Low(ratio), High(ratio), Low(speed), High(speed)};
  const int slot = CurrentSlot();
  EXPECT_EQ(Send(0x642, enable).result(), word::kMpgNotConfigured);
  ExpectRingMovedBy(slot, 1);

  ASSERT_EQ(Send(0x63F, {1, 1, 1, 0, 1}).result(), word::kSuccess);  // configuration step B on the card
  // The axis counts as configured only after both steps: the command on the card and this notice,
  // which names the axis mask and the configuring function.
  ASSERT_EQ(Send(0x66C, {0x04, 0x63F}).result(), word::kSuccess);   // and its finish notice
  const Reply r = Send(0x642, enable);
  ASSERT_EQ(r.result(), word::kSuccess);
  ExpectSlot(r.answer(2), DSP_CMD_SET_MPG, {2, 1, Low(ratio), High(ratio), Low(speed), High(speed)});
  EXPECT_EQ(DoneCheck(check::kSlotRange, r.answer(1), r.answer(2)), word::kCommandDone);

  // Disabling clears the flag; enabling again is refused until the next configuration.
  ASSERT_EQ(Send(0x642, {0x04, 0}).result(), word::kSuccess);
  EXPECT_EQ(core.axes[2].mpg_configured.load(), 0);
  EXPECT_EQ(Send(0x642, enable).result(), word::kMpgNotConfigured);
}

TEST_F(MoveTest, DisablingThePulseGeneratorOfAnAxisSubsetIsRefused) {
  Group(0x06);
  const int slot = CurrentSlot();
  // Axis 1 is half of group 0x06. Disabling is refused instead of regrouping, and three reserved
  // slots are returned.
  EXPECT_EQ(Send(0x642, {0x02, 0}).result(), word::kGroupMismatch);
  ExpectRingMovedBy(slot, 3);
}

}  // namespace
}  // namespace ro730::driver::testing

namespace ro730::driver::testing {
namespace {

TEST_F(MoveTest, WhichRoutinesClearTheLastInterruptCodeEvenWhenRefused) {
  // With the emergency stop active, several of these routines refuse, which shows that their
  // clearing of the code happens before that check.
  test.SetEmergencyStop(true);
  test.Step(1);
  struct Case {
    std::uint16_t function;
    bool clears;
  } cases[] = {{0x616, true},  {0x618, true},  {0x61A, true},  {0x61B, true},  {0x642, true},
               {0x643, true},  {0x65E, true},  {0x65F, false}, {0x665, false}, {0x666, false},
               {0x667, false}, {0x668, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.function);
    core.last_interrupt.code = 0x55;
    // The result is not looked at, since just the effect on the planted code matters. One set of
    // move words serves every function.
    Send(c.function, MoveWords(0x01, 100.0f, 1000.0f, {10.0f}));
    EXPECT_EQ(core.last_interrupt.code.load(), c.clears ? 0 : 0x55);
  }
}

TEST_F(MoveTest, MoveAxisWords) {
  // No axis: both reserved slots come back as NOPs. A mask of 64 and above: refused by the reservation.
  int slot = CurrentSlot();
  EXPECT_EQ(Send(0x616, MoveWords(0, 100.0f, 1000.0f, {10.0f})).result(), word::kAxisNotAssigned);
  // A two-part move reserves both slots before it resolves the axes, so an empty mask costs two
  // NOPs.
  ExpectRingMovedBy(slot, 2);
  EXPECT_EQ(Slot(slot).code, DSP_CMD_NOP);
  EXPECT_EQ(Slot((slot + 1) % 24).code, DSP_CMD_NOP);
  slot = CurrentSlot();
  const auto flags = Flags();
  // Bit 6 is outside the six axes, and the valid bit 0 beside it does not save the request.
  // Nothing has been reserved, so there is nothing to give back.
  EXPECT_EQ(Send(0x616, MoveWords(0x41, 100.0f, 1000.0f, {10.0f})).result(), word::kInvalidAxis);
  EXPECT_EQ(Send(0x61B, MoveWords(0x40, 100.0f, 1000.0f, {10.0f}, 28)).result(), word::kInvalidAxis);
  ExpectNothingPosted(flags, slot);
}

}  // namespace
}  // namespace ro730::driver::testing

namespace ro730::driver::testing {
namespace {

TEST_F(MoveTest, GroupEndOfAMaskThatIsNoGroupGivesEverySlotBack) {
  Group(0x03);
  const int slot = CurrentSlot();
  Answer answer;
  // Called directly on the core, not through the dispatcher. Mask 0x01 is just part of group 0x03,
  // so the end is refused and its three reserved slots return as NOPs.
  EXPECT_EQ(ContiInterpEnd(core, 0x01, &answer), word::kGroupMismatch);
  ExpectRingMovedBy(slot, 3);
  // A slot left reserved would block the ring, so a later command succeeding shows that all of
  // them were returned.
  const Reply ok = Send(0x604, {5});  // any command still goes through after it
  EXPECT_EQ(ok.result(), word::kSuccess);
  EXPECT_EQ(ContiInterpEnd(core, 0x03, &answer), word::kSuccess);
  EXPECT_EQ(answer.values[0], wait::kOneSlot);
  ExpectSlot(answer.values[1], DSP_CMD_CONTI_INTERP_END, {0x01});
}

}  // namespace
}  // namespace ro730::driver::testing
