// Continuous interpolation: putting up to three groups into it and releasing them, starting a chain once or
// with the feeder, the queue's room, the blending length and the three-segment batch.
#include <atomic>
#include <thread>

#include "library/conti_feeder.h"
#include "library/conti_requests.h"
#include "library/frame.h"
#include "library/interp_requests.h"
#include "library/result_codes.h"
#include "platform/os/time.h"
#include "ro730.h"

namespace ro730::library {
namespace {

// Turns each call into driver requests: arguments are checked, a RequestBlock is filled and sent,
// a refusal in its result is mapped, and posted commands then wait on the answer words that came
// back. The group mask in the card's record links the calls: configuration stores it and the
// starts read it for the feeder. A chain needs this order: configure the group while its axes
// stand still, queue the moves, then start.
constexpr std::uint16_t kFinishContiConfig = 0x660;
constexpr std::uint16_t kFinishContiEnd = 0x663;
constexpr std::uint16_t kFinishDriveStart = 0x665;
constexpr std::uint16_t kFinishDriveHold = 0x666;
constexpr std::uint16_t kMinimumDspVersion = 0x1120;
constexpr std::uint32_t kMaxCycleCount = 3000;
constexpr std::uint32_t kQueueSlots = 2048;

// The group mask of the card's last configured group; the feeder's release writes it from its own thread.
std::atomic_ref<std::uint16_t> GroupMaskOf(std::uint8_t card) { return std::atomic_ref<std::uint16_t>(RecordOf(card)->contiGroupMask); }

std::uint16_t Low(const Int32Words& w) { return static_cast<std::uint16_t>(w.value()); }

// Call it only after the request was sent and accepted, since the three answers it waits on come
// from that reply. The request code serves only to map an outcome other than RO730KE_CommandDone.
std::int16_t WaitThree(os::Handle handle, const RequestBlock& block, std::uint32_t code) {
  const std::uint16_t wait = RTCDoneCheck(handle, Low(block.answers[0]), Low(block.answers[1]), Low(block.answers[2]));
  if (wait != RO730KE_CommandDone) return MapDspResult(wait, RequestFunction(code));
  return SUCCESS_NO_ERROR;
}

// One group request of the configuration (set or release) with its wait, finish notice and pause.
std::int16_t GroupRequest(os::Handle handle, std::uint32_t code, std::uint16_t group, std::int16_t failure,
                          std::uint16_t finish) {
  RequestBlock block{};
  block.params[0] = group;
  // Two failures are kept apart: a request that could not be sent gives the caller's failure code,
  // one the driver refused gives the mapped status for this group.
  if (!SendRequest(handle, code, block)) return failure;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, group);
  const std::int16_t waited = WaitThree(handle, block, code);
  if (waited != SUCCESS_NO_ERROR) return waited;
  // The finish notice goes out only after the wait succeeded, so a refused or failed group is not
  // reported as finished.
  const std::int16_t finished = RTCFinishConfig(handle, group, finish);
  if (finished != SUCCESS_NO_ERROR) return finished;
  os::Sleep(1);
  return SUCCESS_NO_ERROR;
}

// Shared path of DriveHold and DriveStart. The mask is tested before the card, so a wrong mask on
// a wrong card reports the axis error. A mask of 0 passes the test and is sent on.
std::int16_t DriveRequest(std::uint8_t card, std::uint16_t axisMask, std::uint32_t code, std::int16_t failure,
                          std::uint16_t finish) {
  if (axisMask > 63) return ERROR_NO_VALID_AXIS_ASSIGNED;
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  const os::Handle handle = HandleOf(card);
  RequestBlock block{};
  block.params[0] = axisMask;
  if (!SendRequest(handle, code, block)) return failure;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, 0);
  const std::int16_t waited = WaitThree(handle, block, code);
  if (waited != SUCCESS_NO_ERROR) return waited;
  return RTCFinishConfig(handle, axisMask, finish);
}

}  // namespace

std::int16_t DriveHold(std::uint8_t card, std::uint16_t axisMask) {
  return DriveRequest(card, axisMask, RO730_IOCTL_DRV_HOLD, ERROR_DRIVE_HOLD, kFinishDriveHold);
}

std::int16_t DriveStart(std::uint8_t card, std::uint16_t axisMask) {
  return DriveRequest(card, axisMask, RO730_IOCTL_DRV_START, ERROR_DRIVE_START, kFinishDriveStart);
}

// Sets the groups with enable 1 and releases them with enable 0; a zero group is an unused
// argument. The range is tested before enable, so group 64 with enable 5 gives
// ERROR_GROUP_OUT_RANGE.
std::int16_t ContiInterpConfig(std::uint8_t card, std::uint16_t enable, std::uint16_t group1, std::uint16_t group2,
                               std::uint16_t group3) {
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  const std::uint16_t groups[3] = {group1, group2, group3};
  for (std::uint16_t g : groups) {
    if (g > 63) return ERROR_GROUP_OUT_RANGE;
  }
  const os::Handle handle = HandleOf(card);
  if (enable == 1) {
    // No axis may belong to two groups: masks 3 and 6 share a bit (3 & 6 = 2) and are refused.
    // Zero groups overlap nothing.
    if ((group1 & group2) != 0 || (group1 & group3) != 0 || (group2 & group3) != 0) return ERROR_GROUP_ASSIGNED;
    // The axes of all groups are asked before the first group is set, so one axis still moving
    // ends the call with no group configured.
    for (std::uint16_t g : groups) {
      for (int axis = 0; axis < 6; ++axis) {
        if ((g & (1u << axis)) == 0) continue;
        RequestBlock block{};
        block.params[0] = static_cast<std::uint16_t>(1u << axis);
        if (!SendRequest(handle, RO730_IOCTL_MOTION_DONE, block)) return ERROR_CONTI_INTERP_CONFIG;
        if ((block.answers[0].value() & 0xFF) != 1) return ERROR_MOTION_NOT_COMPLETE;
      }
    }
    std::uint16_t last = 0;
    // Groups are set in argument order and the first failure ends the call: no release is sent for
    // groups set before it, and the remembered mask keeps its old value.
    for (std::uint16_t g : groups) {
      if (g == 0) continue;
      const std::int16_t r =
          GroupRequest(handle, RO730_IOCTL_CONTI_INTERP_CONFIG, g, ERROR_CONTI_INTERP_CONFIG, kFinishContiConfig);
      if (r != SUCCESS_NO_ERROR) return r;
      // Only the last nonzero group is remembered, not the union: groups 3, 12 and 0 leave 12 in
      // the record.
      last = g;
    }
    // With no group given nothing was set, and the remembered group stays as it was.
    if (last != 0) GroupMaskOf(card).store(last);
    return SUCCESS_NO_ERROR;
  }
  if (enable == 0) {
    for (std::uint16_t g : groups) {
      if (g == 0) continue;
      const std::int16_t r =
          GroupRequest(handle, RO730_IOCTL_CONTI_INTERP_END, g, ERROR_CONTI_INTERP_END, kFinishContiEnd);
      if (r != SUCCESS_NO_ERROR) return r;
    }
    // Cleared even when all three groups are 0, but not after a failed release. Later starts that
    // rely on the remembered group get mask 0.
    GroupMaskOf(card).store(0);
    return SUCCESS_NO_ERROR;
  }
  return ERROR_INVALID_INTERP_CONFIG_ENABLE;
}

}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

extern "C" {

RO730_EXPORT std::int16_t RO730_CALL ro730_conti_interp_config(std::uint8_t card, std::uint16_t enable,
                                                               std::uint16_t group1, std::uint16_t group2,
                                                               std::uint16_t group3) {
  return ContiInterpConfig(card, enable, group1, group2, group3);
}

// The caller's group goes to the driver as given. For the feeder, a group from 1 to 63 serves as
// the mask, while 0 or 64 falls back to the remembered one.
RO730_EXPORT std::int16_t RO730_CALL ro730_conti_interp_start(std::uint8_t card, std::uint16_t group,
                                                              std::uint32_t startSpeed) {
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  const os::Handle handle = HandleOf(card);
  RequestBlock block{};
  block.params[0] = group;
  PackFloat(static_cast<float>(startSpeed), block, 1);
  if (!SendRequest(handle, RO730_IOCTL_CONTINUE_START, block)) return ERROR_CONTI_INTERP_START;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, 0);
  const std::int16_t waited = WaitThree(handle, block, RO730_IOCTL_CONTINUE_START);
  if (waited != SUCCESS_NO_ERROR) return waited;
  // The driver posts only the first two segments; the feeder posts the rest as for a start with the feeder.
  // The group is not held here, so the feeder's drive starts change nothing.
  const std::uint16_t mask = group != 0 && group <= 63 ? group : GroupMaskOf(card).load();
  return StartFeeder(ContiFeederArgs{card, mask, 0});
}

// Holds the drives of the remembered group, posts the start, waits, then hands over to the feeder.
// The version and count tests come before the hold, so a call they refuse leaves the drives
// untouched.
RO730_EXPORT std::int16_t RO730_CALL ro730_conti_interp_start_all(std::uint8_t card, std::uint32_t startSpeed,
                                                                  std::uint32_t unused, std::uint32_t cycleCount) {
  (void)unused;
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  const os::Handle handle = HandleOf(card);
  RequestBlock info{};
  if (!SendRequest(handle, RO730_IOCTL_GET_CARD_INFO, info)) return ERROR_CARD_INFO_GET;
  const std::uint16_t dspVersion = static_cast<std::uint16_t>(info.answers[kCardInfoDspVersionAnswer].value());
  if (dspVersion < kMinimumDspVersion) return ERROR_DSP_VERSION_UNSUPPORTED;
  // Read once, so the hold, the restart after a failed wait and the feeder use the same mask even
  // if the feeder's thread changes the record meanwhile.
  const std::uint16_t mask = GroupMaskOf(card).load();
  // 3000 is accepted and 3001 refused; the limit also makes the later cast to 16 bits lossless.
  if (cycleCount > kMaxCycleCount) return ERROR_CONTI_INTERP_COUNT_EXCEEDED;
  const std::int16_t held = DriveHold(card, mask);
  if (held != SUCCESS_NO_ERROR) return held;
  RequestBlock block{};
  block.params[0] = 0;
  PackFloat(static_cast<float>(startSpeed), block, 1);
  if (!SendRequest(handle, RO730_IOCTL_CONTINUE_START, block)) return ERROR_CONTI_INTERP_START;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, 0);
  // WaitThree is not used because the held drives must be started again before the error is
  // returned. The result of that DriveStart is dropped, so the caller sees why the chain failed to
  // start.
  const std::uint16_t wait = RTCDoneCheck(handle, Low(block.answers[0]), Low(block.answers[1]), Low(block.answers[2]));
  if (wait != RO730KE_CommandDone) {
    DriveStart(card, mask);
    return MapDspResult(wait, RequestFunction(RO730_IOCTL_CONTINUE_START));
  }
  return StartFeeder(ContiFeederArgs{card, mask, static_cast<std::uint16_t>(cycleCount)});
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_conti_interp_buffer(std::uint8_t card, std::uint16_t unused,
                                                                   std::uint16_t* room) {
  (void)unused;
  if (card > 15) return ERROR_INVALID_CARD_ID;
  RequestBlock block{};
  if (!SendRequest(HandleOf(card), RO730_IOCTL_GET_CONTI_INTERP_BUFFER, block)) return ERROR_CONTI_INTERP_BUFFER_GET;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, 0);
  // Never more room than there is: a counter at or above the queue's size leaves none.
  const std::uint32_t queued = static_cast<std::uint32_t>(block.answers[0].value()) & 0xFFFF;
  // With 48 queued the room is (2048 - 48) / 2 = 1000; with 2047 the division rounds down to 0.
  // The test also keeps the unsigned subtraction from wrapping.
  const std::uint16_t free = queued >= kQueueSlots ? 0 : static_cast<std::uint16_t>((kQueueSlots - queued) / 2);
  if (!StoreToCaller(room, free)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}

// Configures the mask as the only group, queues three moves and starts them. The configuration
// step demands that the axes stand still.
RO730_EXPORT std::int16_t RO730_CALL ro730_t_move_batch_3steps(std::uint8_t card, std::uint16_t axisMask,
                                                               std::uint32_t startSpeed, std::uint32_t drivingSpeed1,
                                                               std::uint32_t speed2, std::uint32_t drivingSpeed3,
                                                               std::uint32_t accel1, std::uint32_t accel2,
                                                               std::uint32_t accel3, std::int32_t distance1,
                                                               std::int32_t distance2, std::int32_t distance3) {
  // The segments move the lowest axis of the mask; a mask without one has nothing to move.
  const int axis = GetAxisIndex(axisMask);
  if (axis < 0 || axisMask > 63) return ERROR_NO_VALID_AXIS_ASSIGNED;
  std::int16_t r = ContiInterpConfig(card, 1, axisMask, 0, 0);
  if (r != SUCCESS_NO_ERROR) return r;
  // The middle segment starts and drives at the same speed2; the outer two start from startSpeed.
  // Table order is queue order.
  struct Segment {
    std::uint32_t start, drive, accel;
    std::int32_t distance;
  } segments[3] = {{startSpeed, drivingSpeed1, accel1, distance1},
                   {speed2, speed2, accel2, distance2},
                   {startSpeed, drivingSpeed3, accel3, distance3}};
  for (const Segment& s : segments) {
    // For mask 6 the lowest axis has index 1, so values[1] gets the distance and the group's other
    // axis gets 0.
    float values[6] = {};
    values[axis] = static_cast<float>(s.distance);
    // The acceleration serves as deceleration too, and the final 1 queues the move. A failure
    // returns before the start, with the earlier segments already sent.
    r = ro730_lines_move(card, axisMask, kProfileTCurve, s.start, s.drive, s.accel, s.accel, values, 1);
    if (r != SUCCESS_NO_ERROR) return r;
  }
  return ro730_conti_interp_start_all(card, 1, 0, 0);
}

RO730_EXPORT std::int16_t RO730_CALL RO730_set_blending_length(std::uint8_t card, std::uint16_t axis,
                                                               std::uint16_t length) {
  const std::int16_t check = CheckCardAndAxes(card, axis);
  if (check != SUCCESS_NO_ERROR) return check;
  // Lengths out of range are clamped rather than refused: 0 becomes 1 and 5000 becomes 2048.
  if (length == 0) length = 1;
  if (length > 2048) length = 2048;
  const os::Handle handle = HandleOf(card);
  RequestBlock block{};
  block.params[0] = axis;
  block.params[1] = length;
  if (!SendRequest(handle, RO730_IOCTL_SET_BLENDING_LENGTH, block)) return ERROR_MOTION_STOP_SET;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, 0);
  const std::uint16_t wait = RTCDoneCheck(handle, Low(block.answers[0]), Low(block.answers[1]), 0);
  if (wait != RO730KE_CommandDone) return MapDspResult(wait, RequestFunction(RO730_IOCTL_SET_BLENDING_LENGTH));
  return SUCCESS_NO_ERROR;
}

}  // extern "C"
