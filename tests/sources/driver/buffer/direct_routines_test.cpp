// The period check of the direct values and the words of the real-position commands.
#include <gtest/gtest.h>

#include "sources/driver/direct_routines.h"
#include "tests/sources/driver/buffer/request_fixture.h"

namespace ro730::driver::testing {
namespace {

// Sets the card's period counter by hand, so a test decides how many periods seem to have passed
// between two requests.
class DirectTest : public RequestTest {
 protected:
  void Counter(std::uint16_t value) { fake.SetWord(kPeriodCounterAddress, value); }
  std::uint16_t Dda(Block* b) {
    b->Param(0, 0x02).Param(1, 0xFF38);  // axis 1, -200
    return Run(0x675, b);
  }
};

TEST_F(DirectTest, PeriodVerdictsWithinAndAcrossPeriods) {
  // The verdict comes from the counter minus the driver's copy, taken in sixteen bits: 0 is
  // refused with 0x8062, 1 succeeds, and more is posted but reported as 0x8063. From 65535 to 0
  // the difference wraps to 1. The order of the steps matters, as each starts from the copy left
  // by the one before.
  struct Step {
    std::uint16_t counter;
    std::uint16_t word;
  } steps[] = {
      {0, 0x8062},      // the driver's copy starts at 0: nothing has passed yet
      {1, 0x8000},      // exactly one period
      {1, 0x8062},      // the same period again
      {4, 0x8063},      // three periods: posted and reported late
      {65535, 0x8063},  // a long gap
      {0, 0x8000},      // 65535 -> 0 is one period
  };
  int posted = 0;
  for (const Step& s : steps) {
    Counter(s.counter);
    Block b;
    EXPECT_EQ(Dda(&b), s.word) << s.counter;
    EXPECT_EQ(card.last_direct_period, s.counter);
    if (s.word == 0x8062) {
      // Nothing was posted, so mode 6 comes without a slot to wait for.
      EXPECT_EQ(b.Answer(0), 6);
      EXPECT_EQ(b.Answer(1), 0);
    } else {
      ++posted;
      EXPECT_EQ(b.Answer(0), 1);
      const int slot = b.Answer(1);
      EXPECT_EQ(fake.Code(slot), 0x10E9);
      EXPECT_EQ(fake.Param(slot, 0), 1);
      EXPECT_EQ(fake.Param(slot, 1), 0xFF38);
    }
    EXPECT_EQ(PostedSlots(), posted);
  }
}

TEST_F(DirectTest, TargetPositionsShareThePeriodWithTheDdaValue) {
  Counter(10);
  Block dda;
  EXPECT_EQ(Dda(&dda), 0x8063);
  Block target;
  target.Param(0, 0x01).Param(1, 5);
  EXPECT_EQ(Run(0x677, &target), 0x8062);  // same period, whichever request sent the first value
  Counter(11);
  Block next;
  next.Param(0, 0x01).Param(1, 5);
  EXPECT_EQ(Run(0x677, &next), word::kSuccess);
  EXPECT_EQ(fake.Code(next.Answer(1)), 0x10EB);
}

TEST_F(DirectTest, ARefusedReservationStillTakesThePeriod) {
  Counter(3);
  for (int s = 0; s < addr::kSlots; ++s) fake.SetFlag(s, 1);
  Block b;
  EXPECT_EQ(Dda(&b), word::kMailboxFull);
  // The copy is updated before the slot is reserved, so a retry in the same period would be
  // refused with 0x8062.
  EXPECT_EQ(card.last_direct_period, 3);
}

TEST_F(DirectTest, DdaRefusesABadAxisWordBeforeReadingTheCounter) {
  Counter(9);
  Block b;
  b.Param(0, 0);
  EXPECT_EQ(Run(0x675, &b), word::kAxisNotAssigned);
  EXPECT_EQ(card.last_direct_period, 0);
}

TEST_F(DirectTest, RealPositionWordsTakeOnlyTheAxesOfTheMask) {
  for (std::uint32_t function : {0x676u, 0x677u}) {
    // One step past the driver's copy lets 0x677 pass its period check.
    Counter(static_cast<std::uint16_t>(card.last_direct_period + 1));
    Block b;
    b.Param(0, 0x05);
    for (int k = 1; k <= 12; ++k) b.Param(k, static_cast<std::uint16_t>(0x1000 + k));
    ASSERT_EQ(Run(function, &b), word::kSuccess) << std::hex << function;
    const int slot = b.Answer(1);
    EXPECT_EQ(fake.Code(slot), function == 0x676 ? 0x10EA : 0x10EB);
    EXPECT_EQ(card.mailbox.Log(slot).count, 13);
    // Axis a owns words 1 + 2a and 2 + 2a. Mask 0x05 keeps those of axes 0 and 2 and zeroes the
    // rest, although the request filled all twelve.
    const std::uint16_t expected[13] = {0x05, 0x1001, 0x1002, 0, 0, 0x1005, 0x1006, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(fake.Param(slot, i), expected[i]) << i;
  }
}

TEST_F(DirectTest, CurrentPositionHasNoPeriodCheck) {
  // The counter equals the driver's copy, which 0x677 would refuse.
  Counter(0);
  for (int i = 0; i < 3; ++i) {
    Block b;
    b.Param(0, 0x01);
    EXPECT_EQ(Run(0x676, &b), word::kSuccess);
  }
  EXPECT_EQ(PostedSlots(), 3);
}

}  // namespace
}  // namespace ro730::driver::testing
