// Axis and card configuration: pulse output, encoder input, the axis input signals, filters, outputs, compare
// trigger, latch, interrupt factor, feedback sources, servo period, software limits, general outputs, and the
// control and mechanical parameters with the speed range cached from them.
//
// Every export checks its card and axis first, then its values, so an invalid argument never reaches the
// card. Each request is posted and waited for before the next one is sent; a failing request ends the export
// and the requests already completed stay in effect on the card.
#include <cstdint>

#include "library/card_table.h"
#include "library/frame.h"
#include "library/request_words.h"
#include "library/result_codes.h"
#include "ro730.h"

namespace ro730::library {
namespace {

// The signal numbers of the axis input requests.
constexpr std::uint16_t kSignalLimitPlus = 0;
constexpr std::uint16_t kSignalLimitMinus = 1;
constexpr std::uint16_t kSignalAlarm = 4;
constexpr std::uint16_t kSignalInPosition = 5;
constexpr std::uint16_t kSignalServoReady = 6;

// The output selectors of RO730_IOCTL_SET_AXIS_OUTPUT.
constexpr std::uint16_t kOutputErc = 1;
constexpr std::uint16_t kOutputAlarmReset = 2;

// The interrupt factor is written as two selector/value pairs after the prepare step.
constexpr std::uint16_t kIntFactorFixedSelector = 0xFE;
constexpr std::uint16_t kIntFactorFixedValue = 0x40;
// Its value is the caller's factor, whereas the pair before it is fixed.
constexpr std::uint16_t kIntFactorSelector = 0xFD;

// Control parameters are numbered 0 to 9.
constexpr std::uint16_t kLastControlParam = 9;
constexpr std::uint16_t kMinServoPeriod = 3;
constexpr std::uint16_t kMaxServoPeriod = 0x7FFF;

// The checks every setting starts with: the card and `axis` (kUnusedAxis for a card-wide setting), then the
// argument rules of request function `function` over `args`; the first failure's code, else 0.
template <typename... Args>
std::int16_t CheckCardAxisAndArgs(std::uint8_t card, std::uint16_t axis, std::uint32_t function, Args... args) {
  const std::int16_t code = CheckCardAndAxes(card, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // The arguments are widened to 32 bits and passed on in the order given, so callers must list
  // them in the order that the rules of that function number expect.
  return CheckCommandArgs(function, static_cast<std::uint32_t>(args)...);
}

// One settings request of an export, posted and waited for.
std::int16_t Post(std::uint8_t card, std::uint32_t code, RequestWords words, std::int16_t failure,
                  std::uint16_t mask, Refusal refusal = Refusal::kTranslate) {
  // The words are taken by value, so each request has a block of its own and no answers from an
  // earlier request remain in it.
  return PostSetting(HandleOf(card), code, words.block(), failure, mask, refusal);
}

// An axis input signal set as its logic request(s), then its enable request(s), then the finish notice that
// lets the driver take the new input words into its axis state.
struct InputSignals {
  // Only the first `count` entries are sent. The 0 that fills the second place of the
  // single-signal sets is also the number of the plus limit, so a count that is too high would
  // reconfigure that limit.
  std::uint16_t signals[2];
  int count;
  // The same function number that the export uses for its argument check; RTCFinishConfig receives
  // it once all signals are written.
  std::uint16_t finishCommand;
  // Returned when a logic or enable request cannot be sent.
  std::int16_t failure;
};

// The logic word comes before the enable word here, while the exports for in-position, servo-ready
// and alarm take enable first. Both have the same type, so the compiler will not notice a swap.
std::int16_t SetInputSignals(std::uint8_t card, std::uint16_t axis, const InputSignals& input,
                             std::uint16_t logicWord, std::uint16_t enableWord) {
  // The logic of every signal is written before any enable word, so a signal is not enabled while
  // its new level is still to be sent. A failure in either loop returns at once and leaves out the
  // finish notice.
  for (int i = 0; i < input.count; ++i) {
    const std::int16_t code = Post(card, RO730_IOCTL_SET_INPUT_LOGIC,
                                   RequestWords().W(axis).W(input.signals[i]).W(logicWord), input.failure, axis);
    if (code != SUCCESS_NO_ERROR) return code;
  }
  for (int i = 0; i < input.count; ++i) {
    const std::int16_t code = Post(card, RO730_IOCTL_SET_INPUT_ENABLE,
                                   RequestWords().W(axis).W(input.signals[i]).W(enableWord), input.failure, axis);
    if (code != SUCCESS_NO_ERROR) return code;
  }
  return RTCFinishConfig(HandleOf(card), axis, input.finishCommand);
}

// Both limit switches are set together: two logic requests, two enable requests and one finish
// notice, five steps in all.
constexpr InputSignals kLimitInputs = {{kSignalLimitPlus, kSignalLimitMinus}, 2, 0x635, ERROR_LIMIT_SENSOR_SET};
constexpr InputSignals kInPositionInput = {{kSignalInPosition, 0}, 1, 0x636, ERROR_INP_SIGNAL_SET};
constexpr InputSignals kServoReadyInput = {{kSignalServoReady, 0}, 1, 0x637, ERROR_RDY_SIGNAL_SET};
constexpr InputSignals kAlarmInput = {{kSignalAlarm, 0}, 1, 0x62E, ERROR_ALARM_SIGNAL_SET};

// The filter rules of the axis I/O signals (16-bit values).
std::int16_t CheckAxisIoFilterArgs(std::uint16_t enable, std::uint16_t config, std::uint16_t delay) {
  // When the filter is being switched off the delay is not looked at, but the configuration number
  // must still be valid: 0 to 11 without 8.
  if (enable == 0) return config > 11 || config == 8 ? ERROR_INVALID_FILTER_CONFIGURATION : SUCCESS_NO_ERROR;
  if (enable != 1) return ERROR_INVALID_FILTER_ENABLE;
  if (config > 11 || config == 8) return ERROR_INVALID_FILTER_CONFIGURATION;
  bool delayOk;
  // Number 8 has been refused above, so this branch covers 7 and 9 to 11 with delays 1 to 3.
  // Numbers 4 to 6 accept only delay 4, and 0 to 3 accept delays 4 to 6. For example,
  // configuration 5 with delay 5 is refused, while configuration 2 with delay 5 passes.
  if (config >= 7) {
    delayOk = delay >= 1 && delay <= 3;
  } else if (config >= 4) {
    delayOk = delay == 4;
  } else {
    delayOk = delay >= 4 && delay <= 6;
  }
  return delayOk ? SUCCESS_NO_ERROR : ERROR_INVALID_FILTER_DELAY_TIME;
}

// The filter rules of the general inputs.
std::int16_t CheckDiFilterArgs(std::uint16_t enable, std::uint16_t channel, std::uint16_t delay) {
  if (enable != 0 && enable != 1) return ERROR_INVALID_FILTER_ENABLE;
  // The channel is tested even when the filter is being disabled, because it is sent in both
  // cases.
  if (channel > 15) return ERROR_INVALID_FILTER_CONFIGURATION;
  if (enable == 0) return SUCCESS_NO_ERROR;
  // Channels 12 to 15 accept delays 4 to 6, channels 0 to 11 only 4. Delay 6 therefore passes for
  // channel 12 and is refused for channel 11.
  const bool delayOk = channel >= 12 ? delay >= 4 && delay <= 6 : delay == 4;
  return delayOk ? SUCCESS_NO_ERROR : ERROR_INVALID_FILTER_DELAY_TIME;
}

// After a mechanical parameter was set: reads the five back into the axis's cache. When the read-back
// fails the card already holds the new value, so a new maximum speed is put into the cache from the value
// written rather than leaving the old limit in force.
std::int16_t RefreshMechanicalCache(std::uint8_t card, std::uint16_t axis, std::uint16_t index, float written) {
  // The record is used without a null test, so this may be called only after the card check has
  // passed.
  AxisCache* cache = AxisCacheOf(*RecordOf(card), axis);
  RequestWords words;
  words.W(axis);
  const std::int16_t code =
      SendChecked(HandleOf(card), RO730_IOCTL_GET_MECH_PARAM, words.block(), ERROR_AXIS_MECHANICAL_GET, axis);
  // Without a cache entry for this axis there is nothing to update, and the outcome of the
  // read-back is the result.
  if (cache == nullptr) return code;
  if (code != SUCCESS_NO_ERROR) {
    // Index 0 is the maximum speed, from which the speed range follows. For the other indexes the
    // cache keeps its old values when the read-back fails.
    if (index == 0) {
      cache->mechParams[0] = written;
      cache->minSpeed = 1;
      cache->maxSpeed = MaxSpeedOf(written);
    }
    // The read-back's failure is still reported, although the new value is in force on the card.
    // An error from ro730_set_mech_param thus does not prove that nothing was changed.
    return code;
  }
  std::uint32_t answers[5];
  for (int k = 0; k < 5; ++k) answers[k] = static_cast<std::uint32_t>(words.block().answers[k].value());
  FillAxisCache(*cache, answers);
  return SUCCESS_NO_ERROR;
}

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

extern "C" {

RO730_EXPORT std::int16_t RO730_CALL ro730_ctrl_param_set(std::uint8_t card, std::uint16_t axis, std::uint16_t index,
                                                           float value) {
  std::int16_t code = CheckCardAndAxes(card, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // Only the index is tested; the value itself goes to the card as given.
  if (index > kLastControlParam) return ERROR_INVALID_CONTROL_PARAMETER;
  return Post(card, RO730_IOCTL_SET_CTRL_PARAM, RequestWords().W(axis).W(index).F(value),
              ERROR_CONTROL_PARAMETER_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_mech_param(std::uint8_t card, std::uint16_t axis, std::uint16_t index,
                                                           float value) {
  // The rules receive the index but not the value, so an unsuitable value is left for the driver
  // or the DSP to refuse.
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x613, index);
  if (code != SUCCESS_NO_ERROR) return code;
  code = Post(card, RO730_IOCTL_SET_MECH_PARAM, RequestWords().W(axis).W(index).F(value),
              ERROR_MECHANICAL_PARAMETER_SET, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // Runs only after the card has taken the value, so the cached speed range does not move ahead of
  // the card.
  return RefreshMechanicalCache(card, axis, index, value);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_mech_param(std::uint8_t card, std::uint16_t axis, float* params) {
  std::int16_t code = CheckCardAndAxes(card, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  RequestWords words;
  words.W(axis);
  // The parameters are read from the card, not from the cache, and the cache is not updated by
  // this call.
  code = SendChecked(HandleOf(card), RO730_IOCTL_GET_MECH_PARAM, words.block(), ERROR_AXIS_MECHANICAL_GET, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  float values[5];
  for (int k = 0; k < 5; ++k) values[k] = UnpackFloat(static_cast<std::uint32_t>(words.block().answers[k].value()));
  // All five floats are copied at once, so the caller's array must hold five even if only one is
  // of interest.
  return WriteToCaller(params, values, sizeof values) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_pls_cfg(std::uint8_t card, std::uint16_t axis, std::uint16_t pulseMode,
                                                        std::uint16_t pulseLevel, std::uint16_t directionLevel) {
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x610, pulseMode, pulseLevel, directionLevel);
  if (code != SUCCESS_NO_ERROR) return code;
  // Mode 0 carries both levels in the level request; the other modes give the direction its own request.
  const bool mode0 = pulseMode == 0;
  // Three requests follow one another: mode, levels, direction. If a later one fails, the mode
  // already sent stays set.
  code = Post(card, RO730_IOCTL_SET_PULSE_MODE, RequestWords().W(axis).W(pulseMode), ERROR_PULSE_MODE_SET, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // With levels 1 and 0, mode 0 sends 1 and 0 here and then a direction of 0. Any other mode sends
  // the pulse level twice, 1 and 1, and then the direction level 0 in its own request.
  code = Post(card, RO730_IOCTL_SET_PULSE_LEVEL,
              RequestWords().W(axis).W(pulseLevel).W(mode0 ? directionLevel : pulseLevel), ERROR_PULSE_MODE_SET, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  return Post(card, RO730_IOCTL_SET_PULSE_DIRECTION, RequestWords().W(axis).W(mode0 ? 0 : directionLevel),
              ERROR_PULSE_MODE_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_enc_cfg(std::uint8_t card, std::uint16_t axis,
                                                        std::uint16_t encoderMode, std::uint16_t unused) {
  (void)unused;
  // Only the encoder mode is checked and sent; the last argument has no effect.
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x60F, encoderMode);
  if (code != SUCCESS_NO_ERROR) return code;
  return Post(card, RO730_IOCTL_SET_ENC_CFG, RequestWords().W(axis).W(encoderMode), ERROR_ENCODER_MODE_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_limit(std::uint8_t card, std::uint16_t axis, std::uint16_t logic,
                                                      std::uint16_t stopMode) {
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x635, logic, stopMode);
  if (code != SUCCESS_NO_ERROR) return code;
  // The limits have no enable argument. The stop mode travels in the enable word, and both
  // directions get the same logic and the same stop mode.
  return SetInputSignals(card, axis, kLimitInputs, logic, stopMode);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_inp(std::uint8_t card, std::uint16_t axis, std::uint16_t enable,
                                                    std::uint16_t logic) {
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x636, enable, logic);
  if (code != SUCCESS_NO_ERROR) return code;
  // The arguments change places here: SetInputSignals expects the logic word before the enable
  // word.
  return SetInputSignals(card, axis, kInPositionInput, logic, enable);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_ready(std::uint8_t card, std::uint16_t axis, std::uint16_t enable,
                                                      std::uint16_t logic) {
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x637, enable, logic);
  if (code != SUCCESS_NO_ERROR) return code;
  // The card reads the servo-ready input inverted: logic 0 is sent as 1, any other level as 0.
  const std::uint16_t sent = logic == 0 ? 1 : 0;
  return SetInputSignals(card, axis, kServoReadyInput, sent, enable);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_alarm(std::uint8_t card, std::uint16_t axis, std::uint16_t enable,
                                                      std::uint16_t logic) {
  // The caller's enable and logic are checked in the order of the signature and then passed on in
  // reverse. Unlike the servo-ready input, the logic is sent unchanged.
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x62E, enable, logic);
  if (code != SUCCESS_NO_ERROR) return code;
  return SetInputSignals(card, axis, kAlarmInput, logic, enable);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_axis_io_filter(std::uint8_t card, std::uint16_t axis,
                                                               std::uint16_t enable, std::uint16_t config,
                                                               std::uint16_t delay) {
  std::int16_t code = CheckCardAndAxes(card, axis);
  // The filter rules run only if the card and axis are good, so the code of an invalid card wins
  // over that of a bad filter value.
  if (code == SUCCESS_NO_ERROR) code = CheckAxisIoFilterArgs(enable, config, delay);
  if (code != SUCCESS_NO_ERROR) return code;
  // When the filter is off the delay goes out as 0, whatever the caller passed, since the check
  // did not look at it.
  return Post(card, RO730_IOCTL_SET_AXIS_IO_FILTER, RequestWords().W(axis).W(config).W(enable == 1 ? delay : 0),
              ERROR_FILTER_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_di_filter(std::uint8_t card, std::uint16_t enable,
                                                          std::uint16_t channel, std::uint16_t delay) {
  std::int16_t code = CheckCardAndAxes(card);
  if (code == SUCCESS_NO_ERROR) code = CheckDiFilterArgs(enable, channel, delay);
  if (code != SUCCESS_NO_ERROR) return code;
  // A channel belongs to the card and not to an axis, so the mask for translating a refusal is 0.
  return Post(card, RO730_IOCTL_SET_DI_FILTER, RequestWords().W(channel).W(enable == 1 ? delay : 0),
              ERROR_FILTER_SET, 0);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_servo_on(std::uint8_t card, std::uint16_t axis, std::uint8_t on,
                                                     std::uint16_t unused) {
  (void)unused;
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x62F, on);
  if (code != SUCCESS_NO_ERROR) return code;
  // The byte is sent as given, after the rules for 0x62F have accepted it.
  return Post(card, RO730_IOCTL_SERVO_ON, RequestWords().W(axis).W(on), ERROR_SERVO_ON_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_erc(std::uint8_t card, std::uint16_t axis, std::uint8_t value) {
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x630, value);
  if (code != SUCCESS_NO_ERROR) return code;
  // This output, the alarm reset and ro730_axis_io_set share one request; the selector word
  // decides which output is changed.
  return Post(card, RO730_IOCTL_SET_AXIS_OUTPUT, RequestWords().W(axis).W(kOutputErc).W(value), ERROR_ERC_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_alarm_reset(std::uint8_t card, std::uint16_t axis,
                                                            std::uint8_t value) {
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x631, value);
  if (code != SUCCESS_NO_ERROR) return code;
  return Post(card, RO730_IOCTL_SET_AXIS_OUTPUT, RequestWords().W(axis).W(kOutputAlarmReset).W(value),
              ERROR_ALMRST_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_cmptrig_config(std::uint8_t card, std::uint16_t axis, std::uint16_t enable,
                                                           std::uint16_t logic, std::uint16_t select,
                                                           std::uint16_t direction, std::uint16_t pitchMode,
                                                           std::uint16_t pitch, std::int32_t data) {
  // All values are checked together before the first request, so a bad pitch or mode cannot leave
  // a new start value behind on the card.
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x639, enable, logic, select, direction, pitchMode, pitch,
                                           static_cast<std::uint32_t>(data));
  if (code != SUCCESS_NO_ERROR) return code;
  // Switching the trigger off needs neither a start value nor an interval, so only the final
  // request is sent.
  if (enable == 1) {
    // The start value's refusal is handed back as the driver's word.
    code = Post(card, RO730_IOCTL_CMPTRIG_START, RequestWords().W(axis).I(data), ERROR_CMPTRIG_SET, axis,
                Refusal::kRaw);
    if (code != SUCCESS_NO_ERROR) return code;
    // The direction becomes the sign of the interval: a pitch of 500 is sent as 500 for direction
    // 1 and as -500 otherwise. The pitch is unsigned 16-bit, so it is widened before it is
    // negated.
    const std::int32_t interval = direction == 1 ? pitch : -static_cast<std::int32_t>(pitch);
    code = Post(card, RO730_IOCTL_CMPTRIG_INTERVAL, RequestWords().W(axis).W(pitchMode).I(interval),
                ERROR_CMPTRIG_SET, axis);
    if (code != SUCCESS_NO_ERROR) return code;
  }
  // The enable word goes out last, when the start value and the interval have been accepted, so
  // the trigger is not enabled by this call with only part of its new settings.
  return Post(card, RO730_IOCTL_CMPTRIG_CONFIG, RequestWords().W(axis).W(enable).W(logic).W(select),
              ERROR_CMPTRIG_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_pos_feedback_src_set(std::uint8_t card, std::uint16_t axis,
                                                                 std::uint16_t source) {
  const std::int16_t code = CheckCardAndAxes(card, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // The source number is not checked here; a value that the driver refuses comes back as a
  // translated code.
  return Post(card, RO730_IOCTL_POS_FEEDBACK_SRC_SET, RequestWords().W(axis).W(source), ERROR_POS_FEEDBACK_SRC_SET,
              axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_speed_feedback_src_set(std::uint8_t card, std::uint16_t axis,
                                                                   std::uint16_t source) {
  const std::int16_t code = CheckCardAndAxes(card, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // As with the position source, the number is passed through unchecked. The two feedback sources
  // are set by separate requests, so changing one sends nothing for the other.
  return Post(card, RO730_IOCTL_SPEED_FEEDBACK_SRC_SET, RequestWords().W(axis).W(source),
              ERROR_SPEED_FEEDBACK_SRC_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_int_factor(std::uint8_t card, std::uint16_t factor) {
  std::int16_t code = CheckCardAxisAndArgs(card, kUnusedAxis, 0x634, factor);
  if (code != SUCCESS_NO_ERROR) return code;
  // The three steps must keep this order: prepare, the fixed pair, then the pair with the caller's
  // factor. A failure stops the sequence, so the factor is not written unless both earlier steps
  // succeeded.
  code = Post(card, RO730_IOCTL_INT_FACTOR_PREPARE, RequestWords(), ERROR_INT_FACTOR_SET, 0);
  if (code != SUCCESS_NO_ERROR) return code;
  code = Post(card, RO730_IOCTL_SET_INT_FACTOR, RequestWords().W(kIntFactorFixedSelector).W(kIntFactorFixedValue),
              ERROR_INT_FACTOR_SET, 0);
  if (code != SUCCESS_NO_ERROR) return code;
  return Post(card, RO730_IOCTL_SET_INT_FACTOR, RequestWords().W(kIntFactorSelector).W(factor), ERROR_INT_FACTOR_SET,
              0);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_latch_config(std::uint8_t card, std::uint16_t axis, std::uint16_t enable,
                                                         std::uint16_t logic) {
  std::int16_t code = CheckCardAxisAndArgs(card, axis, 0x63C, enable, logic);
  if (code != SUCCESS_NO_ERROR) return code;
  // The setting is complete with one request; no finish notice follows, unlike the axis input
  // signals.
  return Post(card, RO730_IOCTL_LATCH_CONFIG, RequestWords().W(axis).W(enable).W(logic), ERROR_CONFIG_LATCH, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_axis_io_set(std::uint8_t card, std::uint16_t axis, std::uint16_t selector,
                                                        std::uint16_t value) {
  const std::int16_t code = CheckCardAndAxes(card, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // The selector is not limited here. Values 1 and 2 reach the same outputs as ro730_set_erc and
  // ro730_set_alarm_reset, but without their value checks and with a general failure code.
  return Post(card, RO730_IOCTL_SET_AXIS_OUTPUT, RequestWords().W(axis).W(selector).W(value), ERROR_GENERIC_FAILURE,
              axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_servo_period(std::uint8_t card, std::uint16_t period) {
  const std::int16_t code = CheckCardAndAxes(card);
  if (code != SUCCESS_NO_ERROR) return code;
  // Accepts 3 to 32767. A value outside gives the same code as a request that could not be sent,
  // so the code alone does not tell the two apart.
  if (period < kMinServoPeriod || period > kMaxServoPeriod) return ERROR_SERVO_PERIOD_SET;
  return Post(card, RO730_IOCTL_SET_SERVO_PERIOD, RequestWords().W(period), ERROR_SERVO_PERIOD_SET, 0);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_softlimit(std::uint8_t card, std::uint16_t axis, std::uint16_t mode,
                                                          std::uint16_t source, float firstLimit, float secondLimit) {
  const std::int16_t code = CheckCardAndAxes(card, axis);
  if (code != SUCCESS_NO_ERROR) return code;
  // Mode may be 0, 1 or 2 and source 1 or 2. The two limits are neither compared with each other
  // nor tested for range; they are sent in the order given.
  if (mode > 2 || (source != 1 && source != 2)) return ERROR_SOFTLIMIT_SET;
  return Post(card, RO730_IOCTL_SET_SOFTLIMIT,
              RequestWords().W(axis).W(mode).W(source).F(firstLimit).F(secondLimit), ERROR_SOFTLIMIT_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_gdo(std::uint8_t card, std::uint16_t channel, std::uint8_t value) {
  // The setting is card-wide, so no axis is checked; the channel and the value are judged by the
  // rules for 0x67B.
  std::int16_t code = CheckCardAxisAndArgs(card, kUnusedAxis, 0x67B, channel, value);
  if (code != SUCCESS_NO_ERROR) return code;
  return Post(card, RO730_IOCTL_SET_GDO, RequestWords().W(channel).W(value), ERROR_GENERIC_FAILURE, 0);
}

}  // extern "C"
