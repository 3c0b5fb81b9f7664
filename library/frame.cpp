/*
 * Screens an export's arguments, sends one fixed-size request block to the device driver and waits
 * for the command it posted to finish. The checks come first: CheckCardAndAxes reads the card
 * table, CheckCommandArgs walks the constant rule table, and CheckSpeedRange compares against the
 * cached limits of each axis. SendRequest then overwrites the caller's block with the driver's
 * answer, whose mode, value and extra WaitPosted hands to RTCDoneCheck. RTCDoneCheck polls with
 * blocks of its own, so the answered block stays intact while it waits. The code holds no state
 * between calls beyond the card table.
 */
#include "library/frame.h"

#include "library/result_codes.h"
#include "platform/os/time.h"

namespace ro730::library {
namespace {

// ---------------------------------------------------------------------------------------------
// The argument rules, one row per rule, in the order they are tested within a function number.

enum class Test : std::uint8_t {
  kRange,         // arg must lie in lo..hi
  kOneOf,         // arg must equal lo or hi (or, with a third value, `third`)
  kNotAboveArg,   // arg must not exceed the argument numbered lo
  kNonZero,       // arg must not be 0
  kNoBitsAbove5,  // arg must have no bit above bit 5
  kNotInt32Min,   // arg, seen as signed, must not be -2147483648
};

// The meaning of lo depends on the test: a lower bound for kRange, an accepted value for kOneOf,
// and the number of another argument for kNotAboveArg. The tests that look at the argument alone
// ignore lo, hi and third.
struct ArgRule {
  std::uint16_t function;
  std::uint8_t guardArg;      // 0: always tested; else only when that argument equals guardValue
  std::uint32_t guardValue;
  Test test;
  std::uint8_t arg;           // 1..7
  std::uint32_t lo;
  std::uint32_t hi;
  std::uint32_t third;        // kOneOf: a third accepted value when hasThird
  bool hasThird;
  std::int16_t code;
};

constexpr ArgRule Range(std::uint16_t f, std::uint8_t a, std::uint32_t lo, std::uint32_t hi, std::int16_t c) {
  return {f, 0, 0, Test::kRange, a, lo, hi, 0, false, c};
}
// Accepts exactly 0 and 1. An argument of 2 fails, although C would count it as true.
constexpr ArgRule Bool(std::uint16_t f, std::uint8_t a, std::int16_t c) { return Range(f, a, 0, 1, c); }
constexpr ArgRule OneOf(std::uint16_t f, std::uint8_t a, std::uint32_t x, std::uint32_t y, std::int16_t c) {
  return {f, 0, 0, Test::kOneOf, a, x, y, 0, false, c};
}
// Compares argument 1 with argument 2, so equal speeds pass: 500 and 500 is accepted, 501 and 500
// is refused.
constexpr ArgRule StartNotAboveDriving(std::uint16_t f) {
  return {f, 0, 0, Test::kNotAboveArg, 1, 2, 0, 0, false, ERROR_INVALID_START_SPEED};
}
// `rule` tested only when argument `g` equals `v`.
constexpr ArgRule When(std::uint8_t g, std::uint32_t v, ArgRule rule) {
  // The rule arrives by value, so the guard is set on a copy that becomes the table row. The guard
  // must be 1..7, since 0 marks a rule that is always tested.
  rule.guardArg = g;
  rule.guardValue = v;
  return rule;
}

// Row order decides which code a caller sees when several arguments are wrong: for 0x617 a bad
// third argument is reported before a start speed above the driving speed. A guarded row lets a
// disabled feature carry any setting: 0x62E with arguments 0, 7 passes, while 1, 7 gives
// ERROR_INVALID_ALARM_LOGIC_LEVEL.
constexpr ArgRule kArgRules[] = {
    Range(0x60F, 1, 1, 4, ERROR_INVALID_ENCODER_MODE),
    Range(0x610, 1, 0, 4, ERROR_INVALID_PULSE_MODE),
    Bool(0x610, 2, ERROR_INVALID_PULSE_LEVEL),
    Bool(0x610, 3, ERROR_INVALID_PULSE_DIRECTION),
    Range(0x613, 1, 0, 4, ERROR_INVALID_RANGE),
    StartNotAboveDriving(0x616),
    StartNotAboveDriving(0x618),
    StartNotAboveDriving(0x61A),
    StartNotAboveDriving(0x61B),
    StartNotAboveDriving(0x61C),
    StartNotAboveDriving(0x65F),
    Bool(0x617, 3, ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG),
    StartNotAboveDriving(0x617),
    Bool(0x619, 3, ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG),
    StartNotAboveDriving(0x619),
    Bool(0x62E, 1, ERROR_INVALID_ALARM_ENABLE),
    When(1, 1, Bool(0x62E, 2, ERROR_INVALID_ALARM_LOGIC_LEVEL)),
    Bool(0x62F, 1, ERROR_INVALID_SERVO_SETTING),
    Bool(0x630, 1, ERROR_INVALID_ERC_SETTING),
    Bool(0x631, 1, ERROR_INVALID_ALMRST_SETTING),
    Range(0x634, 1, 0, 0x7FF, ERROR_INVALID_INT_FACTOR),
    Bool(0x635, 1, ERROR_INVALID_LIMIT_LOGIC),
    OneOf(0x635, 2, 1, 2, ERROR_INVALID_STOP_MODE),
    Bool(0x636, 1, ERROR_INVALID_INP_ENABLE),
    When(1, 1, Bool(0x636, 2, ERROR_INVALID_INP_LOGIC_LEVEL)),
    Bool(0x637, 1, ERROR_INVALID_RDY_ENABLE),
    When(1, 1, Bool(0x637, 2, ERROR_INVALID_RDY_LOGIC_LEVEL)),
    Bool(0x639, 1, ERROR_INVALID_CMPTRIG_ENABLE),
    When(1, 1, Bool(0x639, 2, ERROR_INVALID_CMPTRIG_LOGIC)),
    When(1, 1, Range(0x639, 3, 0, 15, ERROR_INVALID_CMPTRIG_SELECT)),
    When(1, 1, Bool(0x639, 4, ERROR_INVALID_CMPTRIG_DIRECTION)),
    When(1, 1, Bool(0x639, 5, ERROR_INVALID_CMPTRIG_PITCH_MODE)),
    When(1, 1, Range(0x639, 6, 0, 0x7FFF, ERROR_INVALID_CONST_PITCH)),
    When(1, 1, ArgRule{0x639, 0, 0, Test::kNotInt32Min, 7, 0, 0, 0, false, ERROR_INVALID_CMPTRIG_DATA}),
    Bool(0x63C, 1, ERROR_INVALID_LATCH_ENABLE),
    When(1, 1, Bool(0x63C, 2, ERROR_INVALID_LATCH_LOGIC)),
    Range(0x63F, 1, 0, 4, ERROR_INVALID_PULSE_MODE),
    ArgRule{0x63F, 0, 0, Test::kOneOf, 2, 4, 8, 16, true, ERROR_INVALID_MPG_AXIS_SOURCE},
    OneOf(0x63F, 3, 1, 2, ERROR_INVALID_MPG_GAIN_SOURCE),
    When(2, 4, ArgRule{0x63F, 0, 0, Test::kNoBitsAbove5, 4, 0, 0, 0, false, ERROR_NO_VALID_AXIS_ASSIGNED}),
    Range(0x658, 1, 0, 15, ERROR_INVALID_DIVOD_SA_GROUP_ADDRESS),
    Range(0x659, 1, 0, 7, ERROR_INVALID_DIVOD_RA_GROUP_ADDRESS),
    Bool(0x65C, 1, ERROR_INVALID_DIVOD_SPEED),
    Bool(0x65E, 1, ERROR_INVALID_HOME_LOGIC_LEVEL),
    Bool(0x65E, 2, ERROR_INVALID_NEAR_HOME_LOGIC_LEVEL),
    Bool(0x65E, 3, ERROR_INVALID_INDEX_LOGIC_LEVEL),
    ArgRule{0x65E, 0, 0, Test::kNonZero, 4, 0, 0, 0, false, ERROR_INVALID_AUTO_HOME_STEP},
    Range(0x67B, 1, 0, 2, ERROR_INVALID_GDO_CHANNEL),
    Bool(0x67B, 2, ERROR_INVALID_GDO_VALUE),
};

// Comparisons are unsigned, so a negative value passed by an export turns into a large number: -1
// arrives as 0xFFFFFFFF and fails a 0..15 range without a separate sign test.
bool Passes(const ArgRule& rule, const std::uint32_t args[8]) {
  const std::uint32_t v = args[rule.arg];
  switch (rule.test) {
    case Test::kRange: return v >= rule.lo && v <= rule.hi;
    case Test::kOneOf: return v == rule.lo || v == rule.hi || (rule.hasThird && v == rule.third);
    case Test::kNotAboveArg: return v <= args[rule.lo];
    case Test::kNonZero: return v != 0;
    // 0x3F passes and 0x40 fails. An empty mask passes as well, because only the higher bits are
    // examined.
    case Test::kNoBitsAbove5: return (v & ~std::uint32_t{0x3F}) == 0;
    case Test::kNotInt32Min: return v != 0x80000000u;
  }
  return true;
}

// One axis argument of CheckCardAndAxes.
std::int16_t CheckAxisArgument(std::uint16_t axis) {
  // Must come before the loop: 0x80 has none of bits 0..5 and would otherwise end as
  // ERROR_NO_VALID_AXIS_ASSIGNED.
  if (axis == kUnusedAxis) return SUCCESS_NO_ERROR;
  for (int i = 0; i < kAxisCount; ++i) {
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << i);
    // The lowest axis bit found settles the answer, as the argument must equal that bit alone.
    // 0x04 passes; 0x06 stops at 0x02 and 0x81 at 0x01, both as multiple axes; 0x40 matches
    // nothing and leaves the loop.
    if ((axis & bit) != 0) return axis == bit ? SUCCESS_NO_ERROR : ERROR_MULTI_AXES_ASSIGNED;
  }
  return ERROR_NO_VALID_AXIS_ASSIGNED;
}

// Counts polls, not milliseconds: answers that cause no sleep use up the limit too.
constexpr int kPollLimit = 1000;
constexpr int kResetPollLimit = 10;

// One poll of the completion wait: the selector, and for modes 1 to 3 the value and extra.
bool Poll(os::Handle handle, RequestBlock& block, std::uint16_t mode, bool withValues, std::uint32_t value,
          std::uint32_t extra) {
  // The request uses one block for input and output, so the inputs are written again before each
  // send instead of being assumed to survive the last answer.
  SetSelector(block, mode);
  if (withValues) {
    PackInt(static_cast<std::int32_t>(value), block, kDoneCheckValueParam);
    PackInt(static_cast<std::int32_t>(extra), block, kDoneCheckExtraParam);
  }
  return SendRequest(handle, RO730_IOCTL_DONE_CHECK, block);
}

// Keeps the low 16 bits of the 32-bit answer: 0x00018010 becomes 0x8010.
std::uint16_t ErrorWordOf(const RequestBlock& block) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(block.answers[kDoneCheckErrorAnswer].value()));
}

// Modes 1, 2 and 3.
std::uint16_t WaitForSlots(os::Handle handle, std::uint16_t mode, std::uint32_t value, std::uint32_t extra) {
  // One block for all polls, zeroed once: the driver reads only the selector, value and extra.
  RequestBlock block{};
  for (int poll = 0; poll < kPollLimit; ++poll) {
    // Mode 1 and 2 send no extra; mode 3 sends the last slot.
    if (!Poll(handle, block, mode, true, value, mode == kWaitSlotRange ? extra : 0)) {
      // A failed request ends the wait at once. The signed code travels as its 16-bit pattern, in
      // the same return value as the driver's result words.
      return static_cast<std::uint16_t>(ERROR_RTC_DONE_CHECK);
    }
    switch (block.result) {
      case RO730KE_CommandDone:
        return RO730KE_CommandDone;
      case RO730KE_CommandError:
        return ErrorWordOf(block);
      case RO730KE_CommandPending: {
        const std::uint32_t progress = static_cast<std::uint32_t>(block.answers[kDoneCheckProgressAnswer].value());
        // The next poll asks only about what the driver still reports: a mask of 0x7 answered with
        // 0x4 continues as 0x4. Mode 1 keeps its value, since its slot does not change.
        if (mode == kWaitSlotMask) value = progress;
        // Only the low half becomes the new first slot, so 0x00010005 continues from 5; the last
        // slot stays as given.
        if (mode == kWaitSlotRange) value = progress & 0xFFFF;
        os::Sleep(1);
        break;
      }
      case RO730KE_SlotReserved:
        // The slot is still being filled: as good as pending, so wait instead of spinning through the polls.
        os::Sleep(1);
        break;
      default:
        break;  // poll again at once
    }
  }
  return static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT);
}

}  // namespace

std::int16_t CheckCardAndAxes(std::uint8_t card, std::uint16_t axis0, std::uint16_t axis1, std::uint16_t axis2,
                              std::uint16_t axis3, std::uint16_t axis4, std::uint16_t axis5) {
  // The range test has to stand first, because the card number indexes the record array directly.
  if (card > 7 || !Cards().records[card].IsOpen()) return ERROR_INVALID_CARD_ID;
  for (std::uint16_t axis : {axis0, axis1, axis2, axis3, axis4, axis5}) {
    const std::int16_t code = CheckAxisArgument(axis);
    if (code != SUCCESS_NO_ERROR) return code;
  }
  return SUCCESS_NO_ERROR;
}

std::int16_t CheckCommandArgs(std::uint32_t function, std::uint32_t arg1, std::uint32_t arg2, std::uint32_t arg3,
                              std::uint32_t arg4, std::uint32_t arg5, std::uint32_t arg6, std::uint32_t arg7) {
  // The function number fills index 0, so the 1-based argument numbers in the rules serve as
  // indexes without adjustment.
  const std::uint32_t args[8] = {function, arg1, arg2, arg3, arg4, arg5, arg6, arg7};
  for (const ArgRule& rule : kArgRules) {
    // A function number without rows skips the whole table and succeeds.
    if (rule.function != function) continue;
    if (rule.guardArg != 0 && args[rule.guardArg] != rule.guardValue) continue;
    if (!Passes(rule, args)) return rule.code;
  }
  return SUCCESS_NO_ERROR;
}

// Both limits are inclusive and one axis is enough to refuse: with mask 0x05, axis 0 allowing
// 10..5000 and axis 2 allowing 100..2000, a speed of 3000 gives 0.
int CheckSpeedRange(std::uint8_t card, std::uint16_t mask, std::uint32_t speed) {
  CardRecord* record = RecordOf(card);
  if (record == nullptr) return 0;
  for (int i = 0; i < kAxisCount; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    const AxisCache& cache = record->axisCache[i];
    if (speed > cache.maxSpeed || speed < cache.minSpeed) return 0;
  }
  return 1;
}

int GetAxisIndex(std::uint16_t mask) {
  for (int i = 0; i < kAxisCount; ++i) {
    if ((mask & (1u << i)) != 0) return i;
  }
  return -1;
}

// The pointer refers into the given record, so changes made through it are seen by later speed
// checks on that card.
AxisCache* AxisCacheOf(CardRecord& record, std::uint16_t mask) {
  const int index = GetAxisIndex(mask);
  return index < 0 ? nullptr : &record.axisCache[index];
}

// Does not ask whether the card is open; CheckCardAndAxes is the test for that.
os::Handle HandleOf(std::uint8_t card) {
  CardRecord* record = RecordOf(card);
  return record == nullptr ? os::kInvalidHandle : record->deviceHandle;
}

bool SendRequest(os::Handle handle, std::uint32_t code, RequestBlock& block) {
  std::uint32_t returned = 0;
  // The returned byte count is not used. True means only that the request went through; whether
  // the driver accepted it is in block.result.
  return os::DeviceIoControl(handle, code, &block, sizeof block, &block, sizeof block, &returned);
}

std::uint16_t RTCDoneCheck(os::Handle handle, std::uint16_t mode, std::uint32_t value, std::uint32_t extra) {
  switch (mode) {
    case kWaitOneSlot:
    case kWaitSlotMask:
    case kWaitSlotRange:
      return WaitForSlots(handle, mode, value, extra);
    case kWaitPendingSlot: {
      RequestBlock block{};
      if (!Poll(handle, block, mode, false, 0, 0)) return static_cast<std::uint16_t>(ERROR_RTC_DONE_CHECK);
      if (block.result == RO730KE_CommandError) return ErrorWordOf(block);
      // Pending is a valid answer to this single poll, but WaitPosted accepts only
      // RO730KE_CommandDone and sends a pending result through MapDspResult.
      if (block.result == RO730KE_CommandPending || block.result == RO730KE_CommandDone) return block.result;
      return static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT);
    }
    case kCheckPostNop:
      for (int poll = 0; poll < kResetPollLimit; ++poll) {
        // Sleeps before asking, and longer each time: 100, 200, up to 1000 ms, which adds up to
        // 5.5 seconds before the timeout.
        os::Sleep(static_cast<std::uint32_t>(100 * (poll + 1)));
        RequestBlock block{};
        if (!Poll(handle, block, mode, false, 0, 0)) return static_cast<std::uint16_t>(ERROR_RTC_DONE_CHECK);
        // This mode signals completion with RO730KE_Success, translated here so that callers
        // compare with one done value. Other results, an error included, lead to the next poll.
        if (block.result == RO730KE_Success) return RO730KE_CommandDone;
      }
      return static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT);
    case kWaitNone:
      return RO730KE_CommandDone;
    default:
      return static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT);
  }
}

std::int16_t WaitPosted(os::Handle handle, const RequestBlock& answered, bool passExtra,
                        std::uint16_t requestNumber) {
  const PostedAnswer posted = ReadPostedAnswer(answered);
  // Each word is cut to 16 bits before it is widened again, so upper bits of an answer never reach
  // the poll: 0x00010003 is sent as 3.
  const std::uint16_t wait = RTCDoneCheck(handle, static_cast<std::uint16_t>(posted.waitMode),
                                          static_cast<std::uint16_t>(posted.value),
                                          passExtra ? static_cast<std::uint16_t>(posted.extra) : 0u);
  return wait == RO730KE_CommandDone ? SUCCESS_NO_ERROR : MapDspResult(wait, requestNumber);
}

// Uses a new zeroed block, so nothing from the move's request or answer is sent along with the
// mask and command number.
std::int16_t RTCFinishConfig(os::Handle handle, std::uint16_t axisMask, std::uint16_t commandNumber) {
  RequestBlock block{};
  block.params[kFinishMaskParam] = axisMask;
  block.params[kFinishCommandParam] = commandNumber;
  return SendRequest(handle, RO730_IOCTL_RTC_FINISH, block) ? SUCCESS_NO_ERROR : ERROR_RTC_FINISH_CONFIG;
}

}  // namespace ro730::library
