// The DSP data buffer and raw commands: create, append to, start, pause, re-initialise, run and release a
// buffer, read the values latched for it, read seven words of the card's flash, send any command by its code
// and poll the pending command once.
//
// Every block is zeroed before it is filled, so that the driver never sees words this library did not write.
#include <algorithm>
#include <cstring>

#include "library/frame.h"
#include "library/result_codes.h"
#include "platform/os/time.h"
#include "ro730.h"

namespace ro730::library {
namespace {

// Each call checks its arguments, fills a request block, sends it, and turns a failed send, a
// driver refusal or a DSP result into an API code. Requests that post a DSP command then wait for
// it, usually through SendAndWait; appending and starting a buffer read the answer words
// themselves because their waits follow other rules. Latched values and flash words take two
// requests, the second carrying the slot number that the first one answered. No state is kept here
// between calls; the card's handle is looked up through HandleOf when it is needed.
constexpr int kMaxPieceValues = 5;
constexpr std::uint32_t kMaxBufferValues = 0xFFFFFFFFu / 4;  // size x 4 must fit 32 bits
constexpr int kLatchFloats = 5;  // answers[2..6] carry the latched floats
constexpr int kFlashWords = 7;
// Bounds the wait in ro730_buffer_start: up to 1000 checks, with a Sleep(1) after each one that
// finds the command still pending.
constexpr int kStartPolls = 1000;
constexpr std::uint16_t kDataFloat = 1;
constexpr std::uint16_t kDataInt = 2;

// Keeps the low 16 bits of an answer. The step through unsigned makes negative answers well
// defined: -1 gives 0xFFFF, and 0x00012345 gives 0x2345.
std::uint16_t Low(std::int32_t value) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF); }

// Sends the request; a failed request gives `failure`, a refusal its translation; then waits for the posted
// command with the usual two answer words.
std::int16_t SendAndWait(std::uint8_t card, std::uint32_t code, RequestBlock& block, std::int16_t failure,
                         std::uint16_t axisMask) {
  // The block is passed by reference and comes back holding the driver's answers, so a caller that
  // needs the slot, such as ro730_flash_get, reads it from answers[1] after this returns.
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, code, block)) return failure;
  // The wait uses answer words of a posted command, so it must not start until the driver has
  // accepted the request.
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, axisMask);
  return WaitPosted(handle, block, false, static_cast<std::uint16_t>(RequestFunction(code)));
}

// The buffer requests of type and axis only (re-initialise, release, pause).
std::int16_t TypeAndAxisRequest(std::uint8_t card, std::uint16_t axis, std::uint16_t bufferType, std::uint32_t code,
                                std::int16_t failure) {
  // The buffer type is not examined here; it goes to the driver as given, and a refusal comes back
  // translated for this axis.
  const std::int16_t checked = CheckCardAndAxes(card, axis);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = bufferType;
  block.params[1] = axis;
  return SendAndWait(card, code, block, failure, axis);
}

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

// A size whose byte count does not fit 32 bits would reach the DSP as a small wrong size; it is refused with
// ERROR_BUFFER_INITIAL, nothing sent.
RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_initial(std::uint8_t card, std::uint16_t axis,
                                                          std::uint16_t bufferType, std::uint32_t size) {
  const std::int16_t checked = CheckCardAndAxes(card, axis);
  if (checked != SUCCESS_NO_ERROR) return checked;
  // At the limit, 0x3FFFFFFF values make 0xFFFFFFFC bytes, which still fits. One value more would
  // wrap to 0 bytes, so this test has to come before the multiplication.
  if (size > kMaxBufferValues) return ERROR_BUFFER_INITIAL;
  RequestBlock block{};
  block.params[0] = bufferType;
  block.params[1] = axis;
  // The caller counts 32-bit values while the request carries bytes: a size of 256 is sent as
  // 1024. Sizes above 0x1FFFFFFF turn negative in the cast, but the 32 bits that are sent stay the
  // same.
  PackInt(static_cast<std::int32_t>(size * 4u), block, 2);
  return SendAndWait(card, RO730_IOCTL_BUFFER_INITIAL, block, ERROR_BUFFER_INITIAL, axis);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_reinit(std::uint8_t card, std::uint16_t axis,
                                                         std::uint16_t bufferType) {
  // Types 3 and 6 are turned away before the card is looked at, so they give this code even when
  // the card number is invalid or the card is not open.
  if (bufferType == 3 || bufferType == 6) return ERROR_UNSUPPORTED_BUFFER_TYPE;
  return TypeAndAxisRequest(card, axis, bufferType, RO730_IOCTL_BUFFER_REINIT, ERROR_BUFFER_REINIT);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_release(std::uint8_t card, std::uint16_t axis,
                                                          std::uint16_t bufferType) {
  // Unlike re-initialising, releasing refuses no buffer type on this side.
  return TypeAndAxisRequest(card, axis, bufferType, RO730_IOCTL_BUFFER_RELEASE, ERROR_BUFFER_RELEASE);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_pause(std::uint8_t card, std::uint16_t axis,
                                                        std::uint16_t bufferType) {
  return TypeAndAxisRequest(card, axis, bufferType, RO730_IOCTL_BUFFER_PAUSE, ERROR_BUFFER_PAUSE);
}

// Appends 1..5 values. A data type other than 1 (floats) or 2 (integers) has no values to send and is refused
// with ERROR_INVALID_DATA_BUFFER, so that no undefined words reach the buffer.
RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_continue(std::uint8_t card, std::uint16_t axis,
                                                           std::uint16_t bufferType, std::uint16_t count,
                                                           std::uint16_t finish, const void* data,
                                                           std::uint16_t dataType) {
  const std::int16_t checked = CheckCardAndAxes(card, axis);
  if (checked != SUCCESS_NO_ERROR) return checked;
  // The pointer, the count, the finish flag and the data type are settled before the caller's
  // memory is read, and the first failing test decides the code.
  if (data == nullptr) return ERROR_INVALID_DATA_BUFFER;
  if (count < 1 || count > kMaxPieceValues) return ERROR_INVALUD_BUFFER_CONTI_SIZE;
  if (finish > 1) return ERROR_INVALUD_BUFFER_CONTI_FINISH;
  if (dataType != kDataFloat && dataType != kDataInt) return ERROR_INVALID_DATA_BUFFER;
  // Floats and integers both travel as their 32 bits, low word first.
  std::uint32_t values[kMaxPieceValues] = {};
  // The values are copied into a local array first, so an unreadable pointer ends the call before
  // anything is sent. The count was limited to 5 above, which is what keeps this copy inside the
  // array.
  if (!ReadFromCaller(values, data, count * sizeof(std::uint32_t))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  RequestBlock block{};
  block.params[0] = bufferType;
  block.params[1] = axis;
  block.params[2] = count;
  block.params[3] = finish;
  // Each value takes two parameter words, starting at params[4]. With the maximum of 5 values the
  // last one starts at index 12 and ends at params[13], the last of the fourteen words that
  // ro730_rtc_cmd_set also fills.
  for (int k = 0; k < count; ++k) PackInt(static_cast<std::int32_t>(values[k]), block, 4 + 2 * k);
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, RO730_IOCTL_BUFFER_CONTINUE, block)) return ERROR_BUFFER_CONTINUE;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, axis);
  // There is a command to wait for only when the low word of answers[2] is 1. With any other value
  // the append counts as done as soon as the driver has accepted it, which is why SendAndWait is
  // not used here.
  if (Low(block.answers[2]) != 1) return SUCCESS_NO_ERROR;
  // Unlike the polling in ro730_buffer_start, this checks once; a result other than done, pending
  // included, goes through MapDspResult.
  const std::uint16_t wait = RTCDoneCheck(handle, Low(block.answers[0]),
                                          static_cast<std::uint32_t>(block.answers[1].value()), 0);
  return wait == RO730KE_CommandDone ? SUCCESS_NO_ERROR : MapDspResult(wait, 0x620);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_start(std::uint8_t card, std::uint16_t axis,
                                                        std::uint16_t bufferType, std::uint16_t length,
                                                        std::uint16_t loop, std::uint16_t restart,
                                                        std::uint8_t option) {
  // Only types 3 and 5 use the option. It is tested before the card, so a bad option on one of
  // these types gives ERROR_BUFFER_START whatever the card's state.
  const bool hasOption = bufferType == 3 || bufferType == 5;
  if (hasOption && option > 1) return ERROR_BUFFER_START;
  const std::int16_t checked = CheckCardAndAxes(card, axis);
  if (checked != SUCCESS_NO_ERROR) return checked;
  if (loop > 1) return ERROR_INVALUD_BUFFER_LOOP;
  if (restart > 1) return ERROR_INVALUD_BUFFER_RESTART;
  RequestBlock block{};
  block.params[0] = bufferType;
  block.params[1] = axis;
  block.params[2] = length;
  block.params[3] = loop;
  block.params[4] = restart;
  // For the other types the caller's option is ignored rather than refused, and the word is sent
  // as 0.
  block.params[5] = hasOption ? option : 0;
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, RO730_IOCTL_BUFFER_START, block)) return ERROR_BUFFER_START;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, axis);
  // The mode and slot identify the posted command. They are taken from the answer once and reused
  // by every poll below.
  const std::uint16_t mode = Low(block.answers[0]);
  const std::uint16_t slot = Low(block.answers[1]);
  // Done ends the loop with success and any result other than pending ends it with a translated
  // error, so only a pending command keeps it going. If all polls are used up the call still
  // reports success, and a caller who must know that the command has finished has to check for it
  // separately.
  for (int poll = 0; poll < kStartPolls; ++poll) {
    const std::uint16_t wait = RTCDoneCheck(handle, mode, slot, 0);
    if (wait == RO730KE_CommandDone) return SUCCESS_NO_ERROR;
    if (wait != RO730KE_CommandPending) return MapDspResult(wait, 0x621);
    os::Sleep(1);
  }
  return SUCCESS_NO_ERROR;  // still programming: the caller polls with ro730_dpram_cmd_done_check
}

RO730_EXPORT std::int16_t RO730_CALL ro730_dpram_cmd_done_check(std::uint8_t card) {
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  const std::uint16_t wait = RTCDoneCheck(HandleOf(card), kCheckPendingSlot, 0, 0);
  // Anything but done is handed back as the raw wait word, not translated. A caller can therefore
  // tell a command that is still pending from one that failed, and can call again.
  return wait == RO730KE_CommandDone ? SUCCESS_NO_ERROR : static_cast<std::int16_t>(wait);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_rtc_cmd_set(std::uint8_t card, std::uint16_t code, std::uint16_t word0,
                                                       std::uint16_t word1, std::uint16_t word2, std::uint16_t word3,
                                                       std::uint16_t word4, std::uint16_t word5, std::uint16_t word6,
                                                       std::uint16_t word7, std::uint16_t word8, std::uint16_t word9,
                                                       std::uint16_t word10, std::uint16_t word11,
                                                       std::uint16_t word12, std::uint16_t word13) {
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  // The command code travels as the block's selector, apart from the fourteen data words, and is
  // not checked against any list here.
  SetSelector(block, code);
  const std::uint16_t words[14] = {word0, word1, word2, word3, word4, word5, word6,
                                   word7, word8, word9, word10, word11, word12, word13};
  std::copy(std::begin(words), std::end(words), block.params);
  const os::Handle handle = HandleOf(card);
  if (!SendRequest(handle, RO730_IOCTL_RTC_CMD_SET, block)) return ERROR_DSP_CMD_NOT_ALLOWED;
  // Because the caller chose the command, a refusal is returned as the driver's own word instead
  // of a translated code.
  if (block.result != RO730KE_Success) return static_cast<std::int16_t>(block.result);
  return WaitPosted(handle, block, false, 0x615);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_run_all(std::uint8_t card, std::uint16_t axisMask,
                                                          std::uint16_t bufferType) {
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  // The mask has room for bits 0 to 5, so 63 is the largest value accepted. A mask of 0 also
  // passes this test and is left to the driver. The card check above is made without an axis
  // because the mask is judged here.
  if (axisMask >= 64) return ERROR_NO_VALID_AXIS_ASSIGNED;
  if (bufferType != 3 && bufferType != 5) return ERROR_BUFFER_RUN_ALL;
  RequestBlock block{};
  block.params[0] = bufferType;
  block.params[1] = axisMask;
  return SendAndWait(card, RO730_IOCTL_BUFFER_RUN_ALL, block, ERROR_BUFFER_RUN_ALL, axisMask);
}

// The DSP's count may exceed what one answer holds: at most five floats are copied, and *count reports how
// many were.
RO730_EXPORT std::int16_t RO730_CALL ro730_buffer_get_ltc(std::uint8_t card, std::uint16_t axis, std::uint16_t* count,
                                                          std::int32_t* value1, float* values, std::int32_t* value6) {
  // Works in two steps: the first request has the values latched and waits for that to finish, the
  // second fetches them from the slot named in the first answer.
  const std::int16_t checked = CheckCardAndAxes(card, axis);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  block.params[0] = axis;
  const std::int16_t latched = SendAndWait(card, RO730_IOCTL_BUFFER_LATCH_REQUEST, block, ERROR_BUFFER_LTC_GET, axis);
  if (latched != SUCCESS_NO_ERROR) return latched;
  // The slot must be saved before the block is cleared for the second request, since clearing
  // wipes the answers too.
  const std::uint16_t slot = Low(block.answers[1]);
  block = RequestBlock{};
  block.params[0] = axis;
  block.params[1] = slot;
  if (!SendRequest(HandleOf(card), RO730_IOCTL_BUFFER_GET_LATCH, block)) return ERROR_BUFFER_LTC_GET;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, axis);
  // A count of 8 from the DSP becomes 5, which keeps the loop below within answers[2] to
  // answers[6].
  const std::uint16_t taken = std::min<std::uint16_t>(Low(block.answers[0]), kLatchFloats);
  // The outputs are written one after another, so if a later write fails the earlier ones, the
  // count among them, have already changed.
  if (!StoreToCaller(count, taken)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  if (!StoreToCaller(value1, block.answers[1].value())) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  // Only the entries that were taken are written. The caller's array needs room for up to five
  // floats, and entries beyond the reported count keep their old contents.
  for (int k = 0; k < taken; ++k) {
    const float value = UnpackFloat(static_cast<std::uint32_t>(block.answers[2 + k].value()));
    if (!StoreToCaller(values + k, value)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  }
  if (!StoreToCaller(value6, block.answers[6].value())) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_flash_get(std::uint8_t card, std::uint32_t location, std::int32_t* values) {
  const std::int16_t checked = CheckCardAndAxes(card);
  if (checked != SUCCESS_NO_ERROR) return checked;
  RequestBlock block{};
  // The location is a full 32-bit number and fills the first two parameter words.
  PackInt(static_cast<std::int32_t>(location), block, 0);
  const std::int16_t requested = SendAndWait(card, RO730_IOCTL_FLASH_READ_REQUEST, block, ERROR_FLASH_GET, 0);
  if (requested != SUCCESS_NO_ERROR) return requested;
  block.params[0] = Low(block.answers[1]);  // the slot; the other words keep what the answer left
  if (!SendRequest(HandleOf(card), RO730_IOCTL_FLASH_READ_DATA, block)) return ERROR_FLASH_GET;
  if (block.result != RO730KE_Success) return MapDriverStatus(block.result, 0);
  std::int32_t words[kFlashWords];
  for (int k = 0; k < kFlashWords; ++k) words[k] = block.answers[k].value();
  // The seven words are gathered first and copied in one go, so the caller must provide 28 bytes.
  if (!WriteToCaller(values, words, sizeof words)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}
