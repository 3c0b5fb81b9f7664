// Host-side direct control: one value per control period, spread over the period; the period counter.
#include <gtest/gtest.h>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

class Direct : public ::testing::Test {
 protected:
  Direct() : card_(MakeCard(CardConfig{})), test_(*card_), host_(*card_) {}
  float Command(int a) { return host_.Float(addr::AxisDword(a, 20)); }
  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Direct, DdaValueMovesEvenlyOverTheControlPeriod) {
  EXPECT_EQ(host_.Flag(host_.PostNext(0x10E9, {0, 40})), 0xF767);  // control mode 1 refuses
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.PostNext(0x10ED, {4});  // four servo ticks per control period
  host_.PostNext(0x1041, {0, 11});
  ASSERT_EQ(host_.Flag(host_.PostNext(0x10E9, {0, 40})), 0);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 1);  // in place before the flag clears
  test_.Step();
  EXPECT_EQ(Command(0), 10.0f);
  EXPECT_EQ(host_.Word(addr::Group(0, 20)), 8);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 1);
  test_.Step(3);
  EXPECT_EQ(Command(0), 40.0f);
  test_.Step();
  EXPECT_EQ(host_.Word(addr::Group(0, 20)), 0xFFFF);
  ASSERT_EQ(host_.Flag(host_.PostNext(0x10E9, {0, static_cast<std::uint16_t>(-8)})), 0);
  test_.Step(4);
  EXPECT_EQ(Command(0), 32.0f);
}

TEST_F(Direct, RealPositionsSetAndTargetTheCommand) {
  // Set: axes 1 and 2 take the values without moving.
  ASSERT_EQ(host_.Flag(host_.PostNext(0x10EA, {0x6, 0, 0, 100, 0, 0xFF38, 0xFFFF})), 0);
  EXPECT_EQ(Command(1), 100.0f);
  EXPECT_EQ(Command(2), -200.0f);
  EXPECT_EQ(host_.Float(addr::AxisDword(1, 21)), 0.0f);
  // Target: refused outside control mode 21.
  EXPECT_EQ(host_.Flag(host_.PostNext(0x10EB, {0x2, 0, 0, 150, 0})), 0xF767);
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.PostNext(0x1041, {1, 21});
  ASSERT_EQ(host_.Flag(host_.PostNext(0x10EB, {0x2, 0, 0, 150, 0})), 0);
  test_.Step();
  EXPECT_EQ(Command(1), 150.0f);
  // Stop: a pending target is dropped.
  host_.PostNext(0x10ED, {10});
  host_.PostNext(0x10EB, {0x2, 0, 0, 250, 0});
  test_.Step(2);
  host_.PostNext(0x10EC, {0x2});
  test_.Step(10);
  EXPECT_EQ(Command(1), 170.0f);
}

TEST_F(Direct, PeriodCounterCountsControlPeriods) {
  host_.PostNext(0x10ED, {3});
  const std::uint16_t start = host_.Word(addr::kPeriodCounter);
  test_.Step(9);
  EXPECT_EQ(host_.Word(addr::kPeriodCounter), start + 3);
  host_.PostNext(0x10ED, {0});  // 0 counts as 1
  test_.Step(2);
  EXPECT_EQ(host_.Word(addr::kPeriodCounter), start + 5);
}

}  // namespace
}  // namespace ro730::card
