/*
 * Runs homing and hand-wheel motion on a test card and checks where the axis ends. A homing case
 * configures the search, starts it, then steps the card until the group's word 20 reads 0xFFFF,
 * which means idle. The axis's word 0 gives the phase: 1 and 2 on the way, 5 when done, 0xFFFF
 * after a failure. Homing zeroes the command counter but not the mechanical position, so comparing
 * the two shows where the new zero lies.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

class Homing : public ::testing::Test {
 protected:
  Homing() : card_(MakeCard(CardConfig{})), test_(*card_), host_(*card_) {}

  std::uint16_t Configure(int axis, bool near, bool home, std::uint16_t index, bool offset_move, float offset) {
    const auto w = HostPort::FloatWords(offset);
    const int s = host_.PostNext(0x1072, {static_cast<std::uint16_t>(axis), near, home, index, offset_move, 0,
                                          w[0], w[1]});
    return host_.Flag(s);
  }
  // Axis, profile and six floats of two words each make 14 words, the most a slot holds. The
  // direction comes last, and its sign sets the way the search goes: -1 runs toward lower
  // positions.
  std::uint16_t Start(int axis, float direction, float drive = 20000, float home_speed = 1000) {
    std::vector<std::uint16_t> words = {static_cast<std::uint16_t>(axis), 0x6565};
    for (float f : {0.0f, drive, home_speed, 200000.0f, 200000.0f, direction}) {
      for (std::uint16_t x : HostPort::FloatWords(f)) words.push_back(x);
    }
    const int s = host_.PostNext(0x1073, words);
    return host_.Flag(s);
  }
  // Axis and group share a number here. Reaching the limit is not reported as a failure, so
  // callers check the axis's state word afterwards.
  int RunToEnd(int axis, int limit = 20000) {
    int n = 0;
    while (host_.Word(addr::Group(axis, 20)) != 0xFFFF && n < limit) {
      test_.Step();
      ++n;
    }
    return n;
  }
  float Command(int a) { return host_.Float(addr::AxisDword(a, 20)); }
  float Mechanical(int a) { return host_.Float(addr::AxisDword(a, 21)); }

  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Homing, NearHomeThenHomeSwitchSetsTheZeroAtTheEdge) {
  ASSERT_EQ(Configure(0, true, true, 0, false, 0), 0);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 12)), 0x05);
  ASSERT_EQ(Start(0, -1.0f), 0);
  EXPECT_EQ(host_.Word(addr::Group(0, 20)), 5);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 0)), 1);
  test_.Step(400);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 0)), 2);
  RunToEnd(0);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 0)), 5);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 0);
  // The edge of the home window met coming from above is H + 100 = -9900; the counters read the overshoot.
  test_.Step(200);  // let the plant settle
  EXPECT_NEAR(Mechanical(0), -9900, 10);
  // Homing stops a little past the edge and the counter keeps that overshoot: a mechanical -9904
  // must read as command -4.
  EXPECT_NEAR(Command(0), Mechanical(0) + 9900, 1);
  EXPECT_LE(std::fabs(Command(0)), 10);
}

TEST_F(Homing, OffsetMoveEndsOnTheOffset) {
  // With an offset move the axis ends on a commanded position, so the counter is exactly 500 and
  // not merely near it; mechanically that is -9900 + 500 = -9400.
  ASSERT_EQ(Configure(1, false, true, 0, true, 500), 0);
  ASSERT_EQ(Start(1, -1.0f, 20000, 5000), 0);
  RunToEnd(1);
  EXPECT_EQ(host_.Word(addr::AxisWord(1, 0)), 5);
  EXPECT_EQ(Command(1), 500.0f);
  EXPECT_NEAR(Mechanical(1), -9900 + 500, 5);
}

TEST_F(Homing, IndexSearchAfterTheHomeSwitchFindsTheNextIndex) {
  ASSERT_EQ(Configure(2, false, true, 1, true, 0), 0);
  EXPECT_EQ(host_.Word(addr::AxisWord(2, 12)), 0x54);
  ASSERT_EQ(Start(2, -1.0f, 20000, 2000), 0);
  RunToEnd(2);
  EXPECT_EQ(host_.Word(addr::AxisWord(2, 0)), 5);
  EXPECT_EQ(Command(2), 0.0f);
  EXPECT_NEAR(Mechanical(2), -10000, 5);  // the index at H
}

TEST_F(Homing, LimitInTheSearchDirectionTurnsTheSearchOnce) {
  test_.SetSwitchPositions(3, -20000, 5000, -10000);
  host_.PostNext(0x1022, {3, 0, 2});
  host_.PostNext(0x1022, {3, 1, 2});
  ASSERT_EQ(Configure(3, true, true, 0, false, 0), 0);
  ASSERT_EQ(Start(3, 1.0f), 0);  // away from home: meets the plus limit, turns
  // The peak is tracked at each step because the end position cannot show it. The axis overruns
  // the limit while it slows, so the turn must lie from 5000 to below 6500.
  float highest = 0;
  for (int n = 0; n < 20000 && host_.Word(addr::Group(3, 20)) != 0xFFFF; ++n) {
    test_.Step();
    highest = std::max(highest, Mechanical(3));
  }
  EXPECT_GE(highest, 5000);
  EXPECT_LT(highest, 5000 + 1500);
  EXPECT_EQ(host_.Word(addr::AxisWord(3, 0)), 5);
  EXPECT_NEAR(Mechanical(3), -9900, 10);  // turned at +5000, then found from above: the upper edge
}

TEST_F(Homing, SecondLimitFailsHoming) {
  test_.SetSwitchPositions(4, -3000, 3000, -10000);  // home outside the limits: never found
  host_.PostNext(0x1022, {4, 0, 2});
  host_.PostNext(0x1022, {4, 1, 2});
  ASSERT_EQ(Configure(4, true, true, 0, false, 0), 0);
  ASSERT_EQ(Start(4, 1.0f), 0);
  RunToEnd(4);
  // This 0xFFFF is the failed homing state, not the idle value of the group word. The position
  // check shows that the search, started upward, had turned and reached the limit at -3000 before
  // it gave up.
  EXPECT_EQ(host_.Word(addr::AxisWord(4, 0)), 0xFFFF);
  EXPECT_LE(Mechanical(4), -3000 + 50);
}

TEST_F(Homing, WithoutSearchStepsThePresentPositionIsTheZero) {
  host_.PostNext(0x1026, {5, HostPort::FloatWords(777)[0], HostPort::FloatWords(777)[1]});
  ASSERT_EQ(Configure(5, false, false, 0, false, 0), 0);
  ASSERT_EQ(Start(5, 1.0f), 0);
  RunToEnd(5);
  EXPECT_EQ(Command(5), 0.0f);
  EXPECT_EQ(host_.Word(addr::AxisWord(5, 0)), 5);
}

TEST_F(Homing, RefusalsAndTheConfigurationCheck) {
  EXPECT_EQ(Configure(0, true, true, 7, false, 0), 0xF829);
  ASSERT_EQ(Configure(0, true, true, 0, false, 0), 0);
  ASSERT_EQ(Start(0, -1.0f), 0);
  EXPECT_EQ(Start(0, -1.0f), 0xF5D7);  // already homing
  // After a refusal the DSP stays at the slot; 0x1000 posted there takes the refused command's
  // place and lets it go on.
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  EXPECT_EQ(Configure(0, true, true, 0, false, 0), 0xF5D7);
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  EXPECT_EQ(Start(1, -1.0f, 0), 0xFC14);
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.PostNext(0x10E5, {1});  // an immediate stop ends homing
  EXPECT_EQ(host_.Word(addr::Group(0, 20)), 0xFFFF);
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST(HandWheel, AxisInMpgModeFollowsTheWheelAtItsSpeedLimit) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  EXPECT_EQ(host.Flag(host.PostNext(0x10AF, {0, 1})), 0xF829);  // before the card's MPG set-up
  host.Post(host.CurrentSlot(), 0x1000, {});
  host.PostNext(0x1006, {0x0E, 2});
  host.PostNext(0x10AB, {0});
  host.PostNext(0x10AC, {1, 1, 1, 1, 1});
  const auto ratio = HostPort::FloatWords(2.0f);
  const auto speed = HostPort::FloatWords(1.0f);  // x 2000 pulses/s
  ASSERT_EQ(host.Flag(host.PostNext(0x10AF, {0, 1, ratio[0], ratio[1], speed[0], speed[1]})), 0);
  EXPECT_EQ(host.Word(addr::AxisWord(0, 13)), 3);
  EXPECT_EQ(host.Word(addr::Group(0, 20)), 0xFFFF);  // the wheel stands still: idle
  // 100 wheel pulses at ratio 2.0 ask for 200 pulses. The limit allows 2 per step, so 50 steps
  // reach 100 and the full way takes 100 steps; the last 60 leave room to go idle.
  test.HandWheelPulses(100);
  test.Step();
  EXPECT_EQ(host.Word(addr::Group(0, 20)), 7);
  EXPECT_EQ(host.Word(addr::kHandWheel), 100);
  test.Step(49);
  EXPECT_NEAR(host.Float(addr::AxisDword(0, 20)), 100, 1e-3);  // 2 pulses per 1 ms period
  test.Step(60);
  EXPECT_EQ(host.Float(addr::AxisDword(0, 20)), 200.0f);
  EXPECT_EQ(host.Word(addr::Group(0, 20)), 0xFFFF);
  // A move for an axis in MPG mode is refused; mode 0 leaves MPG mode.
  std::vector<std::uint16_t> p1 = {0, 0x6565};
  for (float f : {0.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 10.0f}) {
    for (auto w : HostPort::FloatWords(f)) p1.push_back(w);
  }
  const int s = host.CurrentSlot();
  // Both slots are reserved before the first half is posted, as in PostPair. After the refusal
  // both get 0x1000, because the second half still stands in the next slot.
  host.Reserve(s);
  host.Reserve(s + 1);
  host.Post(s, 0x1095, p1);
  host.Post(s + 1, 0x1096, {});
  EXPECT_EQ(host.Flag(s), 0xF829);
  host.Post(s, 0x1000, {});
  host.Post(s + 1, 0x1000, {});
  host.PostNext(0x10AF, {0, 0});
  EXPECT_EQ(host.Word(addr::AxisWord(0, 13)), 2);
}

TEST(HandWheel, EmergencyStopDropsWheelPulses) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  host.PostNext(0x10AC, {1, 1, 1, 1, 1});
  const auto ratio = HostPort::FloatWords(1.0f);
  const auto speed = HostPort::FloatWords(0.5f);
  host.PostNext(0x10AF, {1, 1, ratio[0], ratio[1], speed[0], speed[1]});
  test.HandWheelPulses(1000);
  test.Step(10);
  // A limit of 0.5 x 2000 pulses/s gives 1 pulse per step, so about 10 of the 1000 pulses are
  // travelled before the stop. Staying near 11 through 100 more steps, and idle, shows the rest
  // were dropped.
  test.SetEmergencyStop(true);
  test.Step(100);
  EXPECT_NEAR(host.Float(addr::AxisDword(1, 20)), 11, 1.01);
  EXPECT_EQ(host.Word(addr::Group(1, 20)), 0xFFFF);
}

}  // namespace
}  // namespace ro730::card
