// Axis configuration and status readback from the public header down to the simulated card: each
// configuration export's effect read back from the card, counters, speed, acceleration, motion done with its
// finish status, inputs, outputs, interrupt status and the whole status area against the snapshot layout.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "library/result_codes.h"
#include "tests/system/config_status/card_system_fixture.h"

namespace ro730::system_testing {
namespace {

using ConfigStatus = CardSystemTest;

// The exports take axes as a bit mask while the card side takes an index, so these two constants
// must name the same axis: 1 << 1 = 0x02. Change one and the other has to follow, or a test would
// command one axis and check another.
constexpr std::uint16_t kAxis1 = 0x02;
constexpr int kAxis = 1;

// Reads from the snapshot passed in, not from the live card, so it shows the axis as it was when
// ReadStatusArea ran.
std::uint16_t AxisWord(const DrramStatus& s, int index) { return StatusWord(s, card::addr::AxisWord(kAxis, index)); }

// One export call and what it must leave behind. The check gets both views of the result: the
// status area as the host reads it, and the axis state held inside the card. An empty check means
// only the result code is tested.
struct ConfigCase {
  const char* what;
  std::function<std::int16_t()> call;
  std::function<void(const DrramStatus&, const card::AxisState&)> check;
};

// The cases run in table order on one card and their settings stay in force, so a later case sees
// what earlier ones left. The order matters where one undoes another, as the compare trigger being
// switched on and then off.
TEST_F(ConfigStatus, ConfigurationReachesTheCardAndReadsBack) {
  using card::addr::kGeneralOutputs;
  using card::addr::kIntFactor;
  using card::addr::kSystemIntMask;
  const ConfigCase cases[] = {
      {"pulse output, mode 2", [] { return ro730_set_pls_cfg(0, kAxis1, 2, 1, 1); },
       [](const DrramStatus& s, const card::AxisState& ax) {
         EXPECT_EQ(ax.pulse_mode, 2);
         // The two level arguments become bits 0 and 1: 1 and 1 give 3 here, while 0 and 1 give 2
         // in the next case.
         EXPECT_EQ(ax.pulse_levels, 3);
         EXPECT_EQ(AxisWord(s, 9), 3);
       }},
      {"pulse output, mode 0", [] { return ro730_set_pls_cfg(0, kAxis1, 0, 0, 1); },
       [](const DrramStatus& s, const card::AxisState& ax) {
         EXPECT_EQ(ax.pulse_mode, 0);
         EXPECT_EQ(ax.pulse_levels, 2);  // the direction level travels with the level request
         EXPECT_EQ(AxisWord(s, 9), 2);
       }},
      {"encoder", [] { return ro730_set_enc_cfg(0, kAxis1, 3, 0); },
       [](const DrramStatus&, const card::AxisState& ax) { EXPECT_EQ(ax.enc_mode, 3); }},
      {"limits", [] { return ro730_set_limit(0, kAxis1, 1, 2); },
       [](const DrramStatus& s, const card::AxisState& ax) {
         // One call sets both limit inputs, so bits 0 and 1 are expected together in the logic and
         // enable words, and both enable words carry the 2.
         EXPECT_EQ(ax.input_logic & 0x3, 0x3);
         EXPECT_EQ(ax.enable_word[0], 2);
         EXPECT_EQ(ax.enable_word[1], 2);
         EXPECT_EQ(AxisWord(s, 8) & 0x3, 0x3);   // input enable
         EXPECT_EQ(AxisWord(s, 11) & 0x3, 0x3);  // input logic
       }},
      {"alarm", [] { return ro730_set_alarm(0, kAxis1, 1, 1); },
       [](const DrramStatus& s, const card::AxisState&) {
         // Alarm, in-position and servo ready use bits 4, 5 and 6 of the same two words. The limit
         // bits set earlier are still there, so each check masks its own bit instead of comparing
         // the whole word.
         EXPECT_EQ(AxisWord(s, 8) & 0x10, 0x10);
         EXPECT_EQ(AxisWord(s, 11) & 0x10, 0x10);
       }},
      {"in-position", [] { return ro730_set_inp(0, kAxis1, 1, 1); },
       [](const DrramStatus& s, const card::AxisState&) {
         EXPECT_EQ(AxisWord(s, 8) & 0x20, 0x20);
         EXPECT_EQ(AxisWord(s, 11) & 0x20, 0x20);
       }},
      {"servo ready, logic 1 sent inverted", [] { return ro730_set_ready(0, kAxis1, 1, 1); },
       [](const DrramStatus& s, const card::AxisState&) {
         EXPECT_EQ(AxisWord(s, 8) & 0x40, 0x40);
         EXPECT_EQ(AxisWord(s, 11) & 0x40, 0);
       }},
      {"servo ready, logic 0 sent inverted", [] { return ro730_set_ready(0, kAxis1, 0, 0); },
       [](const DrramStatus& s, const card::AxisState&) {
         EXPECT_EQ(AxisWord(s, 8) & 0x40, 0);
         EXPECT_EQ(AxisWord(s, 11) & 0x40, 0x40);
       }},
      {"axis I/O filter", [] { return ro730_set_axis_io_filter(0, kAxis1, 1, 9, 2); }, nullptr},
      {"general input filter", [] { return ro730_set_di_filter(0, 1, 12, 5); }, nullptr},
      {"latch", [] { return ro730_latch_config(0, kAxis1, 1, 1); },
       [](const DrramStatus& s, const card::AxisState& ax) {
         EXPECT_EQ(ax.latch_word, 3);
         EXPECT_EQ(AxisWord(s, 14), 3);
       }},
      {"compare trigger", [] { return ro730_cmptrig_config(0, kAxis1, 1, 1, 5, 0, 1, 100, 1000); },
       [](const DrramStatus& s, const card::AxisState& ax) {
         EXPECT_EQ(ax.cmp_value, 1000);
         // The pitch is passed as 100 and held on the card as -100, while the compare value 1000
         // arrives unchanged.
         EXPECT_EQ(ax.cmp_pitch, -100);
         EXPECT_EQ(AxisWord(s, 18), 0x4000);  // compare trigger active
       }},
      {"compare trigger off", [] { return ro730_cmptrig_config(0, kAxis1, 0, 0, 0, 0, 0, 0, 0); },
       [](const DrramStatus& s, const card::AxisState&) { EXPECT_EQ(AxisWord(s, 18), 0); }},
      {"interrupt factor", [] { return ro730_set_int_factor(0, 0x123); },
       [](const DrramStatus& s, const card::AxisState&) {
         EXPECT_EQ(StatusWord(s, kIntFactor), 0x123);
         EXPECT_EQ(StatusWord(s, kSystemIntMask), 0x40);
       }},
      {"general output", [] { return ro730_set_gdo(0, 1, 1); },
       [](const DrramStatus& s, const card::AxisState&) { EXPECT_EQ(StatusWord(s, kGeneralOutputs) & 0x2, 0x2); }},
      {"servo on", [] { return ro730_servo_on(0, kAxis1, 1, 0); },
       [](const DrramStatus& s, const card::AxisState&) { EXPECT_EQ(AxisWord(s, 10) & 0x1000, 0x1000); }},
  };
  for (const ConfigCase& c : cases) {
    // A refused call ends the test at once, since the checks and later cases would otherwise be
    // judged on a state that was never set.
    ASSERT_EQ(c.call(), SUCCESS_NO_ERROR) << c.what;
    Periods();
    const DrramStatus s = ReadStatusArea();
    // Calling an empty std::function throws, so the filter cases, which have no check, must be
    // passed over here.
    if (c.check) c.check(s, AxisOnCard(kAxis));
  }
  // The filters are not shown in the status area: the DSP took both commands without refusal.
  EXPECT_EQ(LastResultOf(0x1018), 0);
  EXPECT_EQ(LastResultOf(0x1003), 0);
}

TEST_F(ConfigStatus, DspRefusalOfASettingReachesTheCaller) {
  // The refusal is armed for one command only, so the first call below fails and the identical
  // second one goes through. The cast turns -2007 into the 16-bit word 0xF829 that the DSP would
  // report.
  test_->RefuseCode(0x101B, 1, static_cast<std::uint16_t>(-2007));
  EXPECT_EQ(ro730_set_enc_cfg(0, kAxis1, 2, 0), ERROR_DSP_CMD_NOT_ALLOWED);
  // Neither call sends mode 1, so finding it here shows the refused command left the earlier mode
  // in place.
  EXPECT_EQ(AxisOnCard(kAxis).enc_mode, 1);
  EXPECT_EQ(ro730_set_enc_cfg(0, kAxis1, 2, 0), SUCCESS_NO_ERROR);
  EXPECT_EQ(AxisOnCard(kAxis).enc_mode, 2);
}

TEST_F(ConfigStatus, MechanicalParameterSetsTheSpeedRangeFromTheCard) {
  ASSERT_EQ(ro730_set_mech_param(0, kAxis1, 0, 50000.0f), SUCCESS_NO_ERROR);
  float params[5] = {};
  ASSERT_EQ(ro730_get_mech_param(0, kAxis1, params), SUCCESS_NO_ERROR);
  EXPECT_EQ(params[0], 50000.0f);
  EXPECT_EQ(AxisOnCard(kAxis).mech_param[0], 50000.0f);
  // The maximum itself is still in range and one above it is not, which pins the comparison as
  // inclusive.
  EXPECT_EQ(library::CheckSpeedRange(0, kAxis1, 50000), 1);
  EXPECT_EQ(library::CheckSpeedRange(0, kAxis1, 50001), 0);
  EXPECT_EQ(library::CheckSpeedRange(0, 0x01, 50001), 1);  // the other axes keep theirs
  // The DSP refuses a maximum of 0; the cache keeps the last accepted one.
  EXPECT_EQ(ro730_set_mech_param(0, kAxis1, 0, 0.0f), ERROR_DSP_SPEED_VALUE);
  EXPECT_EQ(library::CheckSpeedRange(0, kAxis1, 50000), 1);
}

// The settings whose driver routines may not be written yet: each either reaches the card or is refused
// with the driver's not-supported word; the test is skipped while any is refused so.
TEST_F(ConfigStatus, ControlParametersFeedbackServoPeriodAndSoftLimits) {
  // The exports return a signed 16-bit value, so the word must be converted the same way. Compared
  // as a plain int, 0x8064 is 32868 while the returned value is -32668, and the two would never
  // match.
  constexpr std::int16_t kNotSupported = static_cast<std::int16_t>(0x8064);
  std::string missing;
  // Returns true only on success, so a caller reads back only a setting that was accepted. A
  // not-supported result is noted by name and the run goes on; any other error fails the test at
  // this point but still lets the next setting be tried.
  auto run = [&](const char* what, std::int16_t result) {
    if (result == kNotSupported) {
      missing += std::string(missing.empty() ? "" : ", ") + what;
      return false;
    }
    EXPECT_EQ(result, SUCCESS_NO_ERROR) << what;
    return result == SUCCESS_NO_ERROR;
  };
  if (run("control parameter", ro730_ctrl_param_set(0, kAxis1, 3, 2.5f))) {
    Periods();
    AxisInfo info{};
    ASSERT_EQ(ro730_axisinfo_get(0, kAxis1, &info), SUCCESS_NO_ERROR);
    EXPECT_EQ(info.controlParams[3], 2.5f);
  }
  if (run("position feedback", ro730_pos_feedback_src_set(0, kAxis1, 1))) {
    EXPECT_EQ(AxisOnCard(kAxis).pos_src, 1);
  }
  if (run("speed feedback", ro730_speed_feedback_src_set(0, kAxis1, 1))) {
    EXPECT_EQ(AxisOnCard(kAxis).speed_src, 1);
  }
  if (run("servo period", ro730_set_servo_period(0, 200))) {
    Periods();
    EXPECT_EQ(StatusWord(ReadStatusArea(), card::addr::kServoPeriod), 200);
  }
  if (run("software limits", ro730_set_softlimit(0, kAxis1, 1, 1, 500.0f, -500.0f))) {
    EXPECT_EQ(AxisOnCard(kAxis).softlimit_plus, 500.0f);
    EXPECT_EQ(AxisOnCard(kAxis).softlimit_minus, -500.0f);
  }
  // Checked last so that a single run names every unsupported setting, joined by commas, instead
  // of stopping at the first.
  EXPECT_TRUE(missing.empty()) << "the driver does not carry out: " << missing;
}

TEST_F(ConfigStatus, CountersAreSetAndReadBack) {
  // Three different values with mixed signs, so a counter written to or read from another one's
  // place, or a lost sign, shows up below.
  ASSERT_EQ(ro730_set_position(0, kAxis1, -1234), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_set_cmdcounter(0, kAxis1, 5000), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_set_enccounter(0, kAxis1, -77), SUCCESS_NO_ERROR);
  Periods();
  std::int32_t value = 0;
  ASSERT_EQ(ro730_get_position(0, kAxis1, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, -1234);
  ASSERT_EQ(ro730_get_cmdcounter(0, kAxis1, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, 5000);
  ASSERT_EQ(ro730_get_enccounter(0, kAxis1, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, -77);
  ASSERT_EQ(ro730_get_speed(0, kAxis1, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, 0);
  AxisInfo info{};
  ASSERT_EQ(ro730_axisinfo_get(0, kAxis1, &info), SUCCESS_NO_ERROR);
  EXPECT_EQ(info.encoderCounter, -77);
  EXPECT_EQ(info.commandCounter, 5000.0f);
  EXPECT_EQ(info.speed, 0.0f);

  // A latch edge with the latch enabled holds the encoder counter.
  ASSERT_EQ(ro730_latch_config(0, kAxis1, 1, 0), SUCCESS_NO_ERROR);
  // The edge must come after the latch is enabled. Nothing has moved since the encoder counter was
  // set, so the latched value has to be the same -77.
  test_->LatchEdge(kAxis);
  Periods();
  ASSERT_EQ(ro730_get_latch(0, kAxis1, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, -77);

  // The ring sets the length and clears the encoder counter.
  ASSERT_EQ(ro730_set_enc_vring(0, kAxis1, 1000), SUCCESS_NO_ERROR);
  Periods();
  EXPECT_EQ(AxisOnCard(kAxis).ring_length, 1000);
  ASSERT_EQ(ro730_get_enccounter(0, kAxis1, &value), SUCCESS_NO_ERROR);
  // The counter held -77 just before, so 0 can only come from setting the ring.
  EXPECT_EQ(value, 0);
  // 0x80000000 is one more than the largest signed 32-bit value, 2147483647. The refusal must
  // leave the earlier length of 1000 on the card.
  EXPECT_EQ(ro730_set_enc_vring(0, kAxis1, 0x80000000u), ERROR_INVALID_RING_COUNTER);
  EXPECT_EQ(AxisOnCard(kAxis).ring_length, 1000);

  // The ring cannot change while the compare trigger runs.
  ASSERT_EQ(ro730_cmptrig_config(0, kAxis1, 1, 0, 0, 1, 0, 10, 100), SUCCESS_NO_ERROR);
  Periods();
  EXPECT_EQ(ro730_set_enc_vring(0, kAxis1, 500), ERROR_CONFLICT_WITH_CMPTRIG);
}

TEST_F(ConfigStatus, OutputBitsFollowTheOutputs) {
  // The setters differ in their parameters and are wrapped to take just the value; the getters
  // share one signature and are plain function pointers. Servo on and axis output 0 are read
  // through the same getter.
  const struct {
    const char* what;
    std::function<std::int16_t(std::uint8_t)> set;
    std::int16_t (*get)(std::uint8_t, std::uint16_t, std::uint8_t*);
  } outputs[] = {
      {"servo on", [](std::uint8_t v) { return ro730_servo_on(0, kAxis1, v, 0); }, ro730_get_out1_status},
      {"ERC", [](std::uint8_t v) { return ro730_set_erc(0, kAxis1, v); }, ro730_get_out2_status},
      {"alarm reset", [](std::uint8_t v) { return ro730_set_alarm_reset(0, kAxis1, v); }, ro730_get_out3_status},
      {"axis output 0", [](std::uint8_t v) { return ro730_axis_io_set(0, kAxis1, 0, v); }, ro730_get_out1_status},
  };
  for (const auto& o : outputs) {
    // On first, then off, so each output is left at 0. The axis output 0 case therefore cannot
    // pass on a bit that servo on left set.
    for (std::uint8_t v : {1, 0}) {
      ASSERT_EQ(o.set(v), SUCCESS_NO_ERROR) << o.what;
      Periods();
      // 9 is neither expected value, so a getter that reports success without writing its result
      // is caught.
      std::uint8_t bit = 9;
      ASSERT_EQ(o.get(0, kAxis1, &bit), SUCCESS_NO_ERROR) << o.what;
      EXPECT_EQ(bit, v) << o.what;
    }
  }
}

TEST_F(ConfigStatus, GeneralInputsAndInterruptStatus) {
  test_->SetGeneralInput(14, true);
  test_->SetGeneralInput(3, false);
  Periods();
  std::uint8_t value = 9;
  ASSERT_EQ(ro730_get_general_di(0, 14, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(ro730_get_general_di(0, 3, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, 0);
  std::uint16_t inputs = 0;
  ASSERT_EQ(ro730_get_all_general_di(0, &inputs), SUCCESS_NO_ERROR);
  EXPECT_EQ(inputs & (1u << 14), 1u << 14);
  EXPECT_EQ(inputs & (1u << 3), 0u);

  // The interrupt status is the AND of the two interrupt words of the status area.
  test_->SetGeneralInput(2, true);
  // 0x7FF enables bits 0 to 10, which includes bit 2 (0x4), the one general input 2 shows up in.
  ASSERT_EQ(ro730_set_int_factor(0, 0x7FF), SUCCESS_NO_ERROR);
  Periods();
  std::uint16_t status = 0;
  ASSERT_EQ(ro730_get_int_status(0, &status), SUCCESS_NO_ERROR);
  // Taken without running the card since the status call, so both sides of the comparison describe
  // the same moment.
  const DrramStatus s = ReadStatusArea();
  EXPECT_EQ(status, s.statusWords[28] & s.statusWords[29]);
  EXPECT_EQ(status & 0x4, 0x4);
  // 0x003 leaves only bits 0 and 1 enabled. Input 2 is still on, so bit 2 disappearing from the
  // status is the work of the factor alone.
  ASSERT_EQ(ro730_set_int_factor(0, 0x003), SUCCESS_NO_ERROR);
  Periods();
  ASSERT_EQ(ro730_get_int_status(0, &status), SUCCESS_NO_ERROR);
  EXPECT_EQ(status & 0x4, 0);
}

TEST_F(ConfigStatus, MdiStatusFollowsTheAlarmInput) {
  ASSERT_EQ(ro730_set_alarm(0, kAxis1, 1, 1), SUCCESS_NO_ERROR);
  Periods();
  // Read after the alarm is configured, so the later difference comes from the input changing and
  // not from the setting.
  std::uint16_t quiet = 0;
  ASSERT_EQ(ro730_get_mdi_status(0, kAxis1, &quiet), SUCCESS_NO_ERROR);
  test_->SetAxisAlarm(kAxis, true);
  Periods();
  std::uint16_t alarmed = 0;
  ASSERT_EQ(ro730_get_mdi_status(0, kAxis1, &alarmed), SUCCESS_NO_ERROR);
  EXPECT_NE(quiet, alarmed);
  EXPECT_EQ(alarmed & 0xFC00, 0);
  // Preset to all ones so that the expected 0 has to be written by the call.
  std::uint16_t errors = 0xFFFF;
  ASSERT_EQ(ro730_get_error_status(0, kAxis1, &errors), SUCCESS_NO_ERROR);
  EXPECT_EQ(errors, 0);  // no motion ended yet
}

// A relative T-curve move of one axis sent as the move exports send it (their family is built elsewhere):
// the request, its wait and its finish notice, through the library's frame.
std::int16_t StartMove(std::uint16_t mask, float speed, float accel, std::int32_t distance) {
  // Each packed float takes two parameter slots, which is why the indexes go up by 2. The mask
  // must have exactly one bit set: the direction slot is found from its lowest bit, and a mask of
  // 0 would give index 24 + 16, outside the six axis slots.
  RequestBlock block{};
  block.params[0] = mask;
  block.params[1] = kProfileTCurve;
  PackFloat(100.0f, block, 2);
  PackFloat(speed, block, 4);
  PackFloat(100.0f, block, 6);
  PackFloat(accel, block, 8);
  PackFloat(accel, block, 10);
  PackFloat(static_cast<float>(distance), block, 12);
  // Slots 24 to 29 hold one direction per axis, with 0xFF for those not moving. For mask 0x02 the
  // trailing zero count is 1, so slot 25 gets 1 for a positive distance and 0 otherwise.
  for (int a = 0; a < 6; ++a) block.params[24 + a] = 0xFF;
  block.params[24 + std::countr_zero(mask)] = distance > 0 ? 1 : 0;
  const os::Handle handle = library::HandleOf(0);
  if (!library::SendRequest(handle, RO730_IOCTL_MOVE, block)) return ERROR_T_MOVE_START;
  // A request that was delivered can still have been refused by the driver, whose own result word
  // is in the block and has to be mapped to a library code.
  if (block.result != RO730KE_Success) return library::MapDriverStatus(block.result, mask);
  // The wait comes before the finish setup, so no finish notice is configured for a move that
  // failed. Both calls are given the same 0x616.
  const std::int16_t waited = library::WaitPosted(handle, block, true, 0x616);
  if (waited != SUCCESS_NO_ERROR) return waited;
  return library::RTCFinishConfig(handle, mask, 0x616);
}

// The peaks start at 0 and are gathered while the axis moves. Speed is kept with its sign, so a
// purely negative move leaves peakSpeed at 0; acceleration is kept as a magnitude, so braking
// counts too.
struct MotionEnd {
  std::uint8_t done = 0;
  std::uint16_t finish = 0;
  int polls = 0;
  std::int32_t peakSpeed = 0;
  std::int32_t peakAcc = 0;
};

// Polls motion done as a page's timer does, one DSP period between polls, until the axis is done.
MotionEnd PollUntilDone(card::CardTestInterface& card, std::uint16_t mask) {
  MotionEnd end;
  // The bound keeps a stuck axis from hanging the test. In that case done stays 0 and the caller
  // must check it. The count goes up only after a step, so polls equals the number of periods run,
  // and 0 means the axis was done at the first look.
  for (; end.polls < 20000; ++end.polls) {
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(ro730_motion_done(0, mask, &end.done, &end.finish), SUCCESS_NO_ERROR);
    if (end.done) break;
    std::int32_t v = 0;
    if (ro730_get_speed(0, mask, &v) == SUCCESS_NO_ERROR) end.peakSpeed = std::max(end.peakSpeed, v);
    if (ro730_get_acc(0, mask, &v) == SUCCESS_NO_ERROR) end.peakAcc = std::max(end.peakAcc, std::abs(v));
    // Time on the card has to be moved on here, or the next poll would look at the same DSP period
    // again.
    card.Step(1);
  }
  return end;
}

TEST_F(ConfigStatus, MotionDoneReportsTheFinishStatusOfAMove) {
  std::uint8_t done = 0;
  std::uint16_t finish = 0xFFFF;
  ASSERT_EQ(ro730_motion_done(0, kAxis1, &done, &finish), SUCCESS_NO_ERROR);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(finish, 0);

  // Reaching 20000 at 200000 takes about 20000² / (2 × 200000) = 1000 pulses, and braking about as
  // many. A distance of 3000 therefore leaves room for full speed, which the peak checks below
  // depend on.
  ASSERT_EQ(StartMove(kAxis1, 20000.0f, 200000.0f, 3000), SUCCESS_NO_ERROR);
  const MotionEnd end = PollUntilDone(*test_, kAxis1);
  ASSERT_EQ(end.done, 1);
  // At least one poll must have found the axis still moving, otherwise the peaks would say
  // nothing.
  EXPECT_GT(end.polls, 0);
  EXPECT_EQ(end.finish, DRIVE_FINISH_OUTPUT_FIXED_PULSE);
  EXPECT_GT(end.peakSpeed, 10000);
  EXPECT_LE(end.peakSpeed, 20001);
  EXPECT_GT(end.peakAcc, 0);
  std::int32_t position = 0;
  ASSERT_EQ(ro730_get_cmdcounter(0, kAxis1, &position), SUCCESS_NO_ERROR);
  // The move is relative, so this also relies on the command counter standing at 0 beforehand.
  EXPECT_EQ(position, 3000);
}

TEST_F(ConfigStatus, MoveIntoTheConfiguredLimitEndsWithTheLimitFinish) {
  // The 500.0 lies inside the 5000 pulse move, so the axis runs into that switch on the way. It is
  // still accelerating there, at roughly sqrt(2 × 200000 × 500) = 14142.
  test_->SetSwitchPositions(kAxis, -1e7, 500.0, -1e4);
  ASSERT_EQ(ro730_set_limit(0, kAxis1, 0, 1), SUCCESS_NO_ERROR);
  ASSERT_EQ(StartMove(kAxis1, 20000.0f, 200000.0f, 5000), SUCCESS_NO_ERROR);
  const MotionEnd end = PollUntilDone(*test_, kAxis1);
  ASSERT_EQ(end.done, 1);
  // Only the limit bits are compared, so other finish bits may be set as well.
  EXPECT_EQ(end.finish & DRIVE_FINISH_WITH_LIMIT_POSITIVE, DRIVE_FINISH_WITH_LIMIT_POSITIVE);
  std::uint16_t errors = 0;
  ASSERT_EQ(ro730_get_error_status(0, kAxis1, &errors), SUCCESS_NO_ERROR);
  EXPECT_NE(errors, 0);
  std::int32_t position = 0;
  ASSERT_EQ(ro730_get_cmdcounter(0, kAxis1, &position), SUCCESS_NO_ERROR);
  // Only falling short of the target is required; the exact stopping point is left open.
  EXPECT_LT(position, 5000);
}

TEST_F(ConfigStatus, MotionDoneOfTheUnusedAxisWordIsRefusedNotMoving) {
  std::uint8_t done = 7;
  std::uint16_t finish = 7;
  // The expected value is the driver's own word narrowed to the export's return type, not one of
  // the library's error codes.
  EXPECT_EQ(ro730_motion_done(0, kUnusedAxis, &done, &finish), static_cast<std::int16_t>(RO730KE_InvalidAxis));
}

TEST_F(ConfigStatus, StatusAreaMatchesTheSnapshotLayout) {
  ASSERT_EQ(ro730_set_limit(0, kAxis1, 1, 2), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_set_position(0, kAxis1, 4321), SUCCESS_NO_ERROR);
  Periods(3);
  // The snapshot is taken first and the card's memory is read directly afterwards. No period may
  // run in between, or changing values would differ for no fault of the layout.
  const DrramStatus s = ReadStatusArea();
  const std::vector<std::uint32_t> entries = EntriesOf(s);
  int compared = 0;
  for (int n = 0; n < kSnapshotEntryCount; ++n) {
    const SnapshotSource source = SnapshotEntrySource(n);
    std::uint32_t expected = 0;
    std::uint32_t got = entries[static_cast<std::size_t>(n)];
    switch (source.width) {
      case SnapshotWidth::kWord:
        expected = test_->ReadWord(source.address);
        got &= 0xFFFF;
        break;
      case SnapshotWidth::kByte:
        // The card is read in 16-bit words, so a byte comes from the even address below it:
        // address 5 reads the word at 4 and shifts by 8, address 4 shifts by 0. The entry itself
        // is not masked, so its upper bits must be zero.
        expected = test_->ReadWord(source.address & ~1) >> (8 * (source.address & 1)) & 0xFF;
        break;
      case SnapshotWidth::kDword:
        expected = static_cast<std::uint32_t>(test_->ReadI32(source.address));
        break;
      case SnapshotWidth::kDriverValue:
        // Leaves this pass of the for loop, not just the switch, so an entry supplied by the
        // driver is neither compared nor counted.
        continue;
    }
    EXPECT_EQ(got, expected) << "entry " << n << " at " << source.address;
    ++compared;
  }
  // Exactly one entry may come from the driver. Without this count, entries wrongly marked as
  // driver values would drop out of the comparison unnoticed.
  EXPECT_EQ(compared, kSnapshotEntryCount - 1);
  EXPECT_EQ(s.statusWords[0], 0x1130);   // the DSP version
  EXPECT_EQ(s.statusWords[22], 0x0210);  // the FPGA version
  EXPECT_EQ(s.lastInterruptCode, 0);
  EXPECT_EQ(s.axisValues[kAxis][22], 4321.0f);  // the position, value 22 of the axis block (1112)
}

}  // namespace
}  // namespace ro730::system_testing
