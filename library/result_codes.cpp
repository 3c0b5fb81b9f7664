#include "library/result_codes.h"

#include "ro730/request.h"
#include "ro730/result_codes.h"

namespace ro730::library {
namespace {

// One row of the driver word translation: the words first..last give code.
struct DriverStatusRow {
  std::uint16_t first;
  std::uint16_t last;
  std::int16_t code;
};

constexpr DriverStatusRow kDriverStatusRows[] = {
    {RO730KE_AxisNotAssigned, RO730KE_AxisNotAssigned, ERROR_CONFIG_IS_NEEDED},
    {RO730KE_MpgNotConfigured, RO730KE_MpgNotConfigured, ERROR_CONFIG_IS_NEEDED},
    {RO730KE_MailboxFull, RO730KE_MailboxFull, ERROR_DPRAM_MAILBOX_FULL},
    {RO730KE_MotionNotDone, RO730KE_MotionNotDone, ERROR_MOTION_NOT_COMPLETE},
    {RO730KE_ContiInterpNotConfig, RO730KE_ContiInterpNotConfig, ERROR_CONTI_INTERP_NOT_CONFIG},
    {RO730KE_ConflictWithCmpTrig, RO730KE_ConflictWithCmpTrig, ERROR_CONFLICT_WITH_CMPTRIG},
    {RO730KE_GroupMismatch, RO730KE_GroupMismatch, ERROR_AXIS_GROUP_MISMATCH},
    {RO730KE_EmgActive, RO730KE_EmgActive, ERROR_EMG_ACTIVE},
    {RO730KE_ContiInterpNotStarted, RO730KE_ContiInterpNotStarted, ERROR_CONTI_INTERP_INCORRECT_START},
    {RO730KE_ContiInterpNoNode, RO730KE_ContiInterpListFull, ERROR_CONTI_INTERP_INTERRUPTED},
    {kFirstBusyWord, kLastBusyWord, ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG},
    {RO730KE_ContiInterpSpeedExceeded, RO730KE_ContiInterpSpeedExceeded, ERROR_INVALID_START_SPEED},
    {RO730KE_CmdCounterAxisBusy, RO730KE_EncCounterAxisBusy, ERROR_COUNTER_SET_AXIS_BUSY},
};

// The DSP's own result codes that have an ERROR_DSP_* name, as the DSP reports them.
constexpr std::int16_t kDspCodes[] = {
    -1001, -1002, -1003, -1004, -1005, -1006, -1007, -1008,  // motion path
    -1100, -1201,                                            //
    -2001, -2002, -2003, -2004, -2005, -2006, -2007,         // commands
    -2011, -2012, -2013, -2014, -2015, -2016,                // inhibits
    -2101, -2102, -2103, -2104, -2105, -2106,                // groups
    -2201,                                                   // control mode
    -2301, -2302, -2303, -2304, -2305, -2306,                // buffers
    -2401, -2402, -2410, -2430,                              // stops
    -2501, -2502, -2503,                                     // macros
    -2601,                                                   // homing
    -3001, -3011, -3012,                                     // kernel
};

// The lowest API code a DSP error is moved to; -32767 and -32768 are the DSP words 0x8001 and
// 0x8000 passed unchanged.
constexpr int kLowestMovedDspCode = -32766;

constexpr std::int16_t MoveDspCode(int code) { return static_cast<std::int16_t>(code - kDspResultShift); }

}  // namespace

std::int16_t MapDriverStatus(std::uint16_t word, std::uint16_t /*axisMask*/) {
  for (const DriverStatusRow& row : kDriverStatusRows) {
    if (word >= row.first && word <= row.last) return row.code;
  }
  return static_cast<std::int16_t>(word);
}

std::int16_t MapDspResult(std::uint16_t value, std::uint16_t /*requestNumber*/) {
  const std::int16_t code = static_cast<std::int16_t>(value);
  if (code >= 0) return SUCCESS_NO_ERROR;
  if (code == ERROR_RTC_DONE_CHECK || code == ERROR_RTC_TIMEOUT) return code;
  if (code == ERROR_DSP_NOT_IMPLEMENT || code == ERROR_DSP_SYSTEM_ERROR) return code;
  for (std::int16_t listed : kDspCodes) {
    if (code == listed) return MoveDspCode(code);
  }
  // A DSP error word without a name is still a failure: move it by the same rule where it lands
  // in the DSP range, else report it as a generic failure.
  const int moved = code - kDspResultShift;
  if (moved <= kDspResultFirst && moved >= kLowestMovedDspCode) return MoveDspCode(code);
  return ERROR_GENERIC_FAILURE;
}

}  // namespace ro730::library
