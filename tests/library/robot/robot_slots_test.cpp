/*
 * Exercises the two robot slots of a card through ro730_robot_init and
 * ro730_robot_change_frame_angle, with FakeCard in place of real hardware. Tests make a call,
 * check its result code and the slot number it writes, then read the block straight from SlotsOf
 * to see what was really stored. FakeCard's switches decide which cards are open, which version is
 * reported and how much caller memory can be read. A refused init is expected to report slot -1
 * and to leave the slots as they were.
 */
#include "library/robot/robot_slots.h"

#include <gtest/gtest.h>

#include "ro730.h"
#include "tests/library/robot/fake_card.h"

namespace ro730::robot::test {
namespace {

// The five values a RotaryDelta setting takes. The last one, 30.0, sits at the index that the
// frame angle call rewrites.
const float kDelta[5] = {518020.0f, 173190.0f, 250000.0f, 734000.0f, 30.0f};

class RobotSlotsTest : public RobotFixture {};

TEST_F(RobotSlotsTest, FillsSlotZeroThenOneThenRefuses) {
  // Starts at 99 so that the expected 0 can only come from the call.
  int32_t slot = 99;
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  EXPECT_EQ(slot, 1);
  // Both slots are taken, so the third call is refused and overwrites the 1 left in slot with -1.
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), ERROR_ROBOT_NO_FREE_SLOT);
  EXPECT_EQ(slot, -1);
  const RobotSlots& s = *SlotsOf(0);
  EXPECT_EQ(TypeOf(s.type[0]), RobotType::RotaryDelta);
  EXPECT_EQ(TypeOf(s.type[1]), RobotType::RotaryDelta);
  EXPECT_EQ(s.values[1][3], 734000.0f);
  // Other cards are untouched.
  EXPECT_EQ(TypeOf(SlotsOf(3)->type[0]), RobotType::None);
}

TEST_F(RobotSlotsTest, RefusedTypesChangeNothing) {
  int32_t slot = 5;
  for (uint8_t type : {uint8_t{4}, uint8_t{6}, uint8_t{255}}) {
    EXPECT_EQ(ro730_robot_init(0, type, kDelta, &slot), ERROR_INVALID_ROBOT_SETTING);
    EXPECT_EQ(slot, -1);
  }
  // The first free slot is still 0, so the refused calls above used none.
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  EXPECT_EQ(slot, 0);
}

// Type 0 is given no values, so a null pointer is accepted with it. The call succeeds and still
// reports slot -1, so -1 alone doesn't mean that a call failed.
TEST_F(RobotSlotsTest, TypeZeroFreesBothSlotsAndZeroesBlocks) {
  int32_t slot;
  ASSERT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  slot = 7;
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::None), nullptr, &slot), SUCCESS_NO_ERROR);
  EXPECT_EQ(slot, -1);
  const RobotSlots& s = *SlotsOf(0);
  for (int k = 0; k < kSlotCount; ++k) {
    EXPECT_EQ(s.type[k], 0);
    for (float v : s.values[k]) EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  EXPECT_EQ(slot, 0);
}

// The source holds 32 sevens, more than the listed types take, so a value copied too many would
// show as a 7 where a zero is expected. For TwoLinkPlanar, indexes 0 to 7 must be 7 and 8 to 31
// must be 0.
TEST_F(RobotSlotsTest, CopiesExactlyTheValuesOfTheType) {
  float many[32];
  for (float& v : many) v = 7.0f;
  struct Case {
    RobotType type;
    size_t count;
  } cases[] = {{RobotType::TwoLinkPlanar, 8},
               {RobotType::RotaryDelta, 5},
               {RobotType::LinearDelta, 5},
               {RobotType::FourAxisArm, 10}};
  for (const Case& c : cases) {
    int32_t slot;
    // Frees the slot filled by the previous case, so that each type lands in slot 0 on a zeroed
    // block.
    ASSERT_EQ(ro730_robot_init(0, Code(RobotType::None), nullptr, &slot), SUCCESS_NO_ERROR);
    ASSERT_EQ(ro730_robot_init(0, Code(c.type), many, &slot), SUCCESS_NO_ERROR);
    EXPECT_EQ(FakeCard::last_read_bytes, c.count * sizeof(float));
    const RobotSlots& s = *SlotsOf(0);
    for (size_t i = 0; i < 32; ++i)
      EXPECT_EQ(s.values[0][i], i < c.count ? 7.0f : 0.0f) << int(Code(c.type)) << " " << i;
  }
}

// Support isn't a plain minimum version: 0x02 and 0x0C are accepted, the larger 0x0E and 0x0F are
// refused, and 0x13 is accepted again.
TEST_F(RobotSlotsTest, RobotSupportFieldOfThePldVersion) {
  struct Case {
    uint32_t pld_major;
    bool supported;
  } cases[] = {{0x00, false}, {0x01, false}, {0x0E, false}, {0x0F, false}, {0x02, true}, {0x0C, true}, {0x13, true}};
  for (const Case& c : cases) {
    FakeCard::pld_major = c.pld_major;
    int32_t slot;
    EXPECT_EQ(ro730_robot_init(0, Code(RobotType::None), nullptr, &slot),
              c.supported ? SUCCESS_NO_ERROR : ERROR_ROBOT_NOT_SUPPORTED)
        << c.pld_major;
    EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot),
              c.supported ? SUCCESS_NO_ERROR : ERROR_ROBOT_NOT_SUPPORTED)
        << c.pld_major;
    EXPECT_EQ(slot, c.supported ? 0 : -1);
    // An unsupported version refuses type 0 as well, so the slots are emptied directly instead of
    // through the library.
    ClearSlots(*SlotsOf(0));
  }
}

TEST_F(RobotSlotsTest, CardChecksAndRequestFailure) {
  int32_t slot = 3;
  EXPECT_EQ(ro730_robot_init(1, Code(RobotType::RotaryDelta), kDelta, &slot), ERROR_INVALID_CARD_ID);  // not open
  EXPECT_EQ(slot, -1);
  // Card 8 is marked open so that the refusal comes from its number and not from the open flag.
  FakeCard::open[8] = true;
  EXPECT_EQ(ro730_robot_init(8, Code(RobotType::RotaryDelta), kDelta, &slot), ERROR_INVALID_CARD_ID);
  FakeCard::info_fails = true;
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), ERROR_CARD_INFO_GET);
  EXPECT_EQ(TypeOf(SlotsOf(0)->type[0]), RobotType::None);
}

TEST_F(RobotSlotsTest, CallerMemoryFaultsLeaveTheSlotAsItWas) {
  int32_t slot = 4;
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), nullptr, &slot), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(slot, -1);
  FakeCard::read_budget = 12;  // three of the five values can be read
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(slot, -1);
  const RobotSlots& s = *SlotsOf(0);
  // The three values that could be read must not remain in the block: the slot stays free and its
  // values stay zero.
  EXPECT_EQ(TypeOf(s.type[0]), RobotType::None);
  for (float v : s.values[0]) EXPECT_EQ(v, 0.0f);
  // The slot number pointer is written first, so a null one fails before the card check.
  EXPECT_EQ(ro730_robot_init(9, Code(RobotType::RotaryDelta), kDelta, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(RobotSlotsTest, ChangeFrameAngle) {
  int32_t slot;
  EXPECT_EQ(ro730_robot_change_frame_angle(0, 0, 10.0f), ERROR_ROBOT_SLOT_EMPTY);
  EXPECT_EQ(ro730_robot_change_frame_angle(2, 0, 10.0f), ERROR_INVALID_CARD_ID);
  const float arm[8] = {100, 100, 10000, 10000, 10000, 1000, 0, 0};
  ASSERT_EQ(ro730_robot_init(0, Code(RobotType::TwoLinkPlanar), arm, &slot), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  ASSERT_EQ(slot, 1);
  // Slot 1 does hold a RotaryDelta, yet the call refuses it just as it refuses -1.
  EXPECT_EQ(ro730_robot_change_frame_angle(0, 1, 10.0f), ERROR_INVALID_ROBOT_SLOT);
  EXPECT_EQ(ro730_robot_change_frame_angle(0, -1, 10.0f), ERROR_INVALID_ROBOT_SLOT);
  // Slot 0 is accepted as a number, but it holds a TwoLinkPlanar, for which the angle can't be
  // changed.
  EXPECT_EQ(ro730_robot_change_frame_angle(0, 0, 10.0f), ERROR_INVALID_ROBOT_SETTING);
  ASSERT_EQ(ro730_robot_init(0, Code(RobotType::None), nullptr, &slot), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_robot_change_frame_angle(0, 0, -12.5f), SUCCESS_NO_ERROR);
  // Index 4 held the 30.0 copied from kDelta; index 3 shows that its neighbour was kept.
  EXPECT_EQ(SlotsOf(0)->values[0][4], -12.5f);
  EXPECT_EQ(SlotsOf(0)->values[0][3], 734000.0f);
}

TEST(RobotSlotsDefaults, WithoutTheLibraryNoCardIsOpen) {
  // This test has no fixture, so it puts the default access in place itself, whatever an earlier
  // test installed.
  InstallCardAccess(DefaultCardAccess());
  int32_t slot = 0;
  EXPECT_EQ(ro730_robot_init(0, Code(RobotType::RotaryDelta), kDelta, &slot), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(SlotsOf(15), SlotsOf(15));
  EXPECT_NE(SlotsOf(15), nullptr);
  // Slot blocks exist up to card 15, and the first number past that gives null.
  EXPECT_EQ(SlotsOf(16), nullptr);
}

}  // namespace
}  // namespace ro730::robot::test
