// The command frame: the operations every export runs to reach its card.
//
// An export checks its card and axis arguments (CheckCardAndAxes), its values (CheckCommandArgs) and, for a
// move, its speeds against the cached range (CheckSpeedRange); fills one RequestBlock; sends it with one
// synchronous request (SendRequest); translates a refusal (MapDriverStatus, result_codes.h); waits for the
// posted DSP command (RTCDoneCheck, or WaitPosted for the usual three answer words); sends the finish
// notice where it has one (RTCFinishConfig); and returns a signed 16-bit API result code. Writes through
// caller pointers go through StoreToCaller and friends.
//
// Adding an export family: write library/exports_<family>.cpp with the family's extern "C" definitions
// (RO730_EXPORT ... RO730_CALL, declared already by ro730.h from ro730/exports.h), built from these
// operations and the card table, and add the file to the RO730DLL source list in library/CMakeLists.txt.
// Nothing else changes: the ordinal table picks up every export some source defines. An axis argument
// that passed CheckCardAndAxes may still be 0x80 (an unused position) or a mask may be 0, so an export
// reaches per-axis data only through AxisCacheOf (or tests GetAxisIndex for -1 itself).
//
// Thread safety: every operation may run on any thread; each call owns its block. The card table is read
// without a lock (card_table.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/card_table.h"
#include "platform/os/device_io.h"
#include "platform/os/guarded_memory.h"
#include "ro730/request.h"
#include "ro730/result_codes.h"

namespace ro730::library {

// 0 when `card` is 0..7 and open and every axis argument that is not kUnusedAxis (0x80) holds exactly one
// of bits 0..5; else ERROR_INVALID_CARD_ID, ERROR_MULTI_AXES_ASSIGNED (more than one of bits 0..5, or a bit
// above besides the lowest) or ERROR_NO_VALID_AXIS_ASSIGNED (none of bits 0..5). Arguments are tested in
// order; the first failure returns.
std::int16_t CheckCardAndAxes(std::uint8_t card, std::uint16_t axis0 = kUnusedAxis,
                              std::uint16_t axis1 = kUnusedAxis, std::uint16_t axis2 = kUnusedAxis,
                              std::uint16_t axis3 = kUnusedAxis, std::uint16_t axis4 = kUnusedAxis,
                              std::uint16_t axis5 = kUnusedAxis);

// The argument rules of request function number `function` applied to its values (unsigned), in the order
// of the rule table; the first failing rule's code, 0 when all pass or the number has no rules.
std::int16_t CheckCommandArgs(std::uint32_t function, std::uint32_t arg1 = 0, std::uint32_t arg2 = 0,
                              std::uint32_t arg3 = 0, std::uint32_t arg4 = 0, std::uint32_t arg5 = 0,
                              std::uint32_t arg6 = 0, std::uint32_t arg7 = 0);

// 1 when `speed` lies within [minSpeed, maxSpeed] of every axis of `mask` (bits 0..5; other bits are
// ignored), else 0. A mask without axes gives 1. `card` must be 0..15 (else 0).
int CheckSpeedRange(std::uint8_t card, std::uint16_t mask, std::uint32_t speed);

// The index 0..5 of the lowest set bit among bits 0..5 of `mask`; -1 when none is set (mask 0, or 0x80).
// Never use the result as an index without testing it: AxisCacheOf does that for the card's cache.
int GetAxisIndex(std::uint16_t mask);

// The cache of the lowest axis of `mask` in `record`, or nullptr when the mask holds no axis.
AxisCache* AxisCacheOf(CardRecord& record, std::uint16_t mask);

// The device handle of card `card` (any 0..15), kInvalidHandle when there is no such record.
os::Handle HandleOf(std::uint8_t card);

// Sends `block` (82 bytes in and out) with request `code` on `handle`. false: the request itself failed
// (the export returns its own failure code); the block's answer is then not to be trusted.
bool SendRequest(os::Handle handle, std::uint32_t code, RequestBlock& block);

// The completion wait of a posted command (RO730_IOCTL_DONE_CHECK), by wait mode:
//   1 one slot (value), 2 slot mask (value; the driver's remaining mask replaces it while pending),
//   3 slot range (value first, extra last; the driver's progress replaces the first while pending): up to
//     1000 polls, 1 ms of sleep after each pending answer;
//   4 pending slot: one poll, RO730KE_CommandPending is returned as it is;
//   5 reset: up to 10 polls with 100 * (i + 1) ms of sleep before poll i, done on RO730KE_Success;
//   6 no wait: done at once without a request.
// Returns RO730KE_CommandDone (0x800E) when done; the DSP's error word on RO730KE_CommandError;
// 0x800F (mode 4 only); ERROR_RTC_TIMEOUT when the polls run out or the mode is unknown;
// ERROR_RTC_DONE_CHECK when a poll's request fails. All sleeping is on the platform clock.
std::uint16_t RTCDoneCheck(os::Handle handle, std::uint16_t mode, std::uint32_t value, std::uint32_t extra);

// Steps 7 and 8 of the frame for an accepted request: waits with the answer's mode, value and extra (extra
// 0 when `passExtra` is false: the settings requests), and gives SUCCESS_NO_ERROR when done, else
// MapDspResult of the wait's result. Sends no finish notice.
std::int16_t WaitPosted(os::Handle handle, const RequestBlock& answered, bool passExtra,
                        std::uint16_t requestNumber);

// The finish notice RO730_IOCTL_RTC_FINISH with the axis mask and command number: 0, or
// ERROR_RTC_FINISH_CONFIG when the request fails. The driver's result word is not examined.
std::int16_t RTCFinishConfig(os::Handle handle, std::uint16_t axisMask, std::uint16_t commandNumber);

// Guarded writes and reads of caller memory: false on a bad pointer (null included); the export then
// returns ERROR_ACCESS_VIOLATION_DATA_COPY. Bytes written before a fault stay written.
template <typename T>
bool StoreToCaller(T* destination, const T& value) {
  return destination != nullptr && os::GuardedStore(destination, value);
}
inline bool WriteToCaller(void* destination, const void* source, std::size_t size) {
  return destination != nullptr && os::GuardedWrite(destination, source, size);
}
inline bool ReadFromCaller(void* destination, const void* source, std::size_t size) {
  return source != nullptr && os::GuardedRead(destination, source, size);
}

}  // namespace ro730::library
