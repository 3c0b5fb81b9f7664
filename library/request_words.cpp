/*
 * Sends filled request blocks to the driver and turns each outcome into an API code. PostSetting
 * builds on SendChecked and waits for completion only when the driver accepted the request, using
 * the same caller-owned block for both steps.
 */
#include "library/request_words.h"

#include <bit>
#include <cmath>
#include <limits>

#include "library/frame.h"
#include "library/result_codes.h"

namespace ro730::library {

RequestWords& RequestWords::F(float value) { return I(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value))); }

std::int16_t SendChecked(os::Handle handle, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                         std::uint16_t mask, Refusal refusal) {
  // The result word is read only after the send itself succeeded, so a failed send is never judged
  // by it.
  if (!SendRequest(handle, code, block)) return failure;
  if (block.result == RO730KE_Success) return SUCCESS_NO_ERROR;
  return refusal == Refusal::kRaw ? static_cast<std::int16_t>(block.result) : MapDriverStatus(block.result, mask);
}

std::int16_t PostSetting(os::Handle handle, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                         std::uint16_t mask, Refusal refusal) {
  const std::int16_t sent = SendChecked(handle, code, block, failure, mask, refusal);
  if (sent != SUCCESS_NO_ERROR) return sent;
  return WaitPosted(handle, block, false, RequestFunction(code));
}

std::int32_t TruncateSaturated(float value) {
  // NaN fails both range comparisons below and would otherwise reach the cast, which is undefined
  // for it.
  if (std::isnan(value)) return 0;
  // 2^31 is exact as a float; every float below it truncates into range.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace ro730::library
