// Single-axis motion: the velocity move, the constant-speed, T-curve and S-curve moves (relative and
// absolute), the home configuration and search, the manual pulse generator's set-up and mode, stop, drive
// hold and start, and the change of speed or target while an axis moves.
//
// Every export runs the command frame: checks, one zeroed block per request, the request, the refusal
// translated, the wait for the posted DSP commands and, for commands that end a motion step, the finish
// notice the driver tracks the axis state with. The moves share the line layout and the posted-move pass
// of the interpolated moves (interp_requests.h); drive hold and start are the requests the continuous
// interpolation shares (conti_requests.h).
#include <cstddef>
#include <cstdint>

#include "library/card_table.h"
#include "library/conti_requests.h"
#include "library/frame.h"
#include "library/interp_requests.h"
#include "library/result_codes.h"
#include "ro730.h"

// The continuous-interpolation feeder ends when a stop names one of its axes. Where the library is built
// without the feeder there is no feeder to stop.
#if __has_include("library/conti_feeder.h")
#include "library/conti_feeder.h"
// Both branches define the macro, so StopFeederOf can test its value with a plain #if. Whether the
// header is on the include path decides at compile time if ro730_stop_move ends a feeder; no
// source needs editing for it.
#define RO730_HAS_CONTI_FEEDER 1
#else
#define RO730_HAS_CONTI_FEEDER 0
#endif

namespace ro730::library {
namespace {

// Finish-notice command numbers.
constexpr std::uint16_t kFinishVelocityMove = 0x603;
// The relative constant-speed, T-curve and S-curve moves share this notice, and their absolute
// forms share the next one; the speed profile plays no part in the choice.
constexpr std::uint16_t kFinishMove = 0x616;
constexpr std::uint16_t kFinishAbsMove = 0x618;
constexpr std::uint16_t kFinishMpgConfig = 0x63F;
constexpr std::uint16_t kFinishSetMpg = 0x642;
constexpr std::uint16_t kFinishStop = 0x643;
constexpr std::uint16_t kFinishHomeConfig = 0x65E;
constexpr std::uint16_t kFinishHomeStart = 0x65F;

// Argument-rule numbers of CheckCommandArgs.
constexpr std::uint32_t kRulesMove = 0x616;
constexpr std::uint32_t kRulesAbsMove = 0x618;
// The other rule numbers equal a finish-notice number, but this one does not: the velocity move is
// checked under 0x61A and finished under 0x603. Keep the two sets as separate constants and do not
// derive one from the other.
constexpr std::uint32_t kRulesVelocity = 0x61A;
constexpr std::uint32_t kRulesMpgConfig = 0x63F;
constexpr std::uint32_t kRulesHomeConfig = 0x65E;

// The input signals of RO730_IOCTL_SET_INPUT_LOGIC that the home configuration sets.
constexpr std::uint16_t kSignalHome = 2;
constexpr std::uint16_t kSignalNearHome = 3;
constexpr std::uint16_t kSignalIndex = 8;

// Sent unchanged as the first step of ro730_mpg_config, whatever arguments the caller gave.
constexpr std::uint16_t kMpgCardSetup[2] = {0x0E, 2};
constexpr double kMpgSpeedDivisor = 2000.0;

// Six values, `value` at the axis of `axis` and 0.0 elsewhere. An axis argument that holds no axis (0x80)
// leaves all six at 0.0: the driver then refuses the move itself.
struct AxisValues {
  // The zero initialiser is needed because the constructor writes at most one element while
  // FillLineBlock is handed the whole array. With axis index 2 and a value of 500 the array is {0,
  // 0, 500, 0, 0, 0}.
  float v[kAxisCount] = {};
  AxisValues(std::uint16_t axis, float value) {
    const int index = GetAxisIndex(axis);
    // A negative index means no axis was found; without the test the write would land in front of
    // the array.
    if (index >= 0) v[index] = value;
  }
};

// Speeds, accelerations and distances travel as single-precision floats. These hold whole numbers
// exactly up to 16,777,216; above that neighbours merge, so 16,777,217 is sent as 16,777,216.
float AsFloat(std::uint32_t value) { return static_cast<float>(value); }
// The signed overload keeps negative distances and positions negative; converted to unsigned
// first, -1 would become about 4.29e9.
float AsFloat(std::int32_t value) { return static_cast<float>(value); }

// Sends one request: `failure` when the request itself fails, the refusal translated with `mask`, else 0.
std::int16_t Send(os::Handle handle, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                  std::uint16_t mask) {
  // The block's result word is looked at only once the request itself has gone through, so
  // `failure` and a translated refusal remain two distinct outcomes for the caller.
  if (!SendRequest(handle, code, block)) return failure;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, mask);
  return SUCCESS_NO_ERROR;
}

// Send, then the wait with two answer words (threeValues false) or three.
std::int16_t SendAndWait(os::Handle handle, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                         std::uint16_t mask, bool threeValues) {
  const std::int16_t sent = Send(handle, code, block, failure, mask);
  // A request that failed or was refused is not waited for. The wait below reads the answers left
  // in this same block, so the block must not be cleared or reused between the two calls.
  if (sent != SUCCESS_NO_ERROR) return sent;
  return WaitPosted(handle, block, threeValues, RequestFunction(code));
}

// The point-to-point moves with acceleration: one row each.
struct ProfiledMove {
  std::uint32_t code;
  std::uint16_t profile;
  // Passed to CheckMoveSpeeds; it depends on whether the move is relative or absolute, not on the
  // profile.
  std::uint32_t rules;
  std::uint16_t finish;
  // The export's own code for a request that could not be sent; each row has a different one, so
  // the caller can tell which kind of move failed.
  std::int16_t failure;
};

// The T and S rows of one kind differ only in profile and failure code. The relative and absolute
// rows of one profile differ in everything but the profile. A new move kind needs a row here and
// an export that passes it on.
constexpr ProfiledMove kTMove{RO730_IOCTL_MOVE, kProfileTCurve, kRulesMove, kFinishMove, ERROR_T_MOVE_START};
constexpr ProfiledMove kAbsTMove{RO730_IOCTL_ABS_MOVE, kProfileTCurve, kRulesAbsMove, kFinishAbsMove,
                                 ERROR_ABS_T_MOVE_START};
constexpr ProfiledMove kSMove{RO730_IOCTL_MOVE, kProfileSCurve, kRulesMove, kFinishMove, ERROR_S_MOVE_START};
constexpr ProfiledMove kAbsSMove{RO730_IOCTL_ABS_MOVE, kProfileSCurve, kRulesAbsMove, kFinishAbsMove,
                                 ERROR_ABS_S_MOVE_START};

// Every check comes before the block is filled, so a rejected argument sends nothing. `value` is a
// distance or a position, and this function treats both alike: the request code in the row is what
// makes the move relative or absolute.
std::int16_t RunProfiledMove(const ProfiledMove& move, std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed,
                             std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, std::int32_t value) {
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  result = CheckMoveSpeeds(card, move.rules, axis, startSpeed, drivingSpeed);
  if (result != SUCCESS_NO_ERROR) return result;
  const AxisValues values(axis, AsFloat(value));
  RequestBlock block;
  FillLineBlock(block, axis, move.profile, startSpeed, drivingSpeed, accel, decel, values.v, 0);
  return RunPostedMove(card, move.code, block, axis, move.finish, move.failure);
}

// The constant-speed moves: start, driving and end speed equal, no acceleration.
std::int16_t RunConstMove(std::uint32_t code, std::uint16_t finish, std::int16_t failure, std::uint8_t card,
                          std::uint16_t axis, std::uint32_t speed, std::int32_t value) {
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  // One number serves as start and driving speed, so a single range test replaces CheckMoveSpeeds.
  // CheckSpeedRange answers 0 for a speed it does not accept.
  if (CheckSpeedRange(card, axis, speed) == 0) return ERROR_INVALID_DRIVING_SPEED;
  const AxisValues values(axis, AsFloat(value));
  RequestBlock block;
  // A T-curve without ramps gives the constant speed: a speed of 2000 goes in as start 2000,
  // driving 2000, acceleration 0 and deceleration 0.
  FillLineBlock(block, axis, kProfileTCurve, speed, speed, 0, 0, values.v, 0);
  return RunPostedMove(card, code, block, axis, finish, failure);
}

// The home mode's bits 4..5 as the home configuration request codes them.
std::uint16_t HomeModeStep(std::uint16_t homeMode) {
  // The mask leaves four possible values, so the default case stands for 0x00 alone. The codes do
  // not follow the bits evenly, which is why a shift cannot replace the switch: 0x20 stays 0x20,
  // but 0x30 becomes 0xFF.
  switch (homeMode & 0x30) {
    case 0x10: return 1;
    case 0x20: return 0x20;
    case 0x30: return 0xFF;
    default: return 0;
  }
}

// The on-the-fly changes first ask whether the axis has finished: a finished axis has nothing to change.
// Only the answer's done byte is looked at.
std::int16_t CheckStillMoving(os::Handle handle, std::uint16_t axis, std::int16_t failure) {
  RequestBlock block{};
  block.params[0] = axis;
  if (!SendRequest(handle, RO730_IOCTL_MOTION_DONE, block)) return failure;
  // The mask drops the upper three bytes before the comparison: an answer of 0x0101 counts as
  // finished, 0x0100 as still moving. Any low byte other than 1 lets the change go ahead.
  const std::uint32_t done = static_cast<std::uint32_t>(block.answers[0].value()) & 0xFF;
  return done == 1 ? ERROR_MOTION_IS_COMPLETED : SUCCESS_NO_ERROR;
}

// Ends the continuous-interpolation feeder of `card` when `axis` is one of its axes.
void StopFeederOf(std::uint8_t card, std::uint16_t axis) {
#if RO730_HAS_CONTI_FEEDER
  StopFeederOnAxis(card, axis);
#else
  (void)card;
  (void)axis;
#endif
}

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

extern "C" {

RO730_EXPORT std::int16_t RO730_CALL ro730_velocity_move(std::uint8_t card, std::uint16_t axis,
                                                          std::uint32_t startSpeed, std::uint32_t drivingSpeed,
                                                          std::uint32_t accel, std::uint8_t direction) {
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  result = CheckMoveSpeeds(card, kRulesVelocity, axis, startSpeed, drivingSpeed);
  if (result != SUCCESS_NO_ERROR) return result;
  // Only 0 and 1 are accepted here, unlike ro730_home_start, which takes any nonzero value as the
  // positive direction.
  if (direction > 1) return ERROR_INVALID_MOVE_DIRECTION;
  // A velocity move has no target, so the axis value carries just the sign of travel: direction 1
  // gives 1.0, direction 0 gives -1.0.
  const AxisValues values(axis, direction == 1 ? 1.0f : -1.0f);
  RequestBlock block;
  // The single acceleration argument fills both the acceleration and the deceleration, so the two
  // ramps are equally steep.
  FillLineBlock(block, axis, kProfileTCurve, startSpeed, drivingSpeed, accel, accel, values.v, 0);
  return RunPostedMove(card, RO730_IOCTL_VELOCITY_MOVE, block, axis, kFinishVelocityMove, ERROR_CONTI_MOVE_START);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_const_move(std::uint8_t card, std::uint16_t axis, std::uint32_t speed,
                                                       std::int32_t distance) {
  return RunConstMove(RO730_IOCTL_MOVE, kFinishMove, ERROR_CONST_MOVE_START, card, axis, speed, distance);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_abs_const_move(std::uint8_t card, std::uint16_t axis, std::uint32_t speed,
                                                           std::int32_t position) {
  return RunConstMove(RO730_IOCTL_ABS_MOVE, kFinishAbsMove, ERROR_ABS_CONST_MOVE_START, card, axis, speed, position);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_t_move(std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed,
                                                   std::uint32_t drivingSpeed, std::uint32_t accel,
                                                   std::uint32_t decel, std::int32_t distance) {
  return RunProfiledMove(kTMove, card, axis, startSpeed, drivingSpeed, accel, decel, distance);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_abs_t_move(std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed,
                                                       std::uint32_t drivingSpeed, std::uint32_t accel,
                                                       std::uint32_t decel, std::int32_t position) {
  return RunProfiledMove(kAbsTMove, card, axis, startSpeed, drivingSpeed, accel, decel, position);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_s_move(std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed,
                                                   std::uint32_t drivingSpeed, std::uint32_t accel,
                                                   std::uint32_t decel, std::int32_t distance) {
  return RunProfiledMove(kSMove, card, axis, startSpeed, drivingSpeed, accel, decel, distance);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_abs_s_move(std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed,
                                                       std::uint32_t drivingSpeed, std::uint32_t accel,
                                                       std::uint32_t decel, std::int32_t position) {
  return RunProfiledMove(kAbsSMove, card, axis, startSpeed, drivingSpeed, accel, decel, position);
}

// Sends four requests in turn: the levels of three input signals, then the home mode with the
// offset. The first failure returns at once and leaves the earlier settings in place, so after an
// error the configuration may be partly applied.
RO730_EXPORT std::int16_t RO730_CALL ro730_set_home_cfg(std::uint8_t card, std::uint16_t axis,
                                                         std::uint16_t homeLogic, std::uint16_t nearHomeLogic,
                                                         std::uint16_t indexLogic, std::uint16_t homeMode,
                                                         std::int32_t offset) {
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  // The offset is not among the checked arguments; any 32-bit value is passed on.
  result = CheckCommandArgs(kRulesHomeConfig, homeLogic, nearHomeLogic, indexLogic, homeMode);
  if (result != SUCCESS_NO_ERROR) return result;
  const os::Handle handle = HandleOf(card);
  const struct {
    std::uint16_t signal;
    std::uint16_t level;
  } inputs[] = {{kSignalHome, homeLogic}, {kSignalNearHome, nearHomeLogic}, {kSignalIndex, indexLogic}};
  for (const auto& input : inputs) {
    RequestBlock block{};
    block.params[0] = axis;
    block.params[1] = input.signal;
    block.params[2] = input.level;
    // Each input setting is waited for before the next is sent. None of the three sends a finish
    // notice; its number goes with the last request below.
    result = SendAndWait(handle, RO730_IOCTL_SET_INPUT_LOGIC, block, ERROR_HOME_CFG_SET, axis, false);
    if (result != SUCCESS_NO_ERROR) return result;
  }
  RequestBlock block{};
  block.params[0] = axis;
  // The mode is taken apart into four words. A homeMode of 0x65 gives 1 (bit 0), 1 (bit 2), 0x20
  // (bits 4 and 5) and 1 (bit 6). Bits 1, 3 and those above 6 do not reach this request.
  block.params[1] = static_cast<std::uint16_t>((homeMode >> 0) & 1);
  block.params[2] = static_cast<std::uint16_t>((homeMode >> 2) & 1);
  block.params[3] = HomeModeStep(homeMode);
  block.params[4] = static_cast<std::uint16_t>((homeMode >> 6) & 1);
  block.params[5] = 0;
  // A float takes two parameter words: the offset fills 6 and 7, and the next float starts at 8.
  PackFloat(AsFloat(offset), block, 6);
  PackFloat(0.0f, block, 8);
  return RunPostedMove(card, RO730_IOCTL_SET_HOME_CFG, block, axis, kFinishHomeConfig, ERROR_HOME_CFG_SET);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_home_start(std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed,
                                                       std::uint32_t accel, std::uint32_t decel,
                                                       std::uint32_t drivingSpeed, std::uint32_t homeSpeed,
                                                       std::int32_t positiveDirection) {
  const std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  // Each speed is tested against the axis range on its own; the three are not compared with one
  // another. The homing speed shares the driving speed's error code.
  if (CheckSpeedRange(card, axis, startSpeed) == 0) return ERROR_INVALID_START_SPEED;
  if (CheckSpeedRange(card, axis, drivingSpeed) == 0) return ERROR_INVALID_DRIVING_SPEED;
  if (CheckSpeedRange(card, axis, homeSpeed) == 0) return ERROR_INVALID_DRIVING_SPEED;
  RequestBlock block{};
  block.params[0] = axis;
  block.params[1] = kProfileTCurve;
  // The block's order is not the parameter order: the three speeds come first, then acceleration
  // and deceleration, while the caller passes the accelerations right after the start speed. Keep
  // this in mind when adding or moving an argument.
  PackFloat(AsFloat(startSpeed), block, 2);
  PackFloat(AsFloat(drivingSpeed), block, 4);
  PackFloat(AsFloat(homeSpeed), block, 6);
  PackFloat(AsFloat(accel), block, 8);
  PackFloat(AsFloat(decel), block, 10);
  // Any nonzero value, even -1, selects the positive direction.
  PackFloat(positiveDirection != 0 ? 1.0f : -1.0f, block, 12);
  return RunPostedMove(card, RO730_IOCTL_HOME_START, block, axis, kFinishHomeStart, ERROR_START_HOME);
}

// Turns its arguments into a table of three to five requests and sends them in table order,
// waiting for each. The first failure ends the run and leaves the steps before it in force.
RO730_EXPORT std::int16_t RO730_CALL ro730_mpg_config(std::uint8_t card, std::uint16_t pulseMode,
                                                       std::uint16_t axisSource, std::uint16_t gainSource,
                                                       std::uint16_t axisMask, std::uint16_t gainValue) {
  std::int16_t result = CheckCardAndAxes(card);
  if (result != SUCCESS_NO_ERROR) return result;
  result = CheckCommandArgs(kRulesMpgConfig, pulseMode, axisSource, gainSource, axisMask);
  if (result != SUCCESS_NO_ERROR) return result;
  const os::Handle handle = HandleOf(card);
  const std::uint16_t gainCode = gainSource == 1 ? 0 : 1;
  // Sources 4 and 8 become codes 0 and 1, and everything else becomes 2. The gain code above works
  // the same way with one named value: source 1 becomes 0, the rest 1.
  const std::uint16_t axisCode = axisSource == 4 ? 0 : (axisSource == 8 ? 1 : 2);
  struct Step {
    // False leaves the row out. The gain value is sent only for gain source 1 and the axis mask
    // only for axis source 4; with other sources they do not reach the driver.
    bool sent;
    std::uint32_t code;
    std::uint16_t words[5];
    // How many of `words` are copied to the block; the block is zeroed, so the words beyond stay
    // 0.
    int count;
    std::uint16_t mask;  // for the translation of a refusal
  };
  // With gain source 1 and axis source 8, four requests go out: the card setup, A, B with the
  // words 1, 1, 1, 0, 1, and then D. C is skipped.
  const Step steps[] = {
      {true, RO730_IOCTL_MPG_CARD_SETUP, {kMpgCardSetup[0], kMpgCardSetup[1]}, 2, 0},
      {true, RO730_IOCTL_MPG_CONFIG_A, {pulseMode}, 1, 0},
      {true, RO730_IOCTL_MPG_CONFIG_B, {1, 1, 1, gainCode, axisCode}, 5, 0},
      {gainSource == 1, RO730_IOCTL_MPG_CONFIG_D, {gainValue}, 1, 0},
      {axisSource == 4, RO730_IOCTL_MPG_CONFIG_C, {axisMask}, 1, axisMask},
  };
  for (const Step& step : steps) {
    if (!step.sent) continue;
    RequestBlock block{};
    for (int k = 0; k < step.count; ++k) block.params[k] = step.words[k];
    result = SendAndWait(handle, step.code, block, ERROR_CONFIG_MPG, step.mask, false);
    if (result != SUCCESS_NO_ERROR) return result;
  }
  // One notice covers all axes, and it is sent only when every step has succeeded.
  return RTCFinishConfig(handle, kAllAxesMask, kFinishMpgConfig);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_mpg(std::uint8_t card, std::uint16_t axisMask, std::uint16_t mode,
                                                    std::uint32_t speed, std::uint32_t /*unused*/, float pulseRatio) {
  // Tested before the card, so a bad mask is reported even for a bad card number. A mask of 0
  // passes, and with a valid card and mode the loop then sends nothing and the call succeeds.
  if (axisMask > kAllAxesMask) return ERROR_NO_VALID_AXIS_ASSIGNED;
  std::int16_t result = CheckCardAndAxes(card);
  if (result != SUCCESS_NO_ERROR) return result;
  if (mode > 1) return ERROR_INVALID_MPG_EXP_CONFIG;
  // One request per axis in the mask, lowest bit first: 0x05 sets axis 0x01, then 0x04. An error
  // on the second leaves the first already set.
  for (int a = 0; a < kAxisCount; ++a) {
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << a);
    if ((axisMask & bit) == 0) continue;
    // The range belongs to the axis, so the speed is tested again for each one. In mode 0 the
    // speed is ignored.
    if (mode == 1 && CheckSpeedRange(card, bit, speed) == 0) return ERROR_INVALID_MPG_SPEED;
    RequestBlock block{};
    block.params[0] = bit;
    block.params[1] = mode;
    if (mode == 1) {
      PackFloat(pulseRatio, block, 2);
      // The division runs in double precision and is narrowed afterwards; a speed of 5000 is sent
      // as 2.5.
      PackFloat(static_cast<float>(AsFloat(speed) / kMpgSpeedDivisor), block, 4);
    }
    result = RunPostedMove(card, RO730_IOCTL_SET_MPG, block, bit, kFinishSetMpg, ERROR_MPG_SET);
    if (result != SUCCESS_NO_ERROR) return result;
  }
  return SUCCESS_NO_ERROR;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_stop_move(std::uint8_t card, std::uint16_t axis, std::uint16_t stopMode) {
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  // The feeder is ended before the stop request goes out; in the reverse order it would still be
  // running while the axis stops. It stays ended even if the stop request then fails.
  StopFeederOf(card, axis);
  const os::Handle handle = HandleOf(card);
  RequestBlock block{};
  block.params[0] = axis;
  block.params[1] = stopMode;
  result = SendAndWait(handle, RO730_IOCTL_STOP_MOVE, block, ERROR_MOTION_STOP_SET, axis, false);
  if (result != SUCCESS_NO_ERROR) return result;
  // Reached only once the stop has been accepted and waited for, so the driver gets no finish
  // notice for a stop that failed.
  return RTCFinishConfig(handle, axis, kFinishStop);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_drv_hold(std::uint8_t card, std::uint16_t axisMask) {
  return DriveHold(card, axisMask);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_drv_start(std::uint8_t card, std::uint16_t axisMask) {
  return DriveStart(card, axisMask);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_t_change_v(std::uint8_t card, std::uint16_t axis, std::uint32_t newSpeed,
                                                       std::uint32_t /*unused*/) {
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  if (CheckSpeedRange(card, axis, newSpeed) == 0) return ERROR_INVALID_DRIVING_SPEED;
  const os::Handle handle = HandleOf(card);
  // The query uses the same failure code as the change itself, so the caller cannot tell from the
  // code which of the two requests could not be sent.
  result = CheckStillMoving(handle, axis, ERROR_T_DRIVING_SPEED_CHANGE);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestBlock block{};
  block.params[0] = axis;
  // The speed starts at word 1, directly behind the axis. ro730_change_p has a mode word there, so
  // its float starts at word 2.
  PackFloat(AsFloat(newSpeed), block, 1);
  return SendAndWait(handle, RO730_IOCTL_T_CHANGE_V, block, ERROR_T_DRIVING_SPEED_CHANGE, axis, false);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_change_p(std::uint8_t card, std::uint16_t axis, std::int32_t newPosition,
                                                     std::uint16_t mode) {
  std::int16_t result = CheckCardAndAxes(card, axis);
  if (result != SUCCESS_NO_ERROR) return result;
  if (mode > 1) return ERROR_INVALID_CHANGE_P_CONFIG;
  const os::Handle handle = HandleOf(card);
  result = CheckStillMoving(handle, axis, ERROR_OUTPUT_PULSE_CHANGE);
  if (result != SUCCESS_NO_ERROR) return result;
  RequestBlock block{};
  block.params[0] = axis;
  block.params[1] = mode;
  PackFloat(AsFloat(newPosition), block, 2);
  // No finish notice follows, here or in ro730_t_change_v: the change alters a move under way and
  // does not end a motion step.
  return SendAndWait(handle, RO730_IOCTL_CHANGE_P, block, ERROR_OUTPUT_PULSE_CHANGE, axis, false);
}

}  // extern "C"
