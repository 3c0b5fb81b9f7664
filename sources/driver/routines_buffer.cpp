// Request rows of the DSP data buffer, the host-side axis control and the raw command: the one-command
// routines of this family from one table (OneCommandRow, buffer_routines.h), and the data-buffer routines with behaviour of
// their own (buffer_routines.h). The direct values and the path staging have files of their own.
#include "sources/driver/buffer_routines.h"
#include "sources/driver/direct_routines.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/path_staging.h"

namespace ro730::driver {
namespace {

// Words posted by the one-command routines: `count` request words from params[0], the word at `axis_at`
// replaced by the axis index of that request word.
constexpr OneCommandRow kCommands[] = {
    {0x60D, 0x1041, 2, 0, RO730KE_SetCtrlModeBusy, true},       // control mode
    {0x60E, 0x1042, 4, 0, RO730KE_SetCtrlParamBusy, true},      // control parameter (index, f32)
    {0x61F, 0x10C4, 2, 1, 0, false},                            // buffer release
    {0x622, 0x10C5, 2, 1, 0, false},                            // buffer pause
    {0x66A, 0x1043, 2, 0, RO730KE_PosFeedbackSrcBusy, true},    // position feedback source
    {0x66B, 0x1044, 2, 0, RO730KE_SpeedFeedbackSrcBusy, true},  // speed feedback source
    {0x66E, 0x10C7, 2, kNoAxisWord, 0, false},                  // buffer run-all: type, axis mask
    {0x66F, 0x1009, 1, kNoAxisWord, 0, false},                  // servo period
    {0x670, 0x10A8, 1, 0, 0, false},                            // buffer latch request
    {0x672, 0x1023, 7, 0, 0, false},                            // software limits
    {0x678, 0x10EC, 1, kNoAxisWord, 0, false},                  // stop the host-driven axes
    {0x679, 0x10ED, 1, kNoAxisWord, 0, false},                  // control period multiplier
};

template <std::uint16_t Function>
std::uint16_t Command(Request& r, Answer* a) {
  for (const OneCommandRow& row : kCommands) {
    if (row.function == Function) return PostOneCommand(r.card, row, r.words, a);
  }
  return word::kNotSupported;
}

constexpr RequestRow kRows[] = {
    {0x60D, "SET_CTRL_MODE", AnswerRule::kSlot, 0, Command<0x60D>},
    {0x60E, "SET_CTRL_PARAM", AnswerRule::kSlot, 0, Command<0x60E>},
    {0x615, "RTC_CMD_SET", AnswerRule::kSlot, 0, RtcCommandSet},
    {0x61D, "BUFFER_INITIAL", AnswerRule::kSlot, 0, BufferInitial},
    {0x61E, "BUFFER_REINIT", AnswerRule::kSlot, 0, BufferReinit},
    {0x61F, "BUFFER_RELEASE", AnswerRule::kSlot, 0, Command<0x61F>},
    {0x620, "BUFFER_CONTINUE", AnswerRule::kRange, 0, BufferContinue},
    {0x621, "BUFFER_START", AnswerRule::kSlot, 0, BufferStart},
    {0x622, "BUFFER_PAUSE", AnswerRule::kSlot, 0, Command<0x622>},
    {0x66A, "POS_FEEDBACK_SRC_SET", AnswerRule::kSlot, 0, Command<0x66A>},
    {0x66B, "SPEED_FEEDBACK_SRC_SET", AnswerRule::kSlot, 0, Command<0x66B>},
    {0x66E, "BUFFER_RUN_ALL", AnswerRule::kSlot, 0, Command<0x66E>},
    {0x66F, "SET_SERVO_PERIOD", AnswerRule::kSlot, 0, Command<0x66F>},
    {0x670, "BUFFER_LATCH_REQUEST", AnswerRule::kSlot, 0, Command<0x670>},
    // Seven values on success; a slot number outside the ring is refused (result 0x8005, nothing answered).
    {0x671, "BUFFER_GET_LATCH", AnswerRule::kMany, 7, BufferGetLatch},
    {0x672, "SET_SOFTLIMIT", AnswerRule::kSlot, 0, Command<0x672>},
    {0x675, "DIRECT_DDA_SET", AnswerRule::kDirect, 0, DirectDdaSet},
    {0x676, "SET_CURRENT_REAL_POS", AnswerRule::kDirect, 0, SetCurrentRealPosition},
    {0x677, "SET_TARGET_REAL_POS", AnswerRule::kDirect, 0, SetTargetRealPosition},
    {0x678, "STOP_REAL_AXES", AnswerRule::kSlot, 0, Command<0x678>},
    {0x679, "SET_CTRL_PERIOD_MULT", AnswerRule::kSlot, 0, Command<0x679>},
    {0x67E, "PATH_WAIT", AnswerRule::kRange, 0, PathWait},
    {0x67F, "ROBOT_FOLLOWING_CONFIG", AnswerRule::kRange, 0, RobotFollowingConfig},
    {0x680, "PATH_DO", AnswerRule::kRange, 0, PathDo},
};

}  // namespace

std::span<const RequestRow> BufferRequestRows() { return kRows; }

}  // namespace ro730::driver
