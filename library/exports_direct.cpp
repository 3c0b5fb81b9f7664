// Host-side axis control: the control mode, the direct DDA value and the current and target real positions
// sent once per DSP period, the stop of the host-driven axes and the control period multiplier. The period
// verdicts of the driver reach the caller as -32670 (nothing posted: too early) and -32669 (executed late).
#include "library/frame.h"
#include "library/result_codes.h"
#include "ro730.h"

namespace ro730::library {
namespace {

constexpr std::uint16_t kAxisBitsMask = 0x3F;
constexpr int kRealAxes = 6;

std::int16_t Signed(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// Sends an accepted-or-refused request and waits for its slot; refusals through MapDriverStatus.
std::int16_t SendAndWait(std::uint8_t card, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                         std::uint16_t axisMask) {
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, code, block)) return failure;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, axisMask);
  return WaitPosted(handle, block, false, RequestFunction(code));
}

// A direct value with its period verdict: 0x8062 at once, 0x8063 only after the late value completed.
std::int16_t SendTimed(std::uint8_t card, std::uint32_t code, RequestBlock& block, std::uint16_t axisMask) {
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, code, block)) return ERROR_DIRECT_CONTROL_SET;
  const std::uint16_t verdict = block.result;
  if (verdict == RO730KE_DirectPeriodNotElapsed) return Signed(verdict);
  if (verdict != RO730KE_Success && verdict != RO730KE_DirectPeriodSkipped) return MapDriverStatus(verdict, axisMask);
  const std::int16_t waited = WaitPosted(handle, block, false, RequestFunction(code));
  if (waited != SUCCESS_NO_ERROR) return waited;
  return verdict == RO730KE_DirectPeriodSkipped ? Signed(verdict) : SUCCESS_NO_ERROR;
}

// The mask and all six values of the real-position requests; false when the values cannot be read.
bool FillRealPositions(RequestBlock& block, std::uint16_t axisMask, const std::int32_t* values) {
  std::int32_t copy[kRealAxes];
  if (!ReadFromCaller(copy, values, sizeof copy)) return false;
  block.params[0] = axisMask;
  for (int i = 0; i < kRealAxes; ++i) PackInt(copy[i], block, 1 + 2 * i);
  return true;
}

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

RO730_EXPORT std::int16_t RO730_CALL ro730_ctrl_mode_set(std::uint8_t card, std::uint16_t axis, std::uint16_t mode) {
  const std::int16_t checked = CheckCardAndAxes(card, axis);
  if (checked != SUCCESS_NO_ERROR) return checked;
  if (mode != 1 && mode != 2 && mode != 11 && mode != 21) return ERROR_INVALUD_CTRL_MODE;
  RequestBlock block{};
  block.params[0] = axis;
  block.params[1] = mode;
  return SendAndWait(card, RO730_IOCTL_SET_CTRL_MODE, block, ERROR_CTRL_MODE_SET, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_direct_dda_set(std::uint8_t card, std::uint16_t axis, std::uint16_t value) {
  const std::int16_t checked = CheckCardAndAxes(card, axis);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = axis;
  block.params[1] = value;
  return SendTimed(card, RO730_IOCTL_DIRECT_DDA_SET, block, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_current_real_pos(std::uint8_t card, std::uint16_t axisMask,
                                                                const std::int32_t* values) {
  if ((axisMask & ~kAxisBitsMask) != 0) return ERROR_NO_VALID_AXIS_ASSIGNED;
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  if (!FillRealPositions(block, axisMask, values)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, RO730_IOCTL_SET_CURRENT_REAL_POS, block)) return ERROR_DIRECT_CONTROL_SET;
  if (block.result == RO730KE_DirectPeriodNotElapsed) return Signed(block.result);
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, axisMask);
  return WaitPosted(handle, block, false, RequestFunction(RO730_IOCTL_SET_CURRENT_REAL_POS));
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_target_real_pos(std::uint8_t card, std::uint16_t axisMask,
                                                               const std::int32_t* values) {
  if ((axisMask & ~kAxisBitsMask) != 0) return ERROR_NO_VALID_AXIS_ASSIGNED;
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  if (!FillRealPositions(block, axisMask, values)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SendTimed(card, RO730_IOCTL_SET_TARGET_REAL_POS, block, axisMask);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_stop_real_axes(std::uint8_t card, std::uint16_t axisMask) {
  if ((axisMask & ~kAxisBitsMask) != 0) return ERROR_NO_VALID_AXIS_ASSIGNED;
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = axisMask;
  return SendAndWait(card, RO730_IOCTL_STOP_REAL_AXES, block, ERROR_MOTION_STOP_SET, axisMask);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_ctrl_period_mult(std::uint8_t card, std::uint16_t multiplier) {
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = multiplier;
  return SendAndWait(card, RO730_IOCTL_SET_CTRL_PERIOD_MULT, block, ERROR_MOTION_STOP_SET, 0);
}
