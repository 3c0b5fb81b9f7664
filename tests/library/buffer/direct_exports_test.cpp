// The host-side control exports against the scripted driver: the period verdicts, the real-position words and
// the argument checks.
#include "library/result_codes.h"
#include "tests/library/buffer/exports_fixture.h"

namespace ro730::library::testing {
namespace {

using DirectExports = ExportsTest;

// Checks how the direct-control exports report the driver's period verdicts, lay out six axis
// values and order their argument checks. Each call goes through the scripted driver, and the
// recorded blocks show what was sent and whether a completion wait followed. A verdict can mean
// that nothing was posted, that the value was posted on time or that it was posted late, and the
// wait depends on which it was.
TEST_F(DirectExports, PeriodVerdicts) {
  const std::int32_t targets[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    std::uint16_t word;
    std::int16_t expected;
    int waits;
  } cases[] = {
      {RO730KE_Success, SUCCESS_NO_ERROR, 1},
      {RO730KE_DirectPeriodNotElapsed, -32670, 0},  // nothing posted, nothing to wait for
      {RO730KE_DirectPeriodSkipped, -32669, 1},     // executed late: waited, then reported
      {RO730KE_MailboxFull, ERROR_DPRAM_MAILBOX_FULL, 0},
  };
  for (const Case& c : cases) {
    for (std::uint32_t code : {RO730_IOCTL_DIRECT_DDA_SET, RO730_IOCTL_SET_TARGET_REAL_POS}) {
      Answer(code, c.word, {c.word == RO730KE_DirectPeriodNotElapsed ? 6 : 1, 3});
      // Recorded requests pile up over the loops, so they are cleared to make the wait count
      // belong to this call alone.
      ForgetSeen();
      const std::int16_t result = code == RO730_IOCTL_DIRECT_DDA_SET ? ro730_direct_dda_set(0, 0x02, 0xFF38)
                                                                     : ro730_set_target_real_pos(0, 0x03, targets);
      EXPECT_EQ(result, c.expected) << std::hex << code << " " << c.word;
      EXPECT_EQ(Count(RO730_IOCTL_DONE_CHECK), c.waits) << std::hex << code << " " << c.word;
    }
  }
}

TEST_F(DirectExports, ALateValueWhoseWaitFailsReportsTheFailure) {
  Answer(RO730_IOCTL_DIRECT_DDA_SET, RO730KE_DirectPeriodSkipped, {1, 3});
  // The value was late, which alone would give -32669, but the DSP error met while waiting takes
  // precedence over it.
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& b) {
    b.result = RO730KE_CommandError;
    b.answers[0] = -2201;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, 5), MapDspResult(static_cast<std::uint16_t>(-2201), 0x675));
}

TEST_F(DirectExports, RealPositionsSendAllSixValues) {
  const std::int32_t values[6] = {-1, 0x20000, 3, -400000, 5, 6};
  ASSERT_EQ(ro730_set_current_real_pos(0, 0x05, values), SUCCESS_NO_ERROR);
  const RequestBlock sent = Sent(RO730_IOCTL_SET_CURRENT_REAL_POS).at(0);
  EXPECT_EQ(sent.params[0], 0x05);
  // Word 0 is the mask, so value i starts at word 1 + 2i and the sixth fills words 11 and 12. Mask
  // 0x05 names two axes, yet all six values are sent.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ParamInt(sent, 1 + 2 * i), values[i]) << i;
  ASSERT_EQ(ro730_set_current_real_pos(0, 0, values), SUCCESS_NO_ERROR);  // mask 0 is sent
  Answer(RO730_IOCTL_SET_CURRENT_REAL_POS, RO730KE_DirectPeriodNotElapsed);
  EXPECT_EQ(ro730_set_current_real_pos(0, 0x01, values), -32670);
  EXPECT_EQ(ro730_set_current_real_pos(0, 0x01, BadPointer<std::int32_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(DirectExports, MasksAndModesAreChecked) {
  const std::int32_t values[6] = {};
  EXPECT_EQ(ro730_set_current_real_pos(5, 0x40, values), ERROR_NO_VALID_AXIS_ASSIGNED);  // before the card
  EXPECT_EQ(ro730_set_target_real_pos(5, 0x40, values), ERROR_NO_VALID_AXIS_ASSIGNED);
  // 0x80 and 0x40 both lie outside the six-axis mask 0x3F and are refused.
  EXPECT_EQ(ro730_stop_real_axes(0, 0x80), ERROR_NO_VALID_AXIS_ASSIGNED);
  EXPECT_EQ(ro730_set_current_real_pos(5, 0x01, values), ERROR_INVALID_CARD_ID);
  // Values between the accepted modes 1, 2, 11 and 21 are refused too, so this is a list and not a
  // range.
  for (std::uint16_t mode : {0, 3, 12, 22}) EXPECT_EQ(ro730_ctrl_mode_set(0, 0x01, mode), ERROR_INVALUD_CTRL_MODE);
  EXPECT_EQ(ro730_ctrl_mode_set(0, 0x03, 1), ERROR_MULTI_AXES_ASSIGNED);  // the axis before the mode
  EXPECT_EQ(Count(RO730_IOCTL_SET_CTRL_MODE), 0);
  for (std::uint16_t mode : {1, 2, 11, 21}) EXPECT_EQ(ro730_ctrl_mode_set(0, 0x01, mode), SUCCESS_NO_ERROR);
  const auto sent = Sent(RO730_IOCTL_SET_CTRL_MODE);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3].params[1], 21);
}

TEST_F(DirectExports, StopAndMultiplierFailWithTheStopCode) {
  Fail(RO730_IOCTL_STOP_REAL_AXES);
  // The stop and the period multiplier share one failure code, so a caller cannot tell them apart
  // by the result.
  EXPECT_EQ(ro730_stop_real_axes(0, 0x3F), ERROR_MOTION_STOP_SET);
  Fail(RO730_IOCTL_SET_CTRL_PERIOD_MULT);
  EXPECT_EQ(ro730_set_ctrl_period_mult(0, 2), ERROR_MOTION_STOP_SET);
  Fail(RO730_IOCTL_DIRECT_DDA_SET);
  EXPECT_EQ(ro730_direct_dda_set(0, 0x01, 1), ERROR_DIRECT_CONTROL_SET);
  Fail(RO730_IOCTL_SET_CTRL_MODE);
  EXPECT_EQ(ro730_ctrl_mode_set(0, 0x01, 1), ERROR_CTRL_MODE_SET);
}

}  // namespace
}  // namespace ro730::library::testing
