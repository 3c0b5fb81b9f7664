// Host-side direct control end to end: the driver's period verdicts against the card's period counter, and
// the values the DSP then executes.
#include "tests/system/buffer/machine_fixture.h"

namespace ro730::system_testing {
namespace {

constexpr int kPeriodCounter = 774;

class DirectControl : public MachineTest {
 protected:
  float Command(int axis) { return card().ReadF32(1104 + 128 * axis); }
  std::uint16_t Counter() { return card().ReadWord(kPeriodCounter); }
  // Takes the period the card is in as the driver's reference (the first value after the open may be late).
  // DDA values go to axis 0 (mode 11), targets to axis 1 (mode 21).
  void Synchronise(bool target = false) {
    const std::int32_t here[6] = {0, static_cast<std::int32_t>(Command(1)), 0, 0, 0, 0};
    const std::int16_t first = target ? ro730_set_target_real_pos(0, 0x02, here) : ro730_direct_dda_set(0, 0x01, 0);
    ASSERT_TRUE(first == SUCCESS_NO_ERROR || first == -32669 || first == -32670) << first;
  }
};

TEST_F(DirectControl, DdaValuesWithinAndAcrossPeriods) {
  ASSERT_EQ(ro730_ctrl_mode_set(0, 0x01, 11), SUCCESS_NO_ERROR);
  Synchronise();
  card().Step();
  const float start = Command(0);

  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, 40), SUCCESS_NO_ERROR);  // exactly one period later
  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, 500), -32670);           // the same period: nothing posted
  card().Step();
  EXPECT_EQ(Command(0), start + 40);

  card().Step(3);
  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, static_cast<std::uint16_t>(-25)), -32669);  // late, still executed
  card().Step();
  EXPECT_EQ(Command(0), start + 15);
}

TEST_F(DirectControl, TargetPositionsShareThePeriodWithTheDdaValues) {
  ASSERT_EQ(ro730_ctrl_mode_set(0, 0x02, 21), SUCCESS_NO_ERROR);
  Synchronise(true);
  card().Step();
  const std::int32_t targets[6] = {0, 1200, 0, 0, 0, 0};
  EXPECT_EQ(ro730_set_target_real_pos(0, 0x02, targets), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_set_target_real_pos(0, 0x02, targets), -32670);
  card().Step();
  EXPECT_EQ(Command(1), 1200.0f);
  const std::int32_t back[6] = {0, 300, 0, 0, 0, 0};
  card().Step(3);
  EXPECT_EQ(ro730_set_target_real_pos(0, 0x02, back), -32669);
  card().Step();
  EXPECT_EQ(Command(1), 300.0f);
}

TEST_F(DirectControl, AValueInAModeThatRefusesItIsReportedAfterItsPeriod) {
  card().Step(2);  // axis 0 in control mode 1: the DSP refuses direct values
  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, 10), ERROR_DSP_CONTROL_MODE);
}

TEST_F(DirectControl, CurrentPositionsAreTakenWithoutPeriodCheck) {
  const std::int32_t values[6] = {100, 0, -200, 0, 0, 7};
  EXPECT_EQ(ro730_set_current_real_pos(0, 0x05, values), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_set_current_real_pos(0, 0x05, values), SUCCESS_NO_ERROR);
  EXPECT_EQ(Command(0), 100.0f);
  EXPECT_EQ(Command(2), -200.0f);
  EXPECT_EQ(Command(5), 0.0f);  // outside the mask
}

TEST_F(DirectControl, ThePeriodCounterWrapCountsAsOnePeriod) {
  ASSERT_EQ(ro730_ctrl_mode_set(0, 0x01, 11), SUCCESS_NO_ERROR);
  card().Step(static_cast<int>(65535 - Counter()));
  ASSERT_EQ(Counter(), 65535);
  Synchronise();
  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, 1), -32670);
  card().Step();
  ASSERT_EQ(Counter(), 0);
  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, 1), SUCCESS_NO_ERROR);
}

TEST_F(DirectControl, StopDropsThePendingValue) {
  ASSERT_EQ(ro730_ctrl_mode_set(0, 0x01, 11), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_set_ctrl_period_mult(0, 10), SUCCESS_NO_ERROR);
  Synchronise();
  card().Step(10);
  const float start = Command(0);
  ASSERT_EQ(ro730_direct_dda_set(0, 0x01, 1000), SUCCESS_NO_ERROR);
  card().Step(2);
  ASSERT_EQ(ro730_stop_real_axes(0, 0x01), SUCCESS_NO_ERROR);
  const float stopped = Command(0);
  EXPECT_GT(stopped, start);
  EXPECT_LT(stopped, start + 1000);  // the rest of the value is dropped
  card().Step(20);
  EXPECT_EQ(Command(0), stopped);
}

}  // namespace
}  // namespace ro730::system_testing
