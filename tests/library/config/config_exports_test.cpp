// The configuration exports against a scripted driver: the requests and words each sends, its checks, its
// failure codes, refusals, DSP errors while waiting, the finish notices, and the speed range cached from
// the mechanical parameters.
#include <cmath>
#include <functional>
#include <limits>

#include "library/card_table.h"
#include "library/result_codes.h"
#include "tests/library/config/exports_fixture.h"

namespace ro730::library::testing {
namespace {

using Config = ExportsTest;

// Runs the configuration exports against a scripted driver and compares the requests, words and
// result codes of each. Tables of calls cover the words sent, the argument checks and the failed
// requests, and single tests then cover refusals, DSP errors and the speed range kept per axis.
// Setting a mechanical parameter links two requests: the set is waited for, then a read-back
// refreshes that axis's cache, which CheckSpeedRange consults. The tests share the recorded
// requests and the scripted handlers, so loops clear or restore them between cases. The mask 0x04
// is bit 2, which selects cache index 2.
constexpr std::uint16_t kAxis2 = 0x04;

// One successful export call with the exact requests it must send, in order. The text names the
// row when a check fails.
struct WordsCase {
  const char* what;
  // Some rows capture local floats by reference, which a plain function pointer could not hold.
  std::function<std::int16_t()> call;
  std::vector<Expected> requests;  // the finish notice included, where the export sends one
};

TEST_F(Config, EachExportSendsItsRequestsAndWords) {
  // The floats are locals so that the call and the expected words use the same value; LowF and
  // HighF give the two words, low word first.
  const float f = 12.5f;
  const float lo = -1000.0f;
  const float hi = 2000.0f;
  // Zeros in the lists also pin down arguments that are not sent: the 99 given to set_enc_cfg and
  // the 55 given to servo_on must not show up. For the compare trigger, direction 0 negates the
  // pitch, so 100 goes out as 0xFF9C, 0xFFFF, while direction 1 sends it unchanged. When the
  // trigger is disabled, start and interval are skipped. With pulse level 1, the level request's
  // extra word is 0 in mode 0 and 1 in mode 2.
  const WordsCase cases[] = {
      {"ctrl_param_set", [&] { return ro730_ctrl_param_set(0, kAxis2, 9, f); },
       {{RO730_IOCTL_SET_CTRL_PARAM, {kAxis2, 9, LowF(f), HighF(f), 0}}}},
      {"set_pls_cfg mode 0", [] { return ro730_set_pls_cfg(0, kAxis2, 0, 1, 0); },
       {{RO730_IOCTL_SET_PULSE_MODE, {kAxis2, 0, 0}},
        {RO730_IOCTL_SET_PULSE_LEVEL, {kAxis2, 1, 0, 0}},
        {RO730_IOCTL_SET_PULSE_DIRECTION, {kAxis2, 0, 0}}}},
      {"set_pls_cfg mode 2", [] { return ro730_set_pls_cfg(0, kAxis2, 2, 1, 0); },
       {{RO730_IOCTL_SET_PULSE_MODE, {kAxis2, 2, 0}},
        {RO730_IOCTL_SET_PULSE_LEVEL, {kAxis2, 1, 1, 0}},
        {RO730_IOCTL_SET_PULSE_DIRECTION, {kAxis2, 0, 0}}}},
      {"set_pls_cfg mode 3 direction 1", [] { return ro730_set_pls_cfg(0, kAxis2, 3, 0, 1); },
       {{RO730_IOCTL_SET_PULSE_MODE, {kAxis2, 3}},
        {RO730_IOCTL_SET_PULSE_LEVEL, {kAxis2, 0, 0}},
        {RO730_IOCTL_SET_PULSE_DIRECTION, {kAxis2, 1, 0}}}},
      {"set_enc_cfg", [] { return ro730_set_enc_cfg(0, kAxis2, 4, 99); },
       {{RO730_IOCTL_SET_ENC_CFG, {kAxis2, 4, 0}}}},
      {"set_limit", [] { return ro730_set_limit(0, kAxis2, 1, 2); },
       {{RO730_IOCTL_SET_INPUT_LOGIC, {kAxis2, 0, 1}},
        {RO730_IOCTL_SET_INPUT_LOGIC, {kAxis2, 1, 1}},
        {RO730_IOCTL_SET_INPUT_ENABLE, {kAxis2, 0, 2}},
        {RO730_IOCTL_SET_INPUT_ENABLE, {kAxis2, 1, 2}},
        {RO730_IOCTL_RTC_FINISH, {kAxis2, 0x635}}}},
      {"set_inp", [] { return ro730_set_inp(0, kAxis2, 1, 0); },
       {{RO730_IOCTL_SET_INPUT_LOGIC, {kAxis2, 5, 0}},
        {RO730_IOCTL_SET_INPUT_ENABLE, {kAxis2, 5, 1}},
        {RO730_IOCTL_RTC_FINISH, {kAxis2, 0x636}}}},
      {"set_ready inverts logic 1", [] { return ro730_set_ready(0, kAxis2, 1, 1); },
       {{RO730_IOCTL_SET_INPUT_LOGIC, {kAxis2, 6, 0}},
        {RO730_IOCTL_SET_INPUT_ENABLE, {kAxis2, 6, 1}},
        {RO730_IOCTL_RTC_FINISH, {kAxis2, 0x637}}}},
      {"set_ready inverts logic 0", [] { return ro730_set_ready(0, kAxis2, 0, 0); },
       {{RO730_IOCTL_SET_INPUT_LOGIC, {kAxis2, 6, 1}},
        {RO730_IOCTL_SET_INPUT_ENABLE, {kAxis2, 6, 0}},
        {RO730_IOCTL_RTC_FINISH, {kAxis2, 0x637}}}},
      {"set_alarm", [] { return ro730_set_alarm(0, kAxis2, 1, 1); },
       {{RO730_IOCTL_SET_INPUT_LOGIC, {kAxis2, 4, 1}},
        {RO730_IOCTL_SET_INPUT_ENABLE, {kAxis2, 4, 1}},
        {RO730_IOCTL_RTC_FINISH, {kAxis2, 0x62E}}}},
      {"set_axis_io_filter enabled", [] { return ro730_set_axis_io_filter(0, kAxis2, 1, 9, 2); },
       {{RO730_IOCTL_SET_AXIS_IO_FILTER, {kAxis2, 9, 2, 0}}}},
      {"set_axis_io_filter disabled sends delay 0", [] { return ro730_set_axis_io_filter(0, kAxis2, 0, 5, 77); },
       {{RO730_IOCTL_SET_AXIS_IO_FILTER, {kAxis2, 5, 0, 0}}}},
      {"set_di_filter", [] { return ro730_set_di_filter(0, 1, 12, 5); },
       {{RO730_IOCTL_SET_DI_FILTER, {12, 5, 0}}}},
      {"set_di_filter disabled", [] { return ro730_set_di_filter(0, 0, 3, 9); },
       {{RO730_IOCTL_SET_DI_FILTER, {3, 0, 0}}}},
      {"servo_on", [] { return ro730_servo_on(0, kAxis2, 1, 55); }, {{RO730_IOCTL_SERVO_ON, {kAxis2, 1, 0}}}},
      {"set_erc", [] { return ro730_set_erc(0, kAxis2, 1); }, {{RO730_IOCTL_SET_AXIS_OUTPUT, {kAxis2, 1, 1, 0}}}},
      {"set_alarm_reset", [] { return ro730_set_alarm_reset(0, kAxis2, 0); },
       {{RO730_IOCTL_SET_AXIS_OUTPUT, {kAxis2, 2, 0, 0}}}},
      {"cmptrig_config enabled, direction 0", [] { return ro730_cmptrig_config(0, kAxis2, 1, 1, 15, 0, 1, 100, -5); },
       {{RO730_IOCTL_CMPTRIG_START, {kAxis2, 0xFFFB, 0xFFFF, 0}},
        {RO730_IOCTL_CMPTRIG_INTERVAL, {kAxis2, 1, 0xFF9C, 0xFFFF, 0}},
        {RO730_IOCTL_CMPTRIG_CONFIG, {kAxis2, 1, 1, 15, 0}}}},
      {"cmptrig_config enabled, direction 1", [] { return ro730_cmptrig_config(0, kAxis2, 1, 0, 3, 1, 0, 0x7FFF, 70000); },
       {{RO730_IOCTL_CMPTRIG_START, {kAxis2, Low(70000), High(70000)}},
        {RO730_IOCTL_CMPTRIG_INTERVAL, {kAxis2, 0, 0x7FFF, 0}},
        {RO730_IOCTL_CMPTRIG_CONFIG, {kAxis2, 1, 0, 3}}}},
      {"cmptrig_config disabled sends only the configuration",
       [] { return ro730_cmptrig_config(0, kAxis2, 0, 7, 40, 9, 9, 0xFFFF, std::numeric_limits<std::int32_t>::min()); },
       {{RO730_IOCTL_CMPTRIG_CONFIG, {kAxis2, 0, 7, 40, 0}}}},
      {"pos_feedback_src_set", [] { return ro730_pos_feedback_src_set(0, kAxis2, 3); },
       {{RO730_IOCTL_POS_FEEDBACK_SRC_SET, {kAxis2, 3, 0}}}},
      {"speed_feedback_src_set", [] { return ro730_speed_feedback_src_set(0, kAxis2, 2); },
       {{RO730_IOCTL_SPEED_FEEDBACK_SRC_SET, {kAxis2, 2, 0}}}},
      {"set_int_factor", [] { return ro730_set_int_factor(0, 0x7FF); },
       {{RO730_IOCTL_INT_FACTOR_PREPARE, {0, 0}},
        {RO730_IOCTL_SET_INT_FACTOR, {0xFE, 0x40, 0}},
        {RO730_IOCTL_SET_INT_FACTOR, {0xFD, 0x7FF, 0}}}},
      {"latch_config", [] { return ro730_latch_config(0, kAxis2, 1, 1); },
       {{RO730_IOCTL_LATCH_CONFIG, {kAxis2, 1, 1, 0}}}},
      {"axis_io_set", [] { return ro730_axis_io_set(0, kAxis2, 0, 9); },
       {{RO730_IOCTL_SET_AXIS_OUTPUT, {kAxis2, 0, 9, 0}}}},
      {"set_servo_period 3", [] { return ro730_set_servo_period(0, 3); }, {{RO730_IOCTL_SET_SERVO_PERIOD, {3, 0}}}},
      {"set_servo_period 0x7FFF", [] { return ro730_set_servo_period(0, 0x7FFF); },
       {{RO730_IOCTL_SET_SERVO_PERIOD, {0x7FFF}}}},
      {"set_softlimit", [&] { return ro730_set_softlimit(0, kAxis2, 2, 1, lo, hi); },
       {{RO730_IOCTL_SET_SOFTLIMIT, {kAxis2, 2, 1, LowF(lo), HighF(lo), LowF(hi), HighF(hi), 0}}}},
      {"set_gdo", [] { return ro730_set_gdo(0, 2, 1); }, {{RO730_IOCTL_SET_GDO, {2, 1, 0}}}},
  };
  for (const WordsCase& c : cases) {
    // Drops the requests of the previous row, since the list and the wait count below must
    // describe this call alone.
    Forget();
    EXPECT_EQ(c.call(), SUCCESS_NO_ERROR) << c.what;
    ExpectSent(c.requests, c.what);
    // Every settings request was waited for before the next one: one completion check per posted request.
    int posted = 0;
    // The finish notice is sent without a wait and is left out of the count. For set_alarm that
    // means three requests but two completion checks.
    for (const SeenRequest& r : Sent()) posted += r.code == RO730_IOCTL_RTC_FINISH ? 0 : 1;
    EXPECT_EQ(script().Count(RO730_IOCTL_DONE_CHECK), posted) << c.what;
  }
}

// A call with one bad argument and the code it must return. Unlike WordsCase it needs no request
// list, because nothing may be sent.
struct CheckCase {
  const char* what;
  std::function<std::int16_t()> call;
  std::int16_t expected;
};

TEST_F(Config, InvalidArgumentsNeverReachTheCard) {
  // Most limits are probed just outside the accepted range: servo period 2 and 0x8000 are refused,
  // while 3 and 0x7FFF pass in the table above. The longest filter delay depends on the
  // configuration: the input filter takes delay 5 with 12 but not with 3. A disabled filter still
  // has its configuration checked, but its delay is ignored and sent as 0. The compare-trigger
  // rows use enable 1, since a disabled trigger skips the checks of its other arguments.
  const CheckCase cases[] = {
      {"card 8", [] { return ro730_set_enc_cfg(8, 1, 1, 0); }, ERROR_INVALID_CARD_ID},
      {"closed card", [] { return ro730_set_gdo(1, 0, 0); }, ERROR_INVALID_CARD_ID},
      {"two axes", [] { return ro730_servo_on(0, 0x03, 1, 0); }, ERROR_MULTI_AXES_ASSIGNED},
      {"no axis", [] { return ro730_latch_config(0, 0, 1, 1); }, ERROR_NO_VALID_AXIS_ASSIGNED},
      {"ctrl param index 10", [] { return ro730_ctrl_param_set(0, 1, 10, 1.0f); }, ERROR_INVALID_CONTROL_PARAMETER},
      {"mech param index 5", [] { return ro730_set_mech_param(0, 1, 5, 1.0f); }, ERROR_INVALID_RANGE},
      {"pulse mode 5", [] { return ro730_set_pls_cfg(0, 1, 5, 0, 0); }, ERROR_INVALID_PULSE_MODE},
      {"pulse level 2", [] { return ro730_set_pls_cfg(0, 1, 0, 2, 0); }, ERROR_INVALID_PULSE_LEVEL},
      {"pulse direction 2", [] { return ro730_set_pls_cfg(0, 1, 0, 0, 2); }, ERROR_INVALID_PULSE_DIRECTION},
      {"encoder mode 0", [] { return ro730_set_enc_cfg(0, 1, 0, 0); }, ERROR_INVALID_ENCODER_MODE},
      {"encoder mode 5", [] { return ro730_set_enc_cfg(0, 1, 5, 0); }, ERROR_INVALID_ENCODER_MODE},
      {"limit stop mode 3", [] { return ro730_set_limit(0, 1, 0, 3); }, ERROR_INVALID_STOP_MODE},
      {"limit stop mode 0", [] { return ro730_set_limit(0, 1, 0, 0); }, ERROR_INVALID_STOP_MODE},
      {"limit logic 2", [] { return ro730_set_limit(0, 1, 2, 1); }, ERROR_INVALID_LIMIT_LOGIC},
      {"inp enable 2", [] { return ro730_set_inp(0, 1, 2, 0); }, ERROR_INVALID_INP_ENABLE},
      {"inp logic 2", [] { return ro730_set_inp(0, 1, 1, 2); }, ERROR_INVALID_INP_LOGIC_LEVEL},
      {"ready enable 2", [] { return ro730_set_ready(0, 1, 2, 0); }, ERROR_INVALID_RDY_ENABLE},
      {"ready logic 2", [] { return ro730_set_ready(0, 1, 1, 2); }, ERROR_INVALID_RDY_LOGIC_LEVEL},
      {"alarm enable 2", [] { return ro730_set_alarm(0, 1, 2, 0); }, ERROR_INVALID_ALARM_ENABLE},
      {"alarm logic 2", [] { return ro730_set_alarm(0, 1, 1, 2); }, ERROR_INVALID_ALARM_LOGIC_LEVEL},
      {"filter (1, 5, 5)", [] { return ro730_set_axis_io_filter(0, 1, 1, 5, 5); }, ERROR_INVALID_FILTER_DELAY_TIME},
      {"filter (1, 2, 3)", [] { return ro730_set_axis_io_filter(0, 1, 1, 2, 3); }, ERROR_INVALID_FILTER_DELAY_TIME},
      {"filter (1, 10, 4)", [] { return ro730_set_axis_io_filter(0, 1, 1, 10, 4); }, ERROR_INVALID_FILTER_DELAY_TIME},
      {"filter (1, 8, 2)", [] { return ro730_set_axis_io_filter(0, 1, 1, 8, 2); }, ERROR_INVALID_FILTER_CONFIGURATION},
      {"filter (1, 12, 2)", [] { return ro730_set_axis_io_filter(0, 1, 1, 12, 2); }, ERROR_INVALID_FILTER_CONFIGURATION},
      {"filter (0, 8, 0)", [] { return ro730_set_axis_io_filter(0, 1, 0, 8, 0); }, ERROR_INVALID_FILTER_CONFIGURATION},
      {"filter (2, 0, 4)", [] { return ro730_set_axis_io_filter(0, 1, 2, 0, 4); }, ERROR_INVALID_FILTER_ENABLE},
      {"di filter (1, 3, 5)", [] { return ro730_set_di_filter(0, 1, 3, 5); }, ERROR_INVALID_FILTER_DELAY_TIME},
      {"di filter (1, 13, 7)", [] { return ro730_set_di_filter(0, 1, 13, 7); }, ERROR_INVALID_FILTER_DELAY_TIME},
      {"di filter (1, 16, 4)", [] { return ro730_set_di_filter(0, 1, 16, 4); }, ERROR_INVALID_FILTER_CONFIGURATION},
      {"di filter (0, 16, 4)", [] { return ro730_set_di_filter(0, 0, 16, 4); }, ERROR_INVALID_FILTER_CONFIGURATION},
      {"di filter (3, 0, 4)", [] { return ro730_set_di_filter(0, 3, 0, 4); }, ERROR_INVALID_FILTER_ENABLE},
      {"servo on 2", [] { return ro730_servo_on(0, 1, 2, 0); }, ERROR_INVALID_SERVO_SETTING},
      {"erc 2", [] { return ro730_set_erc(0, 1, 2); }, ERROR_INVALID_ERC_SETTING},
      {"alarm reset 2", [] { return ro730_set_alarm_reset(0, 1, 2); }, ERROR_INVALID_ALMRST_SETTING},
      {"cmptrig enable 2", [] { return ro730_cmptrig_config(0, 1, 2, 0, 0, 0, 0, 0, 0); }, ERROR_INVALID_CMPTRIG_ENABLE},
      {"cmptrig logic 2", [] { return ro730_cmptrig_config(0, 1, 1, 2, 0, 0, 0, 0, 0); }, ERROR_INVALID_CMPTRIG_LOGIC},
      {"cmptrig select 16", [] { return ro730_cmptrig_config(0, 1, 1, 0, 16, 0, 0, 0, 0); },
       ERROR_INVALID_CMPTRIG_SELECT},
      {"cmptrig direction 2", [] { return ro730_cmptrig_config(0, 1, 1, 0, 0, 2, 0, 0, 0); },
       ERROR_INVALID_CMPTRIG_DIRECTION},
      {"cmptrig pitch mode 2", [] { return ro730_cmptrig_config(0, 1, 1, 0, 0, 0, 2, 0, 0); },
       ERROR_INVALID_CMPTRIG_PITCH_MODE},
      {"cmptrig pitch 0x8000", [] { return ro730_cmptrig_config(0, 1, 1, 0, 0, 0, 0, 0x8000, 0); },
       ERROR_INVALID_CONST_PITCH},
      {"cmptrig data INT_MIN", [] { return ro730_cmptrig_config(0, 1, 1, 0, 0, 0, 0, 0, INT32_MIN); },
       ERROR_INVALID_CMPTRIG_DATA},
      {"int factor 0x800", [] { return ro730_set_int_factor(0, 0x800); }, ERROR_INVALID_INT_FACTOR},
      {"latch enable 2", [] { return ro730_latch_config(0, 1, 2, 0); }, ERROR_INVALID_LATCH_ENABLE},
      {"latch logic 2", [] { return ro730_latch_config(0, 1, 1, 2); }, ERROR_INVALID_LATCH_LOGIC},
      {"servo period 2", [] { return ro730_set_servo_period(0, 2); }, ERROR_SERVO_PERIOD_SET},
      {"servo period 0x8000", [] { return ro730_set_servo_period(0, 0x8000); }, ERROR_SERVO_PERIOD_SET},
      {"softlimit mode 3", [] { return ro730_set_softlimit(0, 1, 3, 1, 0, 0); }, ERROR_SOFTLIMIT_SET},
      {"softlimit source 0", [] { return ro730_set_softlimit(0, 1, 0, 0, 0, 0); }, ERROR_SOFTLIMIT_SET},
      {"softlimit source 3", [] { return ro730_set_softlimit(0, 1, 0, 3, 0, 0); }, ERROR_SOFTLIMIT_SET},
      {"gdo channel 3", [] { return ro730_set_gdo(0, 3, 0); }, ERROR_INVALID_GDO_CHANNEL},
      {"gdo value 2", [] { return ro730_set_gdo(0, 0, 2); }, ERROR_INVALID_GDO_VALUE},
  };
  for (const CheckCase& c : cases) {
    Forget();
    EXPECT_EQ(c.call(), c.expected) << c.what;
    // The whole record must be empty, so an export may not send even a query or a completion check
    // before it has validated its arguments.
    EXPECT_TRUE(script().seen.empty()) << c.what;
  }
}

// Covers requests that fail in the driver call itself. A refusal word inside an answered block
// takes another path and is tested separately below.
TEST_F(Config, FailedRequestGivesTheExportsOwnCode) {
  const struct {
    const char* what;
    // The request made to fail need not be the first one. The pulse direction is the third request
    // of its export, and the limit row fails only at the enable step, after both logic requests
    // went through.
    std::uint32_t failing;
    std::function<std::int16_t()> call;
    std::int16_t expected;
  } cases[] = {
      {"ctrl param", RO730_IOCTL_SET_CTRL_PARAM, [] { return ro730_ctrl_param_set(0, 1, 0, 1); },
       ERROR_CONTROL_PARAMETER_SET},
      {"mech param set", RO730_IOCTL_SET_MECH_PARAM, [] { return ro730_set_mech_param(0, 1, 0, 1); },
       ERROR_MECHANICAL_PARAMETER_SET},
      {"mech param get", RO730_IOCTL_GET_MECH_PARAM, [] {
         // The array only supplies a valid output pointer, so that the request failure is what
         // decides the result.
         float p[5];
         return ro730_get_mech_param(0, 1, p);
       },
       ERROR_AXIS_MECHANICAL_GET},
      {"pulse direction", RO730_IOCTL_SET_PULSE_DIRECTION, [] { return ro730_set_pls_cfg(0, 1, 1, 0, 0); },
       ERROR_PULSE_MODE_SET},
      {"encoder", RO730_IOCTL_SET_ENC_CFG, [] { return ro730_set_enc_cfg(0, 1, 1, 0); }, ERROR_ENCODER_MODE_SET},
      {"limit", RO730_IOCTL_SET_INPUT_ENABLE, [] { return ro730_set_limit(0, 1, 0, 1); }, ERROR_LIMIT_SENSOR_SET},
      {"inp", RO730_IOCTL_SET_INPUT_LOGIC, [] { return ro730_set_inp(0, 1, 0, 0); }, ERROR_INP_SIGNAL_SET},
      {"ready", RO730_IOCTL_SET_INPUT_LOGIC, [] { return ro730_set_ready(0, 1, 0, 0); }, ERROR_RDY_SIGNAL_SET},
      {"alarm", RO730_IOCTL_SET_INPUT_ENABLE, [] { return ro730_set_alarm(0, 1, 0, 0); }, ERROR_ALARM_SIGNAL_SET},
      {"axis filter", RO730_IOCTL_SET_AXIS_IO_FILTER, [] { return ro730_set_axis_io_filter(0, 1, 0, 0, 0); },
       ERROR_FILTER_SET},
      {"di filter", RO730_IOCTL_SET_DI_FILTER, [] { return ro730_set_di_filter(0, 0, 0, 0); }, ERROR_FILTER_SET},
      {"servo on", RO730_IOCTL_SERVO_ON, [] { return ro730_servo_on(0, 1, 0, 0); }, ERROR_SERVO_ON_SET},
      {"erc", RO730_IOCTL_SET_AXIS_OUTPUT, [] { return ro730_set_erc(0, 1, 0); }, ERROR_ERC_SET},
      {"alarm reset", RO730_IOCTL_SET_AXIS_OUTPUT, [] { return ro730_set_alarm_reset(0, 1, 0); }, ERROR_ALMRST_SET},
      {"cmptrig interval", RO730_IOCTL_CMPTRIG_INTERVAL, [] { return ro730_cmptrig_config(0, 1, 1, 0, 0, 0, 0, 0, 0); },
       ERROR_CMPTRIG_SET},
      {"pos feedback", RO730_IOCTL_POS_FEEDBACK_SRC_SET, [] { return ro730_pos_feedback_src_set(0, 1, 0); },
       ERROR_POS_FEEDBACK_SRC_SET},
      {"speed feedback", RO730_IOCTL_SPEED_FEEDBACK_SRC_SET, [] { return ro730_speed_feedback_src_set(0, 1, 0); },
       ERROR_SPEED_FEEDBACK_SRC_SET},
      {"int factor", RO730_IOCTL_INT_FACTOR_PREPARE, [] { return ro730_set_int_factor(0, 1); }, ERROR_INT_FACTOR_SET},
      {"latch", RO730_IOCTL_LATCH_CONFIG, [] { return ro730_latch_config(0, 1, 0, 0); }, ERROR_CONFIG_LATCH},
      {"axis io", RO730_IOCTL_SET_AXIS_OUTPUT, [] { return ro730_axis_io_set(0, 1, 0, 0); }, ERROR_GENERIC_FAILURE},
      {"servo period", RO730_IOCTL_SET_SERVO_PERIOD, [] { return ro730_set_servo_period(0, 5); },
       ERROR_SERVO_PERIOD_SET},
      {"softlimit", RO730_IOCTL_SET_SOFTLIMIT, [] { return ro730_set_softlimit(0, 1, 0, 1, 0, 0); },
       ERROR_SOFTLIMIT_SET},
      {"gdo", RO730_IOCTL_SET_GDO, [] { return ro730_set_gdo(0, 0, 0); }, ERROR_GENERIC_FAILURE},
  };
  for (const auto& c : cases) {
    Forget();
    // Set after the record is cleared and before the call, so the failure applies to this row's
    // request only.
    script().On(c.failing, FailRequest);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    // The finish notice closes a complete sequence, so it must be missing even when earlier
    // requests of the sequence succeeded.
    EXPECT_EQ(script().Count(RO730_IOCTL_RTC_FINISH), 0) << c.what;
    // Later rows reuse the same codes. The alarm row has to get through the input-logic request
    // that the ready row has just made fail.
    Restore(c.failing);
  }
}

TEST_F(Config, FailureEndsTheExportAndEarlierRequestsStay) {
  // The driver answers the level request but refuses it with a busy word, which this export
  // translates into the conflict code.
  script().On(RO730_IOCTL_SET_PULSE_LEVEL, Refuse(RO730KE_SetPulseLevelBusy));
  EXPECT_EQ(ro730_set_pls_cfg(0, 1, 1, 0, 0), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
  // The mode request was already sent and is not undone, and the direction request never follows.
  // A caller that gets an error here has to reckon with a half-applied configuration.
  ExpectSent({{RO730_IOCTL_SET_PULSE_MODE, {1, 1}}, {RO730_IOCTL_SET_PULSE_LEVEL, {1, 0, 0}}}, "pulse");

  // A refused input request sends no finish notice.
  Forget();
  script().On(RO730_IOCTL_SET_INPUT_ENABLE, Refuse(RO730KE_SetInputEnableBusy));
  EXPECT_EQ(ro730_set_alarm(0, 1, 1, 0), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
  // The logic request before the refused enable did succeed, but the sequence is incomplete and so
  // the notice is held back.
  EXPECT_EQ(script().Count(RO730_IOCTL_RTC_FINISH), 0);
}

TEST_F(Config, DspErrorWhileWaitingIsTranslatedAndEndsTheExport) {
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& b) {
    b.result = RO730KE_CommandError;
    // The DSP's own error number travels in the first answer, while the result word only says that
    // the command failed. The export turns -2013 into its public code.
    b.answers[0] = -2013;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_set_limit(0, 1, 0, 1), ERROR_DSP_INHIBIT_BY_PEL);
  // Sent() leaves out the completion checks, so the size counts just the settings requests. A
  // limit setting normally sends four of them and a notice, and the failed wait cuts that to one.
  EXPECT_EQ(Sent().size(), 1u);  // the first logic request only, and no finish notice
}

TEST_F(Config, CompareTriggerStartRefusalIsTheRawDriverWord) {
  script().On(RO730_IOCTL_CMPTRIG_START, Refuse(RO730KE_CmpTrigStartBusy));
  // The start request is the first of the three and its refusal goes back unchanged, so the
  // expected value is the driver's word cast to the signed return type.
  EXPECT_EQ(ro730_cmptrig_config(0, 1, 1, 0, 0, 0, 0, 10, 0), static_cast<std::int16_t>(RO730KE_CmpTrigStartBusy));
  EXPECT_EQ(Sent().size(), 1u);
  // The later requests translate theirs.
  Forget();
  // The start has to be accepted again, otherwise the export would stop there and the refusal of
  // the configuration request would never be reached.
  script().On(RO730_IOCTL_CMPTRIG_START, AnswerPosted);
  script().On(RO730_IOCTL_CMPTRIG_CONFIG, Refuse(RO730KE_CmpTrigConfigBusy));
  // The same kind of busy refusal now gives the translated code, so what a caller sees depends on
  // which of the three requests was refused.
  EXPECT_EQ(ro730_cmptrig_config(0, 1, 1, 0, 0, 0, 0, 10, 0), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
}

// ---------------------------------------------------------------------------------------------
// Mechanical parameters and the cached speed range

TEST_F(Config, MechanicalParameterRefreshesTheSpeedRange) {
  // The read-back answers five floats as bit patterns, with the maximum speed first. The last
  // three are plain 0, which is also the pattern of 0.0f.
  script().On(RO730_IOCTL_GET_MECH_PARAM, AnswerValues({std::bit_cast<std::int32_t>(50000.0f),
                                                        std::bit_cast<std::int32_t>(2.0f), 0, 0, 0}));
  ASSERT_EQ(ro730_set_mech_param(0, kAxis2, 0, 50000.0f), SUCCESS_NO_ERROR);
  // The order matters: the parameter is set first and then all of them are read back, so the cache
  // takes what the driver now reports.
  ExpectSent({{RO730_IOCTL_SET_MECH_PARAM, {kAxis2, 0, LowF(50000.0f), HighF(50000.0f), 0}},
              {RO730_IOCTL_GET_MECH_PARAM, {kAxis2, 0}}},
             "mech");
  const AxisCache& cache = Cards().records[0].axisCache[2];
  EXPECT_EQ(cache.maxSpeed, 50000u);
  // The minimum stays 1 and is not taken from the answer, where the second value is 2.0 and goes
  // to mechParams[1].
  EXPECT_EQ(cache.minSpeed, 1u);
  EXPECT_EQ(cache.mechParams[1], 2.0f);
  // The maximum itself is allowed and the next integer is not, so the upper limit is inclusive.
  EXPECT_EQ(CheckSpeedRange(0, kAxis2, 50000), 1);
  EXPECT_EQ(CheckSpeedRange(0, kAxis2, 50001), 0);
  // The other axes keep theirs.
  EXPECT_EQ(Cards().records[0].axisCache[1].maxSpeed, static_cast<std::uint32_t>(kDefaultMaxSpeed));

  float params[5] = {};
  ASSERT_EQ(ro730_get_mech_param(0, kAxis2, params), SUCCESS_NO_ERROR);
  EXPECT_EQ(params[0], 50000.0f);
  EXPECT_EQ(params[1], 2.0f);
  // A null pointer and an unreadable one give the same code, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(ro730_get_mech_param(0, kAxis2, BadPointer<float>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_get_mech_param(0, kAxis2, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(Config, FailedReadBackStillPutsTheNewMaximumIntoTheCache) {
  script().On(RO730_IOCTL_GET_MECH_PARAM, FailRequest);
  // The set succeeded and only the read-back failed. The call reports the error, but the new
  // maximum is already in force, so the cache has to follow it.
  EXPECT_EQ(ro730_set_mech_param(0, kAxis2, 0, 30000.0f), ERROR_AXIS_MECHANICAL_GET);
  // 30001 must be refused even though no read-back delivered the limit; it comes from the argument
  // of the set call.
  EXPECT_EQ(CheckSpeedRange(0, kAxis2, 30001), 0);
  EXPECT_EQ(CheckSpeedRange(0, kAxis2, 30000), 1);

  script().On(RO730_IOCTL_GET_MECH_PARAM, Refuse(RO730KE_InvalidAxis));
  // This refused read-back returns the raw driver word, whereas the failed one above gave the
  // export's own code. The cache is updated from the argument in both cases.
  EXPECT_EQ(ro730_set_mech_param(0, kAxis2, 0, std::nanf("")), static_cast<std::int16_t>(RO730KE_InvalidAxis));
  EXPECT_EQ(Cards().records[0].axisCache[2].maxSpeed, 0u);  // NaN allows no speed

  // Another parameter leaves the speed range alone.
  script().On(RO730_IOCTL_GET_MECH_PARAM, FailRequest);
  // 1e10 is larger than the 32-bit maximum of 4294967295, so the cached limit is held at
  // UINT32_MAX and does not wrap to a smaller speed.
  ASSERT_EQ(ro730_set_mech_param(0, kAxis2, 0, 1e10f), ERROR_AXIS_MECHANICAL_GET);
  EXPECT_EQ(Cards().records[0].axisCache[2].maxSpeed, UINT32_MAX);
  // Index 3 is not the maximum speed, so its value 7.0 must not end up in the range when the
  // read-back fails. Only index 0 has that fallback.
  EXPECT_EQ(ro730_set_mech_param(0, kAxis2, 3, 7.0f), ERROR_AXIS_MECHANICAL_GET);
  EXPECT_EQ(Cards().records[0].axisCache[2].maxSpeed, UINT32_MAX);
}

TEST_F(Config, FailedOrRefusedSetKeepsTheCacheAndSkipsTheReadBack) {
  // A copy and not a reference, since a reference would follow later changes and the comparison at
  // the end would always hold.
  const AxisCache before = Cards().records[0].axisCache[2];
  script().On(RO730_IOCTL_SET_MECH_PARAM, FailRequest);
  // First case: the set request itself fails, so the driver took no new value and there is nothing
  // to read back.
  EXPECT_EQ(ro730_set_mech_param(0, kAxis2, 0, 10.0f), ERROR_MECHANICAL_PARAMETER_SET);
  // Second case: the request is accepted and posted, but the DSP reports an error during the wait.
  // Acceptance alone must not change the cache.
  script().On(RO730_IOCTL_SET_MECH_PARAM, AnswerPosted);
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& b) {
    b.result = RO730KE_CommandError;
    b.answers[0] = -1004;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_set_mech_param(0, kAxis2, 0, 10.0f), ERROR_DSP_SPEED_VALUE);
  // The count covers both calls above, so neither of them went on to the read-back.
  EXPECT_EQ(script().Count(RO730_IOCTL_GET_MECH_PARAM), 0);
  EXPECT_EQ(Cards().records[0].axisCache[2].maxSpeed, before.maxSpeed);
}

TEST_F(Config, UnusedAxisWordReachesTheDriverAndNoCacheIsTouched) {
  // 0x80 passes the axis check as an empty position; the driver refuses the axis word and no axis's cache
  // may be indexed by the missing axis.
  script().On(RO730_IOCTL_SET_MECH_PARAM, [](int, RequestBlock& b) {
    // Stands in for the driver's own axis check: the unused-axis word is refused, and other axis
    // words are answered as posted.
    if (b.params[0] == kUnusedAxis) {
      b.result = RO730KE_InvalidAxis;
      return kernel::kStatusSuccess;
    }
    return AnswerPosted(0, b);
  });
  // Copies of all six axis caches, because a write through a wrong index could land on any of
  // them.
  AxisCache before[6];
  for (int a = 0; a < 6; ++a) before[a] = Cards().records[0].axisCache[a];
  // The library lets the word through and the driver is the one to refuse it, so the result is a
  // raw driver word and not ERROR_NO_VALID_AXIS_ASSIGNED.
  EXPECT_EQ(ro730_set_mech_param(0, kUnusedAxis, 0, 10.0f), static_cast<std::int16_t>(RO730KE_InvalidAxis));
  EXPECT_EQ(script().seen.back().block.params[0], kUnusedAxis);
  // Even a driver that accepted it leaves every cache as it was.
  script().On(RO730_IOCTL_SET_MECH_PARAM, AnswerPosted);
  // With the set accepted and the read-back failing, the export reaches the step that stores the
  // new maximum from the argument. That step would need an axis index, which this word does not
  // have.
  script().On(RO730_IOCTL_GET_MECH_PARAM, FailRequest);
  EXPECT_EQ(ro730_set_mech_param(0, kUnusedAxis, 0, 10.0f), ERROR_AXIS_MECHANICAL_GET);
  // A maximum of 10 in any of the six caches would mean that the store went ahead with a made-up
  // index.
  for (int a = 0; a < 6; ++a) EXPECT_EQ(Cards().records[0].axisCache[a].maxSpeed, before[a].maxSpeed) << a;
}

}  // namespace
}  // namespace ro730::library::testing
