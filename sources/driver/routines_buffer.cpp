// Request rows of the DSP data buffer, the host-side axis control, the raw command and the path staging. The
// routines that post one command as sent are rows of the one-command pattern (one_command_routine.h); the
// data-buffer routines with behaviour of their own are in buffer_routines.h, the direct values in
// direct_routines.h and the path requests in path_staging.h.
#include "sources/driver/buffer_routines.h"
#include "sources/driver/direct_routines.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/one_command_routine.h"
#include "sources/driver/path_staging.h"

namespace ro730::driver {
namespace {

using enum WordSource;
using enum FurtherCheck;

// The one-command routines of this family. The data-buffer rows (run through RunBufferCommand) carry the
// buffer type in P0 and the axis index of params[1] in P1.
// clang-format off
constexpr OneCommandRoutine kRoutines[] = {
  // function, request,               routine,                      command,                      words from,      n, busy word,                   further, refusal, clears
  {0x60D, "SET_CTRL_MODE",            "SetControlMode",             DSP_CMD_SET_CTRL_MODE,        kAxisThenParams, 2, RO730KE_SetCtrlModeBusy,     kNone, 0, true},
  {0x60E, "SET_CTRL_PARAM",           "SetControlParam",            DSP_CMD_SET_CTRL_PARAM,       kAxisThenParams, 4, RO730KE_SetCtrlParamBusy,    kNone, 0, true},
  {0x61D, "BUFFER_INITIAL",           "BufferInitial",              DSP_CMD_BUFFER_INITIAL,       kParams,         4, 0,                           kNone, 0, false},
  {0x61E, "BUFFER_REINIT",            "BufferReinit",               DSP_CMD_BUFFER_REINIT,        kParams,         2, 0,                           kNone, 0, false},
  {0x61F, "BUFFER_RELEASE",           "BufferRelease",              DSP_CMD_BUFFER_RELEASE,       kParams,         2, 0,                           kNone, 0, false},
  {0x622, "BUFFER_PAUSE",             "BufferPause",                DSP_CMD_BUFFER_PAUSE,         kParams,         2, 0,                           kNone, 0, false},
  {0x66A, "POS_FEEDBACK_SRC_SET",     "SetPositionFeedbackSource",  DSP_CMD_POS_FEEDBACK_SRC,     kAxisThenParams, 2, RO730KE_PosFeedbackSrcBusy,  kNone, 0, true},
  {0x66B, "SPEED_FEEDBACK_SRC_SET",   "SetSpeedFeedbackSource",     DSP_CMD_SPEED_FEEDBACK_SRC,   kAxisThenParams, 2, RO730KE_SpeedFeedbackSrcBusy,kNone, 0, true},
  {0x66E, "BUFFER_RUN_ALL",           "BufferRunAll",               DSP_CMD_BUFFER_RUN_ALL,       kParams,         2, 0,                           kNone, 0, false},
  {0x66F, "SET_SERVO_PERIOD",         "SetServoPeriod",             DSP_CMD_SET_SERVO_PERIOD,     kParams,         1, 0,                           kNone, 0, false},
  {0x670, "BUFFER_LATCH_REQUEST",     "BufferLatchRequest",         DSP_CMD_BUFFER_LATCH,         kAxisThenParams, 1, 0,                           kNone, 0, false},
  {0x672, "SET_SOFTLIMIT",            "SetSoftLimit",               DSP_CMD_SET_SOFTLIMIT,        kAxisThenParams, 7, 0,                           kNone, 0, false},
  {0x678, "STOP_REAL_AXES",           "StopRealAxes",               DSP_CMD_STOP_REAL_AXES,       kParams,         1, 0,                           kNone, 0, false},
  {0x679, "SET_CTRL_PERIOD_MULT",     "SetControlPeriodMultiplier", DSP_CMD_SET_CTRL_PERIOD_MULT, kParams,         1, 0,                           kNone, 0, false},
};
// clang-format on

constexpr const OneCommandRoutine& RoutineOf(std::uint16_t function) {
  for (const OneCommandRoutine& r : kRoutines) {
    if (r.function == function) return r;
  }
  return kRoutines[0];  // never the answer: the handlers below check their row at compile time
}

template <std::uint16_t Function>
std::uint16_t Command(Request& r, Answer* a) {
  static_assert(RoutineOf(Function).function == Function);
  return RunOneCommandRoutine(r.card, RoutineOf(Function), r.words.params.data(), a);
}

template <std::uint16_t Function>
std::uint16_t BufferCommand(Request& r, Answer* a) {
  static_assert(RoutineOf(Function).function == Function);
  return RunBufferCommand(r.card, RoutineOf(Function), r.words, a);
}

static_assert(WordCountsMatchTheCommands(kRoutines), "a row's word count differs from its command's");

constexpr RequestRow kRows[] = {
    {0x60D, "SET_CTRL_MODE", AnswerRule::kSlot, 0, Command<0x60D>},
    {0x60E, "SET_CTRL_PARAM", AnswerRule::kSlot, 0, Command<0x60E>},
    {0x615, "RTC_CMD_SET", AnswerRule::kSlot, 0, RtcCommandSet},
    {0x61D, "BUFFER_INITIAL", AnswerRule::kSlot, 0, BufferCommand<0x61D>},
    {0x61E, "BUFFER_REINIT", AnswerRule::kSlot, 0, BufferCommand<0x61E>},
    {0x61F, "BUFFER_RELEASE", AnswerRule::kSlot, 0, BufferCommand<0x61F>},
    {0x620, "BUFFER_CONTINUE", AnswerRule::kRange, 0, BufferContinue},
    {0x621, "BUFFER_START", AnswerRule::kSlot, 0, BufferStart},
    {0x622, "BUFFER_PAUSE", AnswerRule::kSlot, 0, BufferCommand<0x622>},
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
