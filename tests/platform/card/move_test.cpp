// Moves through the mailbox on a stepped core: status words before the flag clears, travel, stops, hold,
// limits and inhibits.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

// The defaults give easily checked numbers: reaching 5000 pps at 50000 pps/s takes 0.1 s, or 100
// periods, and covers 250 pulses. Tests fill the fields by position as profile, vs, vm, ve, acc,
// dec, so their order must not change.
struct MoveWords {
  std::uint16_t profile = 0x6565;
  float vs = 0, vm = 5000, ve = 0, acc = 50000, dec = 50000;
};

// Shared helpers for posting motion commands and reading the status block. PostPair leaves a
// refused pair in its slots, while Post clears its own refusal.
class Moves : public ::testing::Test {
 protected:
  Moves() : card_(MakeCard(CardConfig{})), test_(*card_), host_(*card_) {}

  // Posts a two-slot command the way the driver does: both slots reserved, the first half, then the second.
  std::uint16_t PostPair(std::uint16_t code, int axis, const MoveWords& w, float value, std::vector<float> more = {}) {
    std::vector<std::uint16_t> p2;
    // Each float travels as two 16-bit words, so further axis targets take two words apiece in the
    // second half.
    for (float f : more) {
      for (std::uint16_t x : HostPort::FloatWords(f)) p2.push_back(x);
    }
    const auto target = static_cast<std::uint16_t>(axis);
    const auto p1 = HostPort::MoveWords(target, w.profile, {w.vs, w.vm, w.ve, w.acc, w.dec, value});
    // The second half's code is the first's plus one, such as 0x1096 after 0x1095. The flag
    // returned is the first slot's, which is where the answer to the pair appears.
    return host_.Flag(host_.PostPair(code, p1, static_cast<std::uint16_t>(code + 1), std::move(p2)));
  }
  std::uint16_t Post(std::uint16_t code, std::vector<std::uint16_t> words) {
    const int s = host_.PostNext(code, std::move(words));
    // The flag is read before the recovery NOP goes into the same slot, since that NOP would
    // replace the refusal code with 0.
    const std::uint16_t flag = host_.Flag(s);
    if (flag & 0x8000) host_.Post(s, 0x1000, {});  // the host's recovery re-post
    return flag;
  }
  std::uint16_t MotionWord(int g) { return host_.Word(addr::Group(g, 20)); }
  float Command(int a) { return host_.Float(addr::AxisDword(a, 20)); }
  float Speed(int a) { return host_.Float(addr::AxisDword(a, 4)); }
  // Steps until the group's motion word reads 0xFFFF, meaning idle, and returns the periods taken.
  // If the motion never ends it returns limit without failing, so callers have to check the end
  // state themselves.
  int StepUntilDone(int g, int limit) {
    int n = 0;
    while (MotionWord(g) != 0xFFFF && n < limit) {
      test_.Step();
      ++n;
    }
    return n;
  }

  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Moves, TCurveMoveTravelsThereAndTheStatusFollows) {
  EXPECT_EQ(PostPair(0x1095, 0, {}, 10000), 0);
  // In place before the flag cleared.
  EXPECT_EQ(MotionWord(0), 1);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 1);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 4)), 1);
  EXPECT_EQ(host_.Word(addr::kAxisStateBytes) & 0xFF, 1);
  EXPECT_EQ(static_cast<std::int32_t>(host_.Dword(addr::AxisDword(0, 1))), 10000);
  test_.Step(1000);
  EXPECT_FLOAT_EQ(Speed(0), 5000);
  // After 1000 periods, 0.1 s went on the ramp (250 pulses) and 0.9 s at 5000 pps (4500 pulses),
  // so the command stands at 4750.
  EXPECT_NEAR(Command(0), 250 + 5000 * 0.9, 1);
  // The actual position trails the command while moving, so it gets 30 pulses of room here and 2
  // once it has had time to settle.
  EXPECT_NEAR(static_cast<std::int32_t>(host_.Dword(addr::AxisDword(0, 0))), Command(0), 30);
  const int ticks = StepUntilDone(0, 5000);
  // The whole move takes 10000 / 5000 + 0.1 = 2.1 s, or 2100 periods, of which 1000 have already
  // passed.
  EXPECT_NEAR(1000 + ticks, 2100, 1);
  EXPECT_EQ(Command(0), 10000.0f);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 0);
  test_.Step(200);
  EXPECT_NEAR(static_cast<std::int32_t>(host_.Dword(addr::AxisDword(0, 0))), 10000, 2);
  EXPECT_NEAR(host_.Float(addr::AxisDword(0, 6)), 0, 2);
}

TEST_F(Moves, AbsoluteMoveUsesTheCommandFrame) {
  // Presets the command counter to 500 without a move, so the absolute target of 2000 leaves 1500
  // to travel.
  Post(0x1026, {1, HostPort::FloatWords(500)[0], HostPort::FloatWords(500)[1]});
  EXPECT_EQ(Command(1), 500.0f);
  EXPECT_EQ(PostPair(0x1091, 1, {}, 2000), 0);
  StepUntilDone(1, 5000);
  EXPECT_EQ(Command(1), 2000.0f);
  EXPECT_NEAR(host_.Float(addr::AxisDword(1, 21)), 1500, 20);  // the machine travelled 1500
}

TEST_F(Moves, LineOfTwoAxesSharesOneProfile) {
  EXPECT_EQ(Post(0x1031, {0, 2, 0, 1}), 0);
  EXPECT_EQ(PostPair(0x1095, 0, {}, 3000, {4000}), 0);
  test_.Step(600);
  // The profile runs along the line, whose length is 5000 for (3000, 4000). At 5000 pps along it,
  // the axes get 3000 and 4000 pps.
  EXPECT_NEAR(Speed(0), 3000, 1);
  EXPECT_NEAR(Speed(1), 4000, 1);
  StepUntilDone(0, 5000);
  EXPECT_EQ(Command(0), 3000.0f);
  EXPECT_EQ(Command(1), 4000.0f);
  EXPECT_EQ(host_.Word(addr::AxisWord(1, 6)), 0);
}

TEST_F(Moves, MovesAreRefusedWithTheRightCodes) {
  EXPECT_EQ(PostPair(0x1095, 1, {0x6565, 0, 0, 0, 1000, 1000}, 100), 0xFC14);  // zero driving speed
  EXPECT_EQ(PostPair(0x1095, 1, {0x6565, -1, 100, 0, 1000, 1000}, 100), 0xFC14);
  EXPECT_EQ(PostPair(0x1095, 1, {}, NAN), 0xFC15);
  // A refused pair still occupies its slots and holds the DSP there. Two NOPs, each posted at the
  // slot the DSP then stands on, carry it past the pair so that the next command can run.
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  EXPECT_EQ(Post(0x1031, {0, 2, 0, 1}), 0);
  EXPECT_EQ(PostPair(0x1095, 1, {}, 100), 0xFC15);  // axis 1 leads no group
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  EXPECT_EQ(PostPair(0x1099, 0, {}, 1.0f), 0xFC15);  // velocity moves take one axis
}

TEST_F(Moves, RefusedPairLeavesTheSecondSlotPostedAndRecovers) {
  // A fresh card starts at slot 0, so s + 1 and s + 2 need no wrap at 24.
  const int s = host_.CurrentSlot();
  EXPECT_EQ(PostPair(0x1095, 0, {0x6565, 0, 0, 0, 0, 0}, 100), 0xFC14);
  EXPECT_NE(host_.Flag(s + 1), 0);
  EXPECT_EQ(host_.CurrentSlot(), s);
  host_.Post(s, 0x1000, {});
  host_.Post(s + 1, 0x1000, {});
  EXPECT_EQ(host_.CurrentSlot(), s + 2);
}

TEST_F(Moves, MovingGroupRefusesANewMove) {
  EXPECT_EQ(PostPair(0x1095, 0, {}, 10000), 0);
  EXPECT_EQ(PostPair(0x1095, 0, {}, 10000), 0xFC11);
}

TEST_F(Moves, DeceleratingAndImmediateStop) {
  // A velocity move has no end point; the sign of its value gives the direction.
  EXPECT_EQ(PostPair(0x1099, 0, {}, 1.0f), 0);
  test_.Step(500);
  EXPECT_EQ(MotionWord(0), 4);
  const float at = Command(0);
  // Stop commands take a bit mask of groups: 1 is group 0, and the 4 further down is group 2.
  EXPECT_EQ(Post(0x10E4, {1}), 0);
  EXPECT_EQ(MotionWord(0), 10);
  const int ticks = StepUntilDone(0, 1000);
  // Braking from 5000 pps at 50000 pps/s takes 0.1 s, hence 100 periods and 250 pulses.
  EXPECT_NEAR(ticks, 100, 1);
  EXPECT_NEAR(Command(0) - at, 250, 6);

  EXPECT_EQ(PostPair(0x1099, 2, {}, -1.0f), 0);
  test_.Step(300);
  EXPECT_LT(Speed(2), 0);
  EXPECT_EQ(Post(0x10E5, {4}), 0);
  // No Step comes between the command and this check: an immediate stop takes effect in the write
  // itself.
  EXPECT_EQ(MotionWord(2), 0xFFFF);
  EXPECT_EQ(host_.Word(addr::AxisWord(2, 6)), 0);
}

TEST_F(Moves, HoldKeepsTheRemainderAndDriveStartFinishesIt) {
  EXPECT_EQ(PostPair(0x1095, 0, {}, 10000), 0);
  test_.Step(500);
  EXPECT_EQ(Post(0x10E2, {1}), 0);
  EXPECT_EQ(host_.Word(addr::kGroupState), 1);
  EXPECT_EQ(host_.Word(addr::Group(0, 18)) & 0x100, 0x100);
  // Braking needs 100 periods, so after 150 the group stands still and its motion word has changed
  // to 9, held.
  test_.Step(150);
  EXPECT_EQ(MotionWord(0), 9);
  const float held_at = Command(0);
  test_.Step(100);
  EXPECT_EQ(Command(0), held_at);
  // A held axis still counts as busy, because the rest of its move is pending.
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 1);
  EXPECT_EQ(Post(0x10E3, {1}), 0);
  EXPECT_EQ(host_.Word(addr::kGroupState), 0);
  EXPECT_EQ(MotionWord(0), 1);
  StepUntilDone(0, 5000);
  EXPECT_EQ(Command(0), 10000.0f);
}

TEST_F(Moves, MoveForAHeldGroupWaitsForDriveStart) {
  // The mask 2 selects group 1. Holding it before a move exists means the move is accepted with
  // flag 0 but waits in state 9.
  EXPECT_EQ(Post(0x10E2, {2}), 0);
  EXPECT_EQ(PostPair(0x1095, 1, {}, 1000), 0);
  EXPECT_EQ(MotionWord(1), 9);
  test_.Step(100);
  EXPECT_EQ(Command(1), 0.0f);
  Post(0x10E3, {2});
  StepUntilDone(1, 5000);
  EXPECT_EQ(Command(1), 1000.0f);
}

TEST_F(Moves, SpeedChangeOnTheFly) {
  // With nothing moving there is no speed to change, so the command is refused.
  EXPECT_EQ(Post(0x1086, {0, HostPort::FloatWords(100)[0], HostPort::FloatWords(100)[1]}), 0xFC16);
  EXPECT_EQ(PostPair(0x1099, 0, {}, 1.0f), 0);
  test_.Step(300);
  const auto w = HostPort::FloatWords(2000);
  EXPECT_EQ(Post(0x1086, {0, w[0], w[1]}), 0);
  // Slowing from 5000 to 2000 pps at 50000 pps/s takes 60 periods, so 100 are enough to reach the
  // new speed.
  test_.Step(100);
  EXPECT_FLOAT_EQ(Speed(0), 2000);
}

TEST_F(Moves, PositionChangeOnTheFly) {
  EXPECT_EQ(PostPair(0x1095, 0, {}, 10000), 0);
  test_.Step(500);
  const auto w = HostPort::FloatWords(6000);
  // At this point the command is at 250 + 5000 * 0.4 = 2250 and needs 250 pulses to brake, so 6000
  // can still be reached without turning back.
  EXPECT_EQ(Post(0x1087, {0, 0, w[0], w[1]}), 0);
  EXPECT_EQ(static_cast<std::int32_t>(host_.Dword(addr::AxisDword(0, 1))), 6000);
  StepUntilDone(0, 5000);
  EXPECT_EQ(Command(0), 6000.0f);
}

// Runs one test with both enable words: 1 stops the axis at once at the switch, 2 brakes it down
// along the ramp.
class LimitCase : public Moves, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(LimitCase, LimitSwitchEndsTheMove) {
  const std::uint16_t enable_word = GetParam();
  // The plus switch at 3000 lies well inside the 10000-pulse move, while the minus switch is far
  // out of reach.
  test_.SetSwitchPositions(0, -10000000, 3000, -10000);
  EXPECT_EQ(Post(0x1022, {0, 0, enable_word}), 0);
  EXPECT_EQ(PostPair(0x1095, 0, {}, 10000), 0);
  StepUntilDone(0, 5000);
  EXPECT_EQ(MotionWord(0), 0xFFFF);
  // The switch is met by the machine's position and not by the command, so that position is the
  // one checked against 3000.
  const float stop = host_.Float(addr::AxisDword(0, 21));
  EXPECT_GE(stop, 3000 - 30);
  if (enable_word == 1) {
    EXPECT_NEAR(Command(0), 3000, 40);  // at once (the servo may settle just short of the switch)
    return;
  }
  EXPECT_NEAR(Command(0), 3000 + 250, 60);  // braked from 5000 pps at 50000 pps/s
  test_.Step(100);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 10)) & 1, 0);  // limit plus active (logic 0: level low)
  EXPECT_EQ(PostPair(0x1095, 0, {}, 100), 0xF823);      // toward the limit: refused
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  EXPECT_EQ(PostPair(0x1095, 0, {}, -1000), 0);         // away from it: allowed
}

INSTANTIATE_TEST_SUITE_P(EnableWords, LimitCase, ::testing::Values(1, 2));

TEST_F(Moves, AlarmEmergencyStopAndServoReadyInhibit) {
  // The words are axis, input number and enable word: input 4 is the alarm, 6 below is servo
  // ready, and 0 in LimitCase is the limit switches. The emergency stop works here without being
  // enabled.
  Post(0x1022, {0, 4, 1});
  test_.SetAxisAlarm(0, true);
  EXPECT_EQ(PostPair(0x1095, 0, {}, 100), 0xF821);
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  test_.SetAxisAlarm(0, false);
  EXPECT_EQ(PostPair(0x1095, 0, {}, 10000), 0);
  test_.Step(100);
  // The first alarm blocked a new move; this one comes during a move and must end it within one
  // period.
  test_.SetAxisAlarm(0, true);
  test_.Step();
  EXPECT_EQ(MotionWord(0), 0xFFFF);
  test_.SetEmergencyStop(true);
  test_.Step();  // inputs are sampled once a period
  EXPECT_EQ(host_.Word(addr::kGlobalStatus) & 0x8000, 0x8000);
  EXPECT_EQ(PostPair(0x1095, 1, {}, 100), 0xF825);
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  test_.SetEmergencyStop(false);
  Post(0x1022, {1, 6, 1});
  test_.SetServoReady(1, false);
  EXPECT_EQ(PostPair(0x1095, 1, {}, 100), 0xF820);
}

TEST_F(Moves, SCurveMoveArrivesExactly) {
  MoveWords w;
  w.profile = 0x6666;
  EXPECT_EQ(PostPair(0x1095, 3, w, -7000), 0);
  const int ticks = StepUntilDone(3, 5000);
  // Cruising accounts for 7000 / 5000 = 1.4 s and the ramps add 200 periods, 1600 in all. The
  // ramps cost 200 rather than the 100 of a T-curve with the same numbers.
  EXPECT_NEAR(ticks, 7000 / 5000.0 * 1000 + 200, 1);
  EXPECT_EQ(Command(3), -7000.0f);
}

TEST_F(Moves, ZeroLengthMoveShowsMovingForOnePeriod) {
  EXPECT_EQ(PostPair(0x1095, 0, {}, 0), 0);
  // Even with nothing to travel, the group shows as moving until the next period, so a host that
  // reads after the flag clears can see that the move was taken up.
  EXPECT_EQ(MotionWord(0), 1);
  test_.Step();
  EXPECT_EQ(MotionWord(0), 0xFFFF);
}

TEST_F(Moves, ResetStopsEveryMotion) {
  EXPECT_EQ(PostPair(0x1099, 0, {}, 1.0f), 0);
  test_.Step(10);
  host_.SetReg(reg::kDspReset, 0x80);
  test_.Step(25);
  EXPECT_EQ(MotionWord(0), 0xFFFF);
  EXPECT_EQ(Command(0), 0.0f);  // counters restart at 0
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

// Adds arc and helix posting to Moves. The second half is passed as raw words because it can mix
// floats with a single-word direction.
class Curves : public Moves {
 protected:
  std::vector<std::uint16_t> Floats(std::initializer_list<float> values) {
    std::vector<std::uint16_t> out;
    for (float f : values) {
      for (std::uint16_t x : HostPort::FloatWords(f)) out.push_back(x);
    }
    return out;
  }
  // Posts an arc or helix pair with its second half's fourteen words as given.
  std::uint16_t PostCurve(std::uint16_t code, int axis, float first_value, std::vector<std::uint16_t> part2) {
    const auto target = static_cast<std::uint16_t>(axis);
    // The first half has room for one curve value, the centre's first coordinate; the rest of the
    // geometry goes into part2. Speeds match the MoveWords defaults, so the ramp again adds 0.1 s.
    const auto p1 = HostPort::MoveWords(target, 0x6565, {0.0f, 5000.0f, 0.0f, 50000.0f, 50000.0f, first_value});
    return host_.Flag(host_.PostPair(code, p1, static_cast<std::uint16_t>(code + 1), std::move(part2)));
  }
};

TEST_F(Curves, QuarterArcCounterClockwiseKeepsItsRadiusAndEndsExactly) {
  ASSERT_EQ(Post(0x1031, {0, 2, 0, 1}), 0);
  // From (0, 0) about the centre (-1000, 0) to (-1000, 1000), counter-clockwise.
  std::vector<std::uint16_t> p2 = Floats({0.0f, 0.0f, -1000.0f, 1000.0f, 0.0f});
  p2.push_back(1);  // P10: counter-clockwise
  EXPECT_EQ(PostCurve(0x109D, 0, -1000.0f, p2), 0);
  EXPECT_EQ(MotionWord(0), 2);
  double max_radius_error = 0;
  int ticks = 0;
  while (MotionWord(0) != 0xFFFF && ticks < 5000) {
    test_.Step();
    ++ticks;
    // The centre is at (-1000, 0), so the distance from it is hypot(x + 1000, y), checked in each
    // period and not just at the end.
    const double r = std::hypot(Command(0) + 1000.0, Command(1));
    max_radius_error = std::max(max_radius_error, std::fabs(r - 1000.0));
    EXPECT_GE(Command(1), -0.01);  // counter-clockwise from angle 0 goes up first
  }
  EXPECT_LT(max_radius_error, 0.1);
  EXPECT_EQ(Command(0), -1000.0f);
  EXPECT_EQ(Command(1), 1000.0f);
  const double length = 1000.0 * 3.14159265358979 / 2;
  // A quarter of the circle is about 1570.8 pulses long, so 1570.8 / 5000 + 0.1 = 0.414 s, or
  // about 414 periods.
  EXPECT_NEAR(ticks, (length / 5000.0 + 0.1) * 1000, 2);
}

TEST_F(Curves, ArcRefusesASmallRadiusAndAOneAxisGroup) {
  std::vector<std::uint16_t> p2 = Floats({0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  p2.push_back(0);
  // The radius of 100 is large enough, so the refusal comes from the axis count. Later the group
  // has two axes and the radius is 0.5, which gives a different code.
  EXPECT_EQ(PostCurve(0x109D, 0, 100.0f, p2), 0xFC15);  // group 0 has one axis
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  host_.Post(host_.CurrentSlot(), 0x1000, {});
  ASSERT_EQ(Post(0x1031, {0, 2, 0, 1}), 0);
  EXPECT_EQ(PostCurve(0x109D, 0, 0.5f, p2), 0xFC13);
}

TEST_F(Curves, FullCircleClockwiseReturnsToItsStart) {
  ASSERT_EQ(Post(0x1031, {2, 2, 2, 3}), 0);
  std::vector<std::uint16_t> p2 = Floats({500.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  p2.push_back(0);  // clockwise; end = start: a full circle
  EXPECT_EQ(PostCurve(0x109D, 2, 0.0f, p2), 0);
  // After 200 periods the arc has covered 250 + 500 = 750 pulses, or 1.5 rad at radius 500. That
  // is less than half a turn, so the side it set off towards can still be read from the sign.
  test_.Step(200);
  EXPECT_LT(Command(2), 0);  // clockwise from angle -90 degrees about (0, 500) heads to negative x
  StepUntilDone(2, 5000);
  EXPECT_NEAR(Command(2), 0, 1e-3);
  EXPECT_NEAR(Command(3), 0, 1e-3);
}

TEST_F(Curves, HelixTurnsAndRisesTogether) {
  ASSERT_EQ(Post(0x1031, {0, 3, 0, 1, 2}), 0);
  // Centre (500, 500), third axis +300, counter-clockwise through 90 degrees.
  // The second half: v1..v7 with v5 the direction and v6 the angle.
  std::vector<std::uint16_t> p2 = Floats({500.0f, 300.0f, 0.0f, 0.0f, 1.0f, 90.0f, 0.0f});
  EXPECT_EQ(PostCurve(0x1097, 0, 500.0f, p2), 0);
  EXPECT_EQ(MotionWord(0), 3);
  test_.Step(100);
  EXPECT_LT(Command(1), 0);  // from (0, 0) about (500, 500) counter-clockwise passes below the chord
  StepUntilDone(0, 5000);
  // The start lies at (-500, -500) from the centre; turned 90 degrees counter-clockwise that
  // becomes (500, -500), which is the point (1000, 0).
  EXPECT_NEAR(Command(0), 1000, 1e-2);
  EXPECT_NEAR(Command(1), 0, 1e-2);
  EXPECT_EQ(Command(2), 300.0f);
}

TEST_F(Moves, HeldVelocityMoveResumesWhereItStood) {
  EXPECT_EQ(PostPair(0x1099, 0, {}, 1.0f), 0);
  test_.Step(300);
  Post(0x10E2, {1});
  test_.Step(200);
  const float stood = Command(0);
  Post(0x10E3, {1});
  test_.Step(1);
  EXPECT_GE(Command(0), stood);
  // Full speed is 5 pulses a period, so a bound of 10 after one step catches a jump to where the
  // axis would have been without the hold.
  EXPECT_LT(Command(0), stood + 10);
}

TEST_F(Moves, StopNearTheEndNeverPassesIt) {
  EXPECT_EQ(PostPair(0x1095, 0, {}, 1000), 0);
  int ticks = 0;
  while (Command(0) < 900 && ticks < 2000) {
    test_.Step();
    ++ticks;
  }
  // At 900 the move is already in its final ramp, which begins at 750. The stop must fit into the
  // remaining 100 pulses or less.
  Post(0x10E4, {1});
  StepUntilDone(0, 2000);
  EXPECT_LE(Command(0), 1000.0f);
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST_F(Moves, CompareTriggerFiresAtEachPitchOfTheCommandCounter) {
  // The compare point is a 32-bit value sent low word first, here 1000. The next command turns
  // pitch mode on with a pitch of 1000, and the last one arms the trigger.
  Post(0x10A3, {0, 1000, 0});
  Post(0x10A4, {0, 1, 1000});
  Post(0x10A2, {0, 1, 0, 1});  // select 1: command counter
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 18)), 0x4000);
  EXPECT_EQ(PostPair(0x1095, 0, {}, 5000), 0);
  int pulses = 0;
  for (int n = 0; n < 3000; ++n) {
    test_.Step();
    // The output bit is looked at after each single period, so a pulse lasting one period is
    // counted once.
    if (host_.Word(addr::AxisWord(0, 18)) & 1) ++pulses;
  }
  EXPECT_EQ(pulses, 5);
  EXPECT_EQ(host_.Dword(addr::AxisDword(0, 12)), 5u);
  // Crossings at 1000, 2000, 3000, 4000 and 5000 make five pulses, and the compare point has
  // already advanced to the next one, 6000.
  EXPECT_EQ(host_.Dword(addr::AxisDword(0, 11)), 6000u);
}

TEST_F(Moves, CompareTriggerWithoutPitchModeDisarmsAfterOneCrossing) {
  Post(0x10A3, {1, 0xFC18, 0xFFFF});  // -1000
  Post(0x10A4, {1, 0, static_cast<std::uint16_t>(-1)});  // downward
  Post(0x10A2, {1, 1, 0, 1});
  EXPECT_EQ(PostPair(0x1095, 1, {}, -3000), 0);
  StepUntilDone(1, 5000);
  // The move runs on to -3000, but with pitch mode off the crossing at -1000 is the one that
  // counts; the status word then reads 0, disarmed.
  EXPECT_EQ(host_.Dword(addr::AxisDword(1, 12)), 1u);
  EXPECT_EQ(host_.Word(addr::AxisWord(1, 18)), 0);
}

TEST_F(Moves, LatchKeepsTheFiveNewestAndHandsThemOver) {
  Post(0x10A7, {2, 1, 0});
  EXPECT_EQ(host_.Word(addr::AxisWord(2, 14)), 1);
  // Start, driving and end speed are all 1000 pps, so there is no ramp and the axis moves 1 pulse
  // a period. The edges, about 101 periods apart, therefore latch clearly different positions.
  EXPECT_EQ(PostPair(0x1099, 2, {0x6565, 1000, 1000, 1000, 0, 0}, 1.0f), 0);
  std::vector<std::int32_t> seen;
  // Six edges go into a latch that keeps five, so the first must be pushed out.
  for (int i = 0; i < 6; ++i) {
    test_.Step(100);
    test_.LatchEdge(2);
    test_.Step();
    seen.push_back(static_cast<std::int32_t>(host_.Dword(addr::AxisDword(2, 10))));
  }
  EXPECT_EQ(host_.Word(addr::AxisWord(2, 14)) >> 8, 5);
  // The answer comes back in the command's own slot words, so the slot number is kept and read
  // once the flag is 0.
  const int s = host_.PostNext(0x10A8, {2});
  ASSERT_EQ(host_.Flag(s), 0);
  EXPECT_EQ(host_.Word(SlotWordAddr(s, 0)), 2);  // the axis stays
  EXPECT_EQ(host_.Word(SlotWordAddr(s, 1)), 5);
  EXPECT_EQ(static_cast<std::int32_t>(host_.Dword(SlotWordAddr(s, 2))), seen.back());
  for (int i = 0; i < 5; ++i) {
    // The floats run from oldest to newest, two words each from word 4. Entry 0 is seen[1],
    // because seen[0] was dropped, and entry 4 is seen[5] in words 12 and 13.
    EXPECT_FLOAT_EQ(host_.Float(SlotWordAddr(s, 4 + 2 * i)), static_cast<float>(seen[static_cast<std::size_t>(i + 1)]));
  }
  // The high byte counts the stored positions, and reading them out empties the latch.
  EXPECT_EQ(host_.Word(addr::AxisWord(2, 14)) >> 8, 0);
}

}  // namespace
}  // namespace ro730::card
