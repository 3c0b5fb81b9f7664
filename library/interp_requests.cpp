/*
 * Builds the parameter block of a line move, checks its speeds and carries the posted move through
 * to the finish notice. CheckMoveSpeeds belongs before the request is sent; FillLineBlock then
 * prepares the block that RunPostedMove sends and reads the answer from.
 */
#include "library/interp_requests.h"

#include "library/result_codes.h"

namespace ro730::library {

void FillLineBlock(RequestBlock& block, std::uint16_t mask, std::uint16_t profile, std::uint32_t startSpeed,
                   std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, const float values[6],
                   std::uint16_t queueFlag) {
  block = RequestBlock{};
  block.params[0] = mask;
  block.params[1] = profile;
  PackFloat(static_cast<float>(startSpeed), block, 2);
  PackFloat(static_cast<float>(drivingSpeed), block, 4);
  PackFloat(static_cast<float>(startSpeed), block, 6);
  PackFloat(static_cast<float>(accel), block, 8);
  PackFloat(static_cast<float>(decel), block, 10);
  // Values are packed without gaps, two words each: mask 0x05 puts axis 0 at 12 and axis 2 at 14.
  // Six axes end at word 23, just below the direction words.
  std::size_t k = 12;
  for (int axis = 0; axis < 6; ++axis) {
    if ((mask & (1u << axis)) == 0) continue;
    PackFloat(values[axis], block, k);
    k += 2;
  }
  for (int axis = 0; axis < 6; ++axis) {
    const float v = values[axis];
    block.params[24 + axis] = v > 0.0f ? 1 : (v < 0.0f ? 0 : 0xFF);
  }
  block.params[30] = queueFlag;
}

std::int16_t RunPostedMove(std::uint8_t card, std::uint32_t code, RequestBlock& block, std::uint16_t mask,
                           std::uint16_t finishCommand, std::int16_t failureCode) {
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, code, block)) return failureCode;
  // The answer words are read only after this test, since a refused move has no posted command to
  // wait for.
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, mask);
  const std::uint16_t wait = RTCDoneCheck(handle, static_cast<std::uint16_t>(block.answers[0].value()),
                                          static_cast<std::uint16_t>(block.answers[1].value()),
                                          static_cast<std::uint16_t>(block.answers[2].value()));
  // A move that did not complete returns here, so no finish notice is sent for it.
  if (wait != RO730KE_CommandDone) return MapDspResult(wait, RequestFunction(code));
  return RTCFinishConfig(handle, mask, finishCommand);
}

std::int16_t CheckMoveSpeeds(std::uint8_t card, std::uint32_t function, std::uint16_t mask, std::uint32_t startSpeed,
                             std::uint32_t drivingSpeed) {
  const std::int16_t rule = CheckCommandArgs(function, startSpeed, drivingSpeed);
  if (rule != SUCCESS_NO_ERROR) return rule;
  if (CheckSpeedRange(card, mask, startSpeed) == 0) return ERROR_INVALID_START_SPEED;
  if (CheckSpeedRange(card, mask, drivingSpeed) == 0) return ERROR_INVALID_DRIVING_SPEED;
  return SUCCESS_NO_ERROR;
}

}  // namespace ro730::library
