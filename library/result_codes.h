// Translation of what the driver and the DSP report into API result codes.
//
// Both translations are total: every input gives a code, and neither fails.
#pragma once

#include <cstdint>

namespace ro730::library {

// The API code for a driver result word other than RO730KE_Success (a refused request). The
// words of the translation table become their API codes: 0x8004 and 0x8035
// ERROR_CONFIG_IS_NEEDED, 0x8012 ERROR_DPRAM_MAILBOX_FULL, 0x8016 ERROR_MOTION_NOT_COMPLETE,
// 0x8023 ERROR_CONTI_INTERP_NOT_CONFIG, 0x802F ERROR_CONFLICT_WITH_CMPTRIG, 0x8030
// ERROR_AXIS_GROUP_MISMATCH, 0x8034 ERROR_EMG_ACTIVE, 0x8037 ERROR_CONTI_INTERP_INCORRECT_START,
// 0x8039..0x803B ERROR_CONTI_INTERP_INTERRUPTED, the busy words 0x803D..0x805D
// ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG, 0x805E ERROR_INVALID_START_SPEED, 0x805F and 0x8060
// ERROR_COUNTER_SET_AXIS_BUSY. Every other word is returned unchanged as a signed 16-bit value:
// the axis-error words become their ERROR_OCCURS_IN_AXIS_* codes, 0x8005 becomes -32763.
// axisMask, the request's axes, does not change the result.
std::int16_t MapDriverStatus(std::uint16_t word, std::uint16_t axisMask);

// The API code for the result of a completion wait that did not end done (0x800E), seen as a
// signed 16-bit value:
//   - zero or positive: SUCCESS_NO_ERROR;
//   - the wait's own failures ERROR_RTC_DONE_CHECK and ERROR_RTC_TIMEOUT: unchanged;
//   - the DSP words 0x8000 and 0x8001 (-32768, -32767): unchanged (ERROR_DSP_NOT_IMPLEMENT,
//     ERROR_DSP_SYSTEM_ERROR);
//   - any other negative value is a DSP error: moved down by 29000 into the ERROR_DSP_* range
//     when it lands within -30001..-32766, which holds for every DSP code that has a name;
//     otherwise ERROR_GENERIC_FAILURE. A failure never comes back as success.
// requestNumber, the request that posted the command, does not change the result.
std::int16_t MapDspResult(std::uint16_t value, std::uint16_t requestNumber);

}  // namespace ro730::library
