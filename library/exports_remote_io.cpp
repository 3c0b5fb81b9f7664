// The remote-I/O bus: scan for input modules, read an input module or an output group, write an output group
// or one of its bits, and set and store the bus speed. Driver refusals reach the caller untranslated.
#include "library/frame.h"
#include "library/result_codes.h"
#include "ro730.h"

namespace ro730::library {
namespace {

constexpr std::uint16_t kLastOutputGroup = 7;
// The argument rule of the input read is filed under 0x658 (groups 0..15).
constexpr std::uint32_t kInputGroupRule = 0x658;
constexpr std::uint8_t kLastBit = 15;

std::uint16_t Low(std::int32_t value) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF); }

// Sends the request; a failed request gives `failure`, a refusal is returned as the driver's word.
bool Send(std::uint8_t card, std::uint32_t code, RequestBlock& block, std::int16_t failure, std::int16_t* result) {
  if (!SendRequest(HandleOf(card), code, block)) {
    *result = failure;
    return false;
  }
  if (block.result != RO730KE_Success) {
    *result = static_cast<std::int16_t>(block.result);
    return false;
  }
  return true;
}

std::int16_t SendAndWait(std::uint8_t card, std::uint32_t code, RequestBlock& block, std::int16_t failure) {
  std::int16_t result = SUCCESS_NO_ERROR;
  if (!Send(card, code, block, failure, &result)) return result;
  return WaitPosted(HandleOf(card), block, false, RequestFunction(code));
}

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

RO730_EXPORT std::int16_t RO730_CALL ro730_scan_Divod_DI(std::uint8_t card, std::uint16_t* moduleMask) {
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  std::int16_t result = SUCCESS_NO_ERROR;
  if (!Send(card, RO730_IOCTL_SCAN_DIVOD_DI, block, ERROR_DIVOD_DI_MODULE_GET, &result)) return result;
  return StoreToCaller(moduleMask, Low(block.answers[0])) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_Divod_DI(std::uint8_t card, std::uint16_t group, std::uint16_t* bits) {
  std::int16_t checked = CheckCardAndAxes(card);
  if (checked == SUCCESS_NO_ERROR) checked = CheckCommandArgs(kInputGroupRule, group);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = group;
  std::int16_t result = SUCCESS_NO_ERROR;
  if (!Send(card, RO730_IOCTL_GET_DIVOD_DI, block, ERROR_DIVOD_INPUT, &result)) return result;
  return StoreToCaller(bits, Low(block.answers[0])) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_Divod_DO(std::uint8_t card, std::uint16_t group, std::uint16_t value) {
  std::int16_t checked = CheckCardAndAxes(card);
  if (checked == SUCCESS_NO_ERROR) checked = CheckCommandArgs(RequestFunction(RO730_IOCTL_SET_DIVOD_DO), group);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = group;
  block.params[1] = value;
  return SendAndWait(card, RO730_IOCTL_SET_DIVOD_DO, block, ERROR_DIVOD_OUTPUT);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_Divod_speed(std::uint8_t card, std::uint16_t speed) {
  std::int16_t checked = CheckCardAndAxes(card);
  if (checked == SUCCESS_NO_ERROR) checked = CheckCommandArgs(RequestFunction(RO730_IOCTL_SET_DIVOD_SPEED), speed);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = speed;
  return SendAndWait(card, RO730_IOCTL_SET_DIVOD_SPEED, block, ERROR_DIVOD_SPEED_SET);
}

// The save is confirmed by its own slot: after the wait behind a NOP (mode 5), the save's slot is waited on
// too, so that a save the card refused is reported as the failure it is.
RO730_EXPORT std::int16_t RO730_CALL ro730_save_Divod_speed(std::uint8_t card) {
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  std::int16_t result = SUCCESS_NO_ERROR;
  if (!Send(card, RO730_IOCTL_SAVE_DIVOD_SPEED, block, ERROR_DIVOD_SPEED_SAVE, &result)) return result;
  const os::Handle handle = HandleOf(card);
  const std::uint16_t function = RequestFunction(RO730_IOCTL_SAVE_DIVOD_SPEED);
  const std::uint16_t behind = RTCDoneCheck(handle, kCheckPostNop, 0, 0);
  if (behind != RO730KE_CommandDone) return MapDspResult(behind, function);
  return WaitPosted(handle, block, false, function);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_Divod_DO(std::uint8_t card, std::uint16_t group, std::uint16_t* value) {
  if (group > kLastOutputGroup) return ERROR_INVALID_DIVOD_RA_GROUP_ADDRESS;
  std::uint16_t word = 0;
  const std::int16_t read = ro730_get_Divod_DI(card, group, &word);
  if (read != SUCCESS_NO_ERROR) return read;
  return StoreToCaller(value, word) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_set_Divod_DO_bit(std::uint8_t card, std::uint16_t group, std::uint8_t bit,
                                                            std::uint8_t value) {
  if (bit > kLastBit) return ERROR_INVALID_DIVOD_DO_BIT;
  if (value > 1) return ERROR_DIVOD_INPUT;
  std::uint16_t word = 0;
  const std::int16_t read = ro730_get_Divod_DO(card, group, &word);
  if (read != SUCCESS_NO_ERROR) return read;
  word = static_cast<std::uint16_t>((word & ~(1u << bit)) | (static_cast<unsigned>(value) << bit));
  return ro730_set_Divod_DO(card, group, word);
}
