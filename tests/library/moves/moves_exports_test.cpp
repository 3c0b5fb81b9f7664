// The single-axis motion exports against a scripted driver: the request words each export sends, its wait and
// finish notice, its refusals in check order, and the codes of failed requests, refusals and DSP errors.
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/library/moves/moves_fixture.h"

namespace ro730::library::testing {
namespace {

using Call = std::function<std::int16_t()>;

// ---------------------------------------------------------------------------------------------
// The moves: one row per export, all on axis 3 (mask 0x08) towards -500.

struct MoveRow {
  const char* name;
  Call call;
  std::uint32_t code;
  std::uint16_t profile;
  // The speeds expected in the request, which are not always the arguments: a constant move
  // repeats its speed as start and driving speed with 0 for both accelerations, and a velocity
  // move uses its one acceleration twice.
  float start, driving, accel, decel;
  // The distance or position sent at word 12. A velocity move has neither and sends its direction
  // there, -1 for direction 0.
  float value;
  std::uint16_t finish;
  // The code returned when the driver fails the move request itself, as opposed to answering it
  // with a refusal.
  std::int16_t failure;
};

std::vector<MoveRow> MoveRows() {
  return {
      {"velocity", [] { return ro730_velocity_move(0, 0x08, 100, 2000, 30000, 0); }, RO730_IOCTL_VELOCITY_MOVE, 0x6565,
       100, 2000, 30000, 30000, -1.0f, 0x603, ERROR_CONTI_MOVE_START},
      {"const", [] { return ro730_const_move(0, 0x08, 2000, -500); }, RO730_IOCTL_MOVE, 0x6565, 2000, 2000, 0, 0,
       -500.0f, 0x616, ERROR_CONST_MOVE_START},
      {"abs const", [] { return ro730_abs_const_move(0, 0x08, 2000, -500); }, RO730_IOCTL_ABS_MOVE, 0x6565, 2000, 2000,
       0, 0, -500.0f, 0x618, ERROR_ABS_CONST_MOVE_START},
      {"t", [] { return ro730_t_move(0, 0x08, 100, 2000, 30000, 40000, -500); }, RO730_IOCTL_MOVE, 0x6565, 100, 2000,
       30000, 40000, -500.0f, 0x616, ERROR_T_MOVE_START},
      {"abs t", [] { return ro730_abs_t_move(0, 0x08, 100, 2000, 30000, 40000, -500); }, RO730_IOCTL_ABS_MOVE, 0x6565,
       100, 2000, 30000, 40000, -500.0f, 0x618, ERROR_ABS_T_MOVE_START},
      {"s", [] { return ro730_s_move(0, 0x08, 100, 2000, 30000, 40000, -500); }, RO730_IOCTL_MOVE, 0x6666, 100, 2000,
       30000, 40000, -500.0f, 0x616, ERROR_S_MOVE_START},
      {"abs s", [] { return ro730_abs_s_move(0, 0x08, 100, 2000, 30000, 40000, -500); }, RO730_IOCTL_ABS_MOVE, 0x6666,
       100, 2000, 30000, 40000, -500.0f, 0x618, ERROR_ABS_S_MOVE_START},
  };
}

TEST_F(MovesTest, EachMoveSendsItsLayoutWaitsForTheRangeAndSendsItsFinishNotice) {
  for (const MoveRow& row : MoveRows()) {
    SCOPED_TRACE(row.name);
    Forget();
    ASSERT_EQ(row.call(), SUCCESS_NO_ERROR);
    const std::vector<SeenRequest> sent = Sent();
    // Two requests are the move and its finish notice. The done check in between is not in this
    // list; Waits() returns it.
    ASSERT_EQ(sent.size(), 2u);
    const RequestBlock& b = sent[0].block;
    EXPECT_EQ(sent[0].code, row.code);
    EXPECT_EQ(b.params[0], 0x08);
    EXPECT_EQ(b.params[1], row.profile);
    EXPECT_EQ(FloatAt(b, 2), row.start);
    EXPECT_EQ(FloatAt(b, 4), row.driving);
    EXPECT_EQ(FloatAt(b, 6), row.start) << "the end speed is the start speed";
    EXPECT_EQ(FloatAt(b, 8), row.accel);
    EXPECT_EQ(FloatAt(b, 10), row.decel);
    // Values are packed, so the value of axis 3 is at word 12, the first place, and the places
    // after it stay 0. Only the direction words below are indexed by axis number.
    EXPECT_EQ(FloatAt(b, 12), row.value);
    for (int k = 14; k < 24; ++k) EXPECT_EQ(b.params[k], 0) << k;
    for (int a = 0; a < 6; ++a) EXPECT_EQ(b.params[24 + a], a == 3 ? 0 : 0xFF) << "direction of axis " << a;
    EXPECT_EQ(b.params[30], 0) << "queue flag";
    // One wait with the three answer words, then the finish notice with the axis.
    const std::vector<SeenRequest> waits = Waits();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].block.selector, kWaitSlotRange);
    // The wait covers the slots that the driver's answer to the move named, first to last.
    EXPECT_EQ(ParamInt(waits[0].block, kDoneCheckValueParam), kFirstSlot);
    EXPECT_EQ(ParamInt(waits[0].block, kDoneCheckExtraParam), kLastSlot);
    EXPECT_EQ(sent[1].code, RO730_IOCTL_RTC_FINISH);
    EXPECT_EQ(sent[1].block.params[kFinishMaskParam], 0x08);
    EXPECT_EQ(sent[1].block.params[kFinishCommandParam], row.finish);
  }
}

TEST_F(MovesTest, EachMoveReportsItsOwnFailureRefusalsAndDspErrors) {
  for (const MoveRow& row : MoveRows()) {
    SCOPED_TRACE(row.name);
    // The steps in this loop build on each other: a handler stays in force until it is replaced,
    // and several rows share a request code, so each one must be put back before the next stage or
    // row relies on it.
    script().On(row.code, FailIt);
    EXPECT_EQ(row.call(), row.failure);
    // A refusal is a request that succeeds with an error in its result word. The shared refusals
    // are translated to the same API code whichever move asked.
    script().On(row.code, RefuseWith(RO730KE_MotionNotDone));
    EXPECT_EQ(row.call(), ERROR_MOTION_NOT_COMPLETE);
    // A limit refusal of axes 0 and 2 passes unchanged.
    script().On(row.code, RefuseWith(static_cast<std::uint16_t>(-6305)));
    // The result word is unsigned 16-bit, so -6305 travels as 59231 and must be read back as a
    // signed value.
    EXPECT_EQ(row.call(), -6305);
    // The move has to be accepted again, or the export would return before it reaches the done
    // check scripted next.
    script().On(row.code, AnswerRange);

    // The DSP refuses the posted move: its code moved into the API range, no finish notice.
    script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& block) {
      block.result = RO730KE_CommandError;
      block.answers[kDoneCheckErrorAnswer] = -2013;
      return kernel::kStatusSuccess;
    });
    Forget();
    // The move request went through and only the wait reports the error, so the code comes from
    // the DSP answer and not from the row's start failure.
    EXPECT_EQ(row.call(), ERROR_DSP_INHIBIT_BY_PEL);
    EXPECT_EQ(script().Count(RO730_IOCTL_RTC_FINISH), 0);
    // Restores the normal done check; with the DSP error still in place the export would never get
    // as far as the finish notice.
    script().On(RO730_IOCTL_DONE_CHECK,
                [](int card, RequestBlock& block) { return Script::Default(card, RO730_IOCTL_DONE_CHECK, block); });

    // The finish notice itself fails.
    script().On(RO730_IOCTL_RTC_FINISH, FailIt);
    // The move has been accepted and waited for by now, yet the caller still gets an error, the
    // one of the notice.
    EXPECT_EQ(row.call(), ERROR_RTC_FINISH_CONFIG);
    // The following rows send finish notices too, so the failure must not outlive this row.
    script().On(RO730_IOCTL_RTC_FINISH,
                [](int card, RequestBlock& block) { return Script::Default(card, RO730_IOCTL_RTC_FINISH, block); });
  }
}

TEST_F(MovesTest, DirectionWordsFollowTheSignOfTheValue) {
  // The three calls use axis 0 with a positive distance, axis 5 with 0, and axis 1 with velocity
  // direction 1. Their direction words would be 24, 29 and 25.
  ASSERT_EQ(ro730_t_move(0, 0x01, 10, 100, 1000, 1000, 250), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_t_move(0, 0x20, 10, 100, 1000, 1000, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_velocity_move(0, 0x02, 10, 100, 1000, 1), SUCCESS_NO_ERROR);
  const std::vector<SeenRequest> sent = Sent();
  // Each call adds a move and a finish notice, so the moves are at the even places 0, 2 and 4.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0].block.params[24], 1);
  EXPECT_EQ(FloatAt(sent[0].block, 12), 250.0f);
  // A distance of 0 is still sent, with no direction.
  EXPECT_EQ(sent[2].code, RO730_IOCTL_MOVE);
  for (int a = 0; a < 6; ++a) EXPECT_EQ(sent[2].block.params[24 + a], 0xFF) << a;
  EXPECT_EQ(FloatAt(sent[2].block, 12), 0.0f);
  // Velocity direction 1 goes out twice: as the value +1.0 and as the direction word of axis 1.
  EXPECT_EQ(FloatAt(sent[4].block, 12), 1.0f);
  EXPECT_EQ(sent[4].block.params[25], 1);
}

TEST_F(MovesTest, ValuesAndSpeedsConvertWithTheirSignedness) {
  // 4000000000 is above the largest signed 32-bit value and would arrive as -294967296 if
  // converted as signed. The position is the lowest 32-bit integer, written as a subtraction
  // because 2147483648 does not fit an int. All three numbers are exact as floats, so plain
  // equality holds.
  ASSERT_EQ(ro730_abs_t_move(0, 0x01, 1, 500000, 4000000000u, 3000000000u, -2147483647 - 1), SUCCESS_NO_ERROR);
  const RequestBlock b = Sent()[0].block;
  EXPECT_EQ(FloatAt(b, 8), 4000000000.0f) << "accelerations are unsigned";
  EXPECT_EQ(FloatAt(b, 10), 3000000000.0f);
  EXPECT_EQ(FloatAt(b, 12), -2147483648.0f) << "positions are signed";
}

// An axis argument of 0x80 names no axis: the library writes no value for it (there is no index to write
// at), sends every direction as none and leaves the refusal to the driver.
TEST_F(MovesTest, AnAxisArgumentWithoutAxisIsSentWithoutValuesAndTheDriverRefuses) {
  // Several rows share a code; setting the same refusal again changes nothing.
  for (const MoveRow& row : MoveRows()) script().On(row.code, RefuseWith(RO730KE_InvalidAxis));
  // Covers a positive and a negative value, a move without acceleration and a velocity move, whose
  // value is made from its direction.
  const std::vector<Call> calls = {
      [] { return ro730_t_move(0, 0x80, 1, 10, 10, 10, 77); },
      [] { return ro730_abs_s_move(0, 0x80, 1, 10, 10, 10, -77); },
      [] { return ro730_const_move(0, 0x80, 10, 77); },
      [] { return ro730_velocity_move(0, 0x80, 1, 10, 10, 1); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    Forget();
    // This refusal reaches the caller with its number unchanged, where others, such as motion not
    // done, are mapped to an API code.
    EXPECT_EQ(calls[i](), static_cast<std::int16_t>(RO730KE_InvalidAxis));
    const std::vector<SeenRequest> sent = Sent();
    // A single request means that no finish notice follows the refusal.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].block.params[0], 0x80);
    // Words 12 to 23 are the value places. A 77 anywhere here would mean that the missing axis had
    // been given an index.
    for (int k = 12; k < 24; ++k) EXPECT_EQ(sent[0].block.params[k], 0) << k;
    for (int a = 0; a < 6; ++a) EXPECT_EQ(sent[0].block.params[24 + a], 0xFF) << a;
  }
}

// ---------------------------------------------------------------------------------------------
// Refusals before any request, in the order of the checks.

struct RefusalRow {
  const char* what;
  Call call;
  // A row may also expect success. Those rows fix the far side of a limit.
  std::int16_t expected;
};

TEST_F(MovesTest, ArgumentRefusalsSendNothing) {
  // The top of the range is inclusive: a driving speed of kMax is accepted and kMax + 1 is
  // refused. Being constexpr, it can be used in the lambdas below without a capture, which they
  // need to stay plain calls.
  constexpr std::uint32_t kMax = static_cast<std::uint32_t>(kDefaultMaxSpeed);
  // Only card 0 is open. Rows with two wrong arguments fix the order of the checks: a velocity
  // move reports its driving speed before its direction, and set mpg and drive start report a bad
  // mask before a closed card. With mask 0, set mpg succeeds although speed 0 is refused as soon
  // as an axis is named. A new row should break one rule, or two on purpose to show which comes
  // first.
  const std::vector<RefusalRow> rows = {
      {"card 8", [] { return ro730_t_move(8, 0x01, 1, 10, 10, 10, 1); }, ERROR_INVALID_CARD_ID},
      {"closed card 1", [] { return ro730_const_move(1, 0x01, 10, 1); }, ERROR_INVALID_CARD_ID},
      {"two axes", [] { return ro730_t_move(0, 0x03, 1, 10, 10, 10, 1); }, ERROR_MULTI_AXES_ASSIGNED},
      {"no axis", [] { return ro730_s_move(0, 0x40, 1, 10, 10, 10, 1); }, ERROR_NO_VALID_AXIS_ASSIGNED},
      {"start above driving", [] { return ro730_t_move(0, 0x01, 11, 10, 10, 10, 1); }, ERROR_INVALID_START_SPEED},
      {"start above driving, abs", [] { return ro730_abs_s_move(0, 0x01, 11, 10, 10, 10, 1); },
       ERROR_INVALID_START_SPEED},
      {"start 0 below the range", [] { return ro730_t_move(0, 0x01, 0, 10, 10, 10, 1); }, ERROR_INVALID_START_SPEED},
      {"driving above the range", [] { return ro730_s_move(0, 0x01, 1, kMax + 1, 10, 10, 1); },
       ERROR_INVALID_DRIVING_SPEED},
      {"driving at the range's top", [] { return ro730_abs_t_move(0, 0x01, 1, kMax, 10, 10, 1); }, SUCCESS_NO_ERROR},
      {"velocity start above driving", [] { return ro730_velocity_move(0, 0x01, 11, 10, 10, 1); },
       ERROR_INVALID_START_SPEED},
      {"velocity direction 2", [] { return ro730_velocity_move(0, 0x01, 1, 10, 10, 2); }, ERROR_INVALID_MOVE_DIRECTION},
      {"velocity driving before direction", [] { return ro730_velocity_move(0, 0x01, 1, kMax + 1, 10, 2); },
       ERROR_INVALID_DRIVING_SPEED},
      {"const speed 0", [] { return ro730_const_move(0, 0x01, 0, 1); }, ERROR_INVALID_DRIVING_SPEED},
      {"abs const speed above", [] { return ro730_abs_const_move(0, 0x01, kMax + 1, 1); }, ERROR_INVALID_DRIVING_SPEED},
      {"home logic 2", [] { return ro730_set_home_cfg(0, 0x01, 2, 0, 0, 1, 0); }, ERROR_INVALID_HOME_LOGIC_LEVEL},
      {"near home logic 2", [] { return ro730_set_home_cfg(0, 0x01, 0, 2, 0, 1, 0); },
       ERROR_INVALID_NEAR_HOME_LOGIC_LEVEL},
      {"index logic 2", [] { return ro730_set_home_cfg(0, 0x01, 0, 0, 2, 1, 0); }, ERROR_INVALID_INDEX_LOGIC_LEVEL},
      {"home mode 0", [] { return ro730_set_home_cfg(0, 0x01, 0, 0, 0, 0, 0); }, ERROR_INVALID_AUTO_HOME_STEP},
      {"home config two axes", [] { return ro730_set_home_cfg(0, 0x05, 0, 0, 0, 1, 0); }, ERROR_MULTI_AXES_ASSIGNED},
      {"home start 0", [] { return ro730_home_start(0, 0x01, 0, 10, 10, 10, 10, 1); }, ERROR_INVALID_START_SPEED},
      {"home driving 0", [] { return ro730_home_start(0, 0x01, 1, 10, 10, 0, 10, 1); }, ERROR_INVALID_DRIVING_SPEED},
      {"home speed above", [] { return ro730_home_start(0, 0x01, 1, 10, 10, 10, kMax + 1, 1); },
       ERROR_INVALID_DRIVING_SPEED},
      {"mpg closed card", [] { return ro730_mpg_config(1, 0, 4, 1, 1, 1); }, ERROR_INVALID_CARD_ID},
      {"mpg pulse mode 5", [] { return ro730_mpg_config(0, 5, 4, 1, 1, 1); }, ERROR_INVALID_PULSE_MODE},
      {"mpg axis source 5", [] { return ro730_mpg_config(0, 0, 5, 1, 1, 1); }, ERROR_INVALID_MPG_AXIS_SOURCE},
      {"mpg gain source 3", [] { return ro730_mpg_config(0, 0, 8, 3, 1, 1); }, ERROR_INVALID_MPG_GAIN_SOURCE},
      {"mpg axis mask 0x40", [] { return ro730_mpg_config(0, 0, 4, 1, 0x40, 1); }, ERROR_NO_VALID_AXIS_ASSIGNED},
      {"set mpg mask 0x41, card closed", [] { return ro730_set_mpg(1, 0x41, 1, 10, 0, 1.0f); },
       ERROR_NO_VALID_AXIS_ASSIGNED},
      {"set mpg closed card", [] { return ro730_set_mpg(1, 0x01, 1, 10, 0, 1.0f); }, ERROR_INVALID_CARD_ID},
      {"set mpg mode 2", [] { return ro730_set_mpg(0, 0x01, 2, 10, 0, 1.0f); }, ERROR_INVALID_MPG_EXP_CONFIG},
      {"set mpg speed 0", [] { return ro730_set_mpg(0, 0x01, 1, 0, 0, 1.0f); }, ERROR_INVALID_MPG_SPEED},
      {"set mpg nothing to set", [] { return ro730_set_mpg(0, 0, 1, 0, 0, 1.0f); }, SUCCESS_NO_ERROR},
      {"stop two axes", [] { return ro730_stop_move(0, 0x11, 0); }, ERROR_MULTI_AXES_ASSIGNED},
      {"hold mask 64", [] { return ro730_drv_hold(0, 64); }, ERROR_NO_VALID_AXIS_ASSIGNED},
      {"start mask 64, card closed", [] { return ro730_drv_start(1, 64); }, ERROR_NO_VALID_AXIS_ASSIGNED},
      {"hold closed card", [] { return ro730_drv_hold(1, 1); }, ERROR_INVALID_CARD_ID},
      {"change speed 0", [] { return ro730_t_change_v(0, 0x01, 0, 0); }, ERROR_INVALID_DRIVING_SPEED},
      {"change speed above", [] { return ro730_t_change_v(0, 0x01, kMax + 1, 0); }, ERROR_INVALID_DRIVING_SPEED},
      {"change position mode 2", [] { return ro730_change_p(0, 0x01, 5, 2); }, ERROR_INVALID_CHANGE_P_CONFIG},
      {"change position no axis", [] { return ro730_change_p(0, 0, 5, 0); }, ERROR_NO_VALID_AXIS_ASSIGNED},
  };
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.what);
    Forget();
    EXPECT_EQ(row.call(), row.expected);
    // The accepted move at the top of the range does send requests, so silence is asked only of
    // the refusals.
    if (row.expected != SUCCESS_NO_ERROR) {
      EXPECT_TRUE(Sent().empty());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Homing

TEST_F(MovesTest, HomeConfigSetsTheThreeInputsThenTheCodedModeAndFinishesOnce) {
  // Mode 0x15 is 0x10 + 0x04 + 0x01, which sets words 1, 2 and 3 of the configuration to 1 and
  // leaves word 4 at 0. The levels 1, 0, 1 are those of the home, near home and index inputs.
  ASSERT_EQ(ro730_set_home_cfg(0, 0x04, 1, 0, 1, 0x15, -300), SUCCESS_NO_ERROR);
  const std::vector<SeenRequest> sent = Sent();
  // Three input settings, one configuration and one finish notice: the input settings get no
  // notices of their own.
  ASSERT_EQ(sent.size(), 5u);
  // The input numbers are not consecutive, and each is paired with the level at the same place in
  // the next array.
  const std::uint16_t signals[3] = {2, 3, 8};
  const std::uint16_t levels[3] = {1, 0, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].code, RO730_IOCTL_SET_INPUT_LOGIC);
    EXPECT_EQ(sent[i].block.params[0], 0x04);
    EXPECT_EQ(sent[i].block.params[1], signals[i]);
    EXPECT_EQ(sent[i].block.params[2], levels[i]);
  }
  const RequestBlock& cfg = sent[3].block;
  EXPECT_EQ(sent[3].code, RO730_IOCTL_SET_HOME_CFG);
  EXPECT_EQ(cfg.params[0], 0x04);
  EXPECT_EQ(cfg.params[1], 1);
  EXPECT_EQ(cfg.params[2], 1);
  EXPECT_EQ(cfg.params[3], 1);
  EXPECT_EQ(cfg.params[4], 0);
  EXPECT_EQ(cfg.params[5], 0);
  // The signed offset follows as a float at word 6, after the six plain words; the float after it
  // is 0.
  EXPECT_EQ(FloatAt(cfg, 6), -300.0f);
  EXPECT_EQ(FloatAt(cfg, 8), 0.0f);
  EXPECT_EQ(sent[4].code, RO730_IOCTL_RTC_FINISH);
  EXPECT_EQ(sent[4].block.params[0], 0x04);
  EXPECT_EQ(sent[4].block.params[1], 0x65E);
  // The input settings wait with two answer words, the configuration with three.
  const std::vector<SeenRequest> waits = Waits();
  ASSERT_EQ(waits.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ParamInt(waits[i].block, kDoneCheckExtraParam), 0) << i;
  EXPECT_EQ(ParamInt(waits[3].block, kDoneCheckExtraParam), kLastSlot);
}

TEST_F(MovesTest, HomeModeBitsAreCodedAsTheConfigurationExpects) {
  // Bits 0x01, 0x04 and 0x40 each set their own word to 1. Bits 0x10 and 0x20 share word 3: 0x10
  // alone gives 1, 0x20 alone gives 0x20, both together give 0xFF. So 0x35 yields 1, 1, 0xFF, 0.
  // The bits of 0x8A (0x80, 0x08, 0x02) appear in none of the words, yet the mode is accepted
  // because it is not 0.
  const struct {
    std::uint16_t mode;
    std::uint16_t p1, p2, p3, p4;
  } rows[] = {
      {0x01, 1, 0, 0, 0}, {0x04, 0, 1, 0, 0},    {0x10, 0, 0, 1, 0}, {0x20, 0, 0, 0x20, 0},
      {0x30, 0, 0, 0xFF, 0}, {0x40, 0, 0, 0, 1}, {0x35, 1, 1, 0xFF, 0}, {0x8A, 0, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    Forget();
    ASSERT_EQ(ro730_set_home_cfg(0, 0x01, 0, 0, 0, row.mode, 0), SUCCESS_NO_ERROR);
    // The configuration is the fourth request, after the three input settings.
    const RequestBlock b = Sent()[3].block;
    EXPECT_EQ(b.params[1], row.p1);
    EXPECT_EQ(b.params[2], row.p2);
    EXPECT_EQ(b.params[3], row.p3);
    EXPECT_EQ(b.params[4], row.p4);
  }
}

TEST_F(MovesTest, AFailedInputSettingEndsTheHomeConfigurationWithItsCode) {
  // The handler counts through a reference to this local, so it must not be called after the test
  // body ends.
  int inputs = 0;
  script().On(RO730_IOCTL_SET_INPUT_LOGIC, [&inputs](int card, RequestBlock& block) {
    // Only the second of the three input settings fails, which shows that the first success does
    // not carry the sequence on.
    return ++inputs == 2 ? kernel::kStatusUnsuccessful : AnswerRange(card, block);
  });
  EXPECT_EQ(ro730_set_home_cfg(0, 0x01, 0, 0, 0, 1, 0), ERROR_HOME_CFG_SET);
  // The third input, the configuration and the finish notice are not sent. The first input has
  // already been set and is not taken back.
  EXPECT_EQ(SentCodes(), (std::vector<std::uint32_t>{RO730_IOCTL_SET_INPUT_LOGIC, RO730_IOCTL_SET_INPUT_LOGIC}));
  // The inputs must succeed again for the configuration request to be reached. Its failure then
  // gives the same code as a failed input.
  script().On(RO730_IOCTL_SET_INPUT_LOGIC, AnswerRange);
  script().On(RO730_IOCTL_SET_HOME_CFG, FailIt);
  EXPECT_EQ(ro730_set_home_cfg(0, 0x01, 0, 0, 0, 1, 0), ERROR_HOME_CFG_SET);
  script().On(RO730_IOCTL_SET_HOME_CFG, RefuseWith(RO730KE_SetHomeCfgBusy));
  EXPECT_EQ(ro730_set_home_cfg(0, 0x01, 0, 0, 0, 1, 0), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
}

TEST_F(MovesTest, HomeStartSendsItsSpeedsInRequestOrder) {
  // The arguments run start, acceleration, deceleration, driving speed and a second speed, but the
  // request groups the speeds first: 10, 2000, 500, then 3000 and 4000. Keeping argument order
  // would put 3000 in the driving speed's place.
  ASSERT_EQ(ro730_home_start(0, 0x02, 10, 3000, 4000, 2000, 500, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_home_start(0, 0x02, 10, 3000, 4000, 2000, 500, -7), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_home_start(0, 0x02, 10, 3000, 4000, 2000, 500, 1), SUCCESS_NO_ERROR);
  const std::vector<SeenRequest> sent = Sent();
  ASSERT_EQ(sent.size(), 6u);
  const RequestBlock& b = sent[0].block;
  EXPECT_EQ(sent[0].code, RO730_IOCTL_HOME_START);
  EXPECT_EQ(b.params[0], 0x02);
  EXPECT_EQ(b.params[1], 0x6565);
  EXPECT_EQ(FloatAt(b, 2), 10.0f);
  EXPECT_EQ(FloatAt(b, 4), 2000.0f);
  EXPECT_EQ(FloatAt(b, 6), 500.0f);
  EXPECT_EQ(FloatAt(b, 8), 3000.0f);
  EXPECT_EQ(FloatAt(b, 10), 4000.0f);
  // Direction 0 is sent as -1 and both -7 and 1 as +1. Home start normalises the direction, while
  // a velocity move refuses anything like 2.
  EXPECT_EQ(FloatAt(b, 12), -1.0f);
  EXPECT_EQ(FloatAt(sent[2].block, 12), 1.0f) << "any non-zero direction is positive";
  EXPECT_EQ(FloatAt(sent[4].block, 12), 1.0f);
  EXPECT_EQ(sent[1].block.params[1], 0x65F);
  script().On(RO730_IOCTL_HOME_START, FailIt);
  EXPECT_EQ(ro730_home_start(0, 0x02, 10, 3000, 4000, 2000, 500, 1), ERROR_START_HOME);
  script().On(RO730_IOCTL_HOME_START, RefuseWith(RO730KE_GroupMismatch));
  EXPECT_EQ(ro730_home_start(0, 0x02, 10, 3000, 4000, 2000, 500, 1), ERROR_AXIS_GROUP_MISMATCH);
}

// ---------------------------------------------------------------------------------------------
// The manual pulse generator

TEST_F(MovesTest, MpgConfigSendsItsStepsBySourceAndFinishesForAllAxes) {
  // Two arguments decide the steps. Gain source 1 adds the D request with the gain value, and
  // source 2 leaves it out. Axis source 4 adds the C request with the axis mask, and 8 and 16
  // leave it out. When both are sent, D goes before C. The codes are counted from 0: gain sources
  // 1 and 2 become 0 and 1, axis sources 4, 8 and 16 become 0, 1 and 2.
  const struct {
    std::uint16_t axisSource, gainSource;
    std::vector<std::uint32_t> codes;
    std::uint16_t gainCode, axisCode;
  } rows[] = {
      {4, 1,
       {RO730_IOCTL_MPG_CARD_SETUP, RO730_IOCTL_MPG_CONFIG_A, RO730_IOCTL_MPG_CONFIG_B, RO730_IOCTL_MPG_CONFIG_D,
        RO730_IOCTL_MPG_CONFIG_C, RO730_IOCTL_RTC_FINISH},
       0, 0},
      {8, 2, {RO730_IOCTL_MPG_CARD_SETUP, RO730_IOCTL_MPG_CONFIG_A, RO730_IOCTL_MPG_CONFIG_B, RO730_IOCTL_RTC_FINISH},
       1, 1},
      {16, 1,
       {RO730_IOCTL_MPG_CARD_SETUP, RO730_IOCTL_MPG_CONFIG_A, RO730_IOCTL_MPG_CONFIG_B, RO730_IOCTL_MPG_CONFIG_D,
        RO730_IOCTL_RTC_FINISH},
       0, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.axisSource);
    Forget();
    ASSERT_EQ(ro730_mpg_config(0, 3, row.axisSource, row.gainSource, 0x21, 9), SUCCESS_NO_ERROR);
    ASSERT_EQ(SentCodes(), row.codes);
    const std::vector<SeenRequest> sent = Sent();
    // The card setup words are the same for each row and take nothing from the arguments.
    EXPECT_EQ(sent[0].block.params[0], 0x0E);
    EXPECT_EQ(sent[0].block.params[1], 2);
    EXPECT_EQ(sent[1].block.params[0], 3);
    // The first three words are constant; only the last two follow the chosen sources.
    const std::uint16_t b[5] = {1, 1, 1, row.gainCode, row.axisCode};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(sent[2].block.params[k], b[k]) << k;
    // The optional steps have no fixed place in the list, so they are found by their code.
    for (const SeenRequest& r : sent) {
      if (r.code == RO730_IOCTL_MPG_CONFIG_D) {
        EXPECT_EQ(r.block.params[0], 9);
      }
      if (r.code == RO730_IOCTL_MPG_CONFIG_C) {
        EXPECT_EQ(r.block.params[0], 0x21);
      }
    }
    // The notice names all six axes (0x3F), not the mask 0x21 that was passed in.
    EXPECT_EQ(sent.back().block.params[0], 0x3F);
    EXPECT_EQ(sent.back().block.params[1], 0x63F);
    for (const SeenRequest& w : Waits()) EXPECT_EQ(ParamInt(w.block, kDoneCheckExtraParam), 0);
  }
}

TEST_F(MovesTest, MpgConfigStopsAtTheFirstFailingStep) {
  script().On(RO730_IOCTL_MPG_CONFIG_B, FailIt);
  // Axis source 4 with gain source 1 is the longest sequence, so the D and C requests and the
  // finish notice are all still to come when B fails.
  EXPECT_EQ(ro730_mpg_config(0, 0, 4, 1, 1, 1), ERROR_CONFIG_MPG);
  EXPECT_EQ(SentCodes(), (std::vector<std::uint32_t>{RO730_IOCTL_MPG_CARD_SETUP, RO730_IOCTL_MPG_CONFIG_A,
                                                     RO730_IOCTL_MPG_CONFIG_B}));
  // B has to succeed again, or the sequence would never get to the refusal scripted for C.
  script().On(RO730_IOCTL_MPG_CONFIG_B, AnswerRange);
  script().On(RO730_IOCTL_MPG_CONFIG_C, RefuseWith(RO730KE_MailboxFull));
  EXPECT_EQ(ro730_mpg_config(0, 0, 4, 1, 1, 1), ERROR_DPRAM_MAILBOX_FULL);
}

TEST_F(MovesTest, SetMpgSendsOneRequestAndFinishPerAxisInAscendingOrder) {
  // Mask 0x05 names axes 0 and 2, and each gets its own request and notice before the next axis
  // starts. That puts the requests at 2 * i and the notices at 2 * i + 1. Speed 4000 becomes 4000
  // / 2000 = 2.0.
  ASSERT_EQ(ro730_set_mpg(0, 0x05, 1, 4000, 0, 2.5f), SUCCESS_NO_ERROR);
  const std::vector<SeenRequest> sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  const std::uint16_t bits[2] = {0x01, 0x04};
  for (int i = 0; i < 2; ++i) {
    const RequestBlock& b = sent[2 * i].block;
    EXPECT_EQ(sent[2 * i].code, RO730_IOCTL_SET_MPG);
    EXPECT_EQ(b.params[0], bits[i]);
    EXPECT_EQ(b.params[1], 1);
    EXPECT_EQ(FloatAt(b, 2), 2.5f);
    EXPECT_EQ(FloatAt(b, 4), 2.0f) << "the speed is sent divided by 2000";
    EXPECT_EQ(sent[2 * i + 1].code, RO730_IOCTL_RTC_FINISH);
    EXPECT_EQ(sent[2 * i + 1].block.params[0], bits[i]);
    EXPECT_EQ(sent[2 * i + 1].block.params[1], 0x642);
  }
  // Mode 0 sends neither ratio nor speed and does not check the speed.
  Forget();
  ASSERT_EQ(ro730_set_mpg(0, 0x02, 0, 0, 0, 2.5f), SUCCESS_NO_ERROR);
  ASSERT_EQ(Sent().size(), 2u);
  // Words 2 to 5 hold the two floats, so the 2.5 that was passed must not show up here.
  for (int k = 2; k < 6; ++k) EXPECT_EQ(Sent()[0].block.params[k], 0) << k;
}

TEST_F(MovesTest, SetMpgEndsAtTheFirstFailingAxisAndKeepsTheEarlierOnes) {
  // Mask 0x13 names axes 0, 1 and 4. The second request, for axis 1, is refused, so axis 0 has
  // been set and finished, axis 1 gets no notice and axis 4 is never asked.
  int calls = 0;
  script().On(RO730_IOCTL_SET_MPG, [&calls](int card, RequestBlock& block) {
    if (++calls == 2) {
      block.result = RO730KE_MpgNotConfigured;
      return kernel::kStatusSuccess;
    }
    return AnswerRange(card, block);
  });
  EXPECT_EQ(ro730_set_mpg(0, 0x13, 1, 10, 0, 1.0f), ERROR_CONFIG_IS_NEEDED);
  EXPECT_EQ(SentCodes(), (std::vector<std::uint32_t>{RO730_IOCTL_SET_MPG, RO730_IOCTL_RTC_FINISH, RO730_IOCTL_SET_MPG}));
  script().On(RO730_IOCTL_SET_MPG, FailIt);
  // Mode 0 skips the speed check, so this call with speed 0 reaches the driver and returns the
  // request's own failure.
  EXPECT_EQ(ro730_set_mpg(0, 0x01, 0, 0, 0, 1.0f), ERROR_MPG_SET);
}

// ---------------------------------------------------------------------------------------------
// Stop, hold and start

TEST_F(MovesTest, StopSendsAxisAndModeWaitsWithTwoWordsAndFinishes) {
  // Stop takes exactly one axis, here axis 4; the mode goes out unchanged in word 1.
  ASSERT_EQ(ro730_stop_move(0, 0x10, 1), SUCCESS_NO_ERROR);
  const std::vector<SeenRequest> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, RO730_IOCTL_STOP_MOVE);
  EXPECT_EQ(sent[0].block.params[0], 0x10);
  EXPECT_EQ(sent[0].block.params[1], 1);
  EXPECT_EQ(sent[1].block.params[0], 0x10);
  EXPECT_EQ(sent[1].block.params[1], 0x643);
  ASSERT_EQ(Waits().size(), 1u);
  // The extra word of the wait is 0 because only the first two answer words are passed on, though
  // the driver answered a range.
  EXPECT_EQ(ParamInt(Waits()[0].block, kDoneCheckExtraParam), 0);
  script().On(RO730_IOCTL_STOP_MOVE, FailIt);
  // A failed request gives the stop's own code; the refusal after it gives the translated one.
  EXPECT_EQ(ro730_stop_move(0, 0x10, 0), ERROR_MOTION_STOP_SET);
  script().On(RO730_IOCTL_STOP_MOVE, RefuseWith(RO730KE_AxisNotAssigned));
  EXPECT_EQ(ro730_stop_move(0, 0x10, 0), ERROR_CONFIG_IS_NEEDED);
}

TEST_F(MovesTest, HoldAndStartSendTheMaskAndFinishWithIt) {
  const struct {
    const char* name;
    // Both exports have the same signature, so a plain function pointer is enough here.
    std::int16_t (*call)(std::uint8_t, std::uint16_t);
    std::uint32_t code;
    std::uint16_t finish;
    std::int16_t failure;
  } rows[] = {
      {"hold", ro730_drv_hold, RO730_IOCTL_DRV_HOLD, 0x666, ERROR_DRIVE_HOLD},
      {"start", ro730_drv_start, RO730_IOCTL_DRV_START, 0x665, ERROR_DRIVE_START},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Forget();
    // Mask 0x05 names two axes and is accepted, where stop would refuse it. The finish notice
    // repeats the whole mask.
    ASSERT_EQ(row.call(0, 0x05), SUCCESS_NO_ERROR);
    const std::vector<SeenRequest> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, row.code);
    EXPECT_EQ(sent[0].block.params[0], 0x05);
    EXPECT_EQ(sent[1].block.params[0], 0x05);
    EXPECT_EQ(sent[1].block.params[1], row.finish);
    // Unlike stop, hold and start pass the third answer word on, so the wait runs to the last
    // slot.
    EXPECT_EQ(ParamInt(Waits()[0].block, kDoneCheckExtraParam), kLastSlot);
    // The failing handlers need no reset, because the two rows use different request codes.
    script().On(row.code, FailIt);
    EXPECT_EQ(row.call(0, 0x05), row.failure);
    // A mask of 0 reaches the driver, which answers that no axis is assigned.
    script().On(row.code, RefuseWith(RO730KE_AxisNotAssigned));
    EXPECT_EQ(row.call(0, 0), ERROR_CONFIG_IS_NEEDED);
    script().On(row.code, RefuseWith(RO730KE_GroupMismatch));
    EXPECT_EQ(row.call(0, 0x05), ERROR_AXIS_GROUP_MISMATCH);
  }
}

// ---------------------------------------------------------------------------------------------
// Changes on the fly

kernel::NtStatus AnswerDone(std::uint8_t doneByte, std::uint16_t result, RequestBlock& block) {
  block.result = result;
  // With doneByte 0 the word is 0x100, which is not zero, so reading the whole word would take a
  // moving axis for a finished one.
  block.answers[0] = 0x100 | doneByte;  // only the low byte is the done flag
  return kernel::kStatusSuccess;
}

TEST_F(MovesTest, ChangesAskForMotionDoneFirstAndRefuseAFinishedAxis) {
  script().On(RO730_IOCTL_MOTION_DONE, [](int, RequestBlock& b) { return AnswerDone(1, RO730KE_Success, b); });
  EXPECT_EQ(ro730_t_change_v(0, 0x02, 300, 0), ERROR_MOTION_IS_COMPLETED);
  EXPECT_EQ(ro730_change_p(0, 0x02, -100, 0), ERROR_MOTION_IS_COMPLETED);
  // One query per call and no change request: a finished axis is refused by the library itself,
  // before the driver hears of the change.
  EXPECT_EQ(SentCodes(), (std::vector<std::uint32_t>{RO730_IOCTL_MOTION_DONE, RO730_IOCTL_MOTION_DONE}));
  EXPECT_EQ(Sent()[0].block.params[0], 0x02);

  // Still moving (the done check's result word is not looked at): the change goes out, with no finish notice.
  script().On(RO730_IOCTL_MOTION_DONE, [](int, RequestBlock& b) { return AnswerDone(0, RO730KE_InvalidAxis, b); });
  Forget();
  ASSERT_EQ(ro730_t_change_v(0, 0x02, 300, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_change_p(0, 0x02, -100, 1), SUCCESS_NO_ERROR);
  const std::vector<SeenRequest> sent = Sent();
  // Each change is a query followed by its change request, so the changes are at places 1 and 3. A
  // finish notice would raise the count.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].code, RO730_IOCTL_T_CHANGE_V);
  EXPECT_EQ(sent[1].block.params[0], 0x02);
  // The speed follows the mask directly and starts at word 1. The position change has its mode in
  // word 1, which moves its float to word 2.
  EXPECT_EQ(FloatAt(sent[1].block, 1), 300.0f);
  EXPECT_EQ(sent[3].code, RO730_IOCTL_CHANGE_P);
  EXPECT_EQ(sent[3].block.params[0], 0x02);
  EXPECT_EQ(sent[3].block.params[1], 1);
  EXPECT_EQ(FloatAt(sent[3].block, 2), -100.0f);
  for (const SeenRequest& w : Waits()) EXPECT_EQ(ParamInt(w.block, kDoneCheckExtraParam), 0);
}

TEST_F(MovesTest, ChangesReportTheirOwnFailureForBothRequests) {
  const struct {
    const char* name;
    Call call;
    std::uint32_t code;
    std::int16_t failure;
  } rows[] = {
      {"speed", [] { return ro730_t_change_v(0, 0x01, 300, 0); }, RO730_IOCTL_T_CHANGE_V, ERROR_T_DRIVING_SPEED_CHANGE},
      {"position", [] { return ro730_change_p(0, 0x01, 7, 0); }, RO730_IOCTL_CHANGE_P, ERROR_OUTPUT_PULSE_CHANGE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The query fails before the change is sent, and the caller gets the same code as for a failed
    // change.
    script().On(RO730_IOCTL_MOTION_DONE, FailIt);
    EXPECT_EQ(row.call(), row.failure);
    // The query must answer normally again, or the failure scripted next for the change request
    // would not be reached.
    script().On(RO730_IOCTL_MOTION_DONE,
                [](int card, RequestBlock& b) { return Script::Default(card, RO730_IOCTL_MOTION_DONE, b); });
    script().On(row.code, FailIt);
    EXPECT_EQ(row.call(), row.failure);
    // An answered refusal is translated, and both changes give the same API code for it, unlike
    // the failures above.
    script().On(row.code, RefuseWith(RO730KE_TChangeVBusy));
    EXPECT_EQ(row.call(), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
    script().On(row.code, AnswerRange);
  }
}

}  // namespace
}  // namespace ro730::library::testing
