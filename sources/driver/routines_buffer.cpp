// Request rows of the DSP data buffer, path staging, direct control and the raw command.
// A row whose routine is not written yet answers kNotSupported; its answer rule is already the request's.
// BUFFER_GET_LATCH answers by the rule kAlways (7 values) once its routine exists; until then kWordOnly
// lets the refusal reach the caller instead of seven zeros.
#include "sources/driver/dispatch_table.h"

namespace ro730::driver {
namespace {

constexpr RequestRow kRows[] = {
    {0x60D, "SET_CTRL_MODE", AnswerRule::kSlot, 0, NotSupported},
    {0x60E, "SET_CTRL_PARAM", AnswerRule::kSlot, 0, NotSupported},
    {0x615, "RTC_CMD_SET", AnswerRule::kSlot, 0, NotSupported},
    {0x61D, "BUFFER_INITIAL", AnswerRule::kSlot, 0, NotSupported},
    {0x61E, "BUFFER_REINIT", AnswerRule::kSlot, 0, NotSupported},
    {0x61F, "BUFFER_RELEASE", AnswerRule::kSlot, 0, NotSupported},
    {0x620, "BUFFER_CONTINUE", AnswerRule::kRange, 0, NotSupported},
    {0x621, "BUFFER_START", AnswerRule::kSlot, 0, NotSupported},
    {0x622, "BUFFER_PAUSE", AnswerRule::kSlot, 0, NotSupported},
    {0x66A, "POS_FEEDBACK_SRC_SET", AnswerRule::kSlot, 0, NotSupported},
    {0x66B, "SPEED_FEEDBACK_SRC_SET", AnswerRule::kSlot, 0, NotSupported},
    {0x66E, "BUFFER_RUN_ALL", AnswerRule::kSlot, 0, NotSupported},
    {0x66F, "SET_SERVO_PERIOD", AnswerRule::kSlot, 0, NotSupported},
    {0x670, "BUFFER_LATCH_REQUEST", AnswerRule::kSlot, 0, NotSupported},
    {0x671, "BUFFER_GET_LATCH", AnswerRule::kWordOnly, 0, NotSupported},
    {0x672, "SET_SOFTLIMIT", AnswerRule::kSlot, 0, NotSupported},
    {0x675, "DIRECT_DDA_SET", AnswerRule::kDirect, 0, NotSupported},
    {0x676, "SET_CURRENT_REAL_POS", AnswerRule::kDirect, 0, NotSupported},
    {0x677, "SET_TARGET_REAL_POS", AnswerRule::kDirect, 0, NotSupported},
    {0x678, "STOP_REAL_AXES", AnswerRule::kSlot, 0, NotSupported},
    {0x679, "SET_CTRL_PERIOD_MULT", AnswerRule::kSlot, 0, NotSupported},
    {0x67E, "PATH_WAIT", AnswerRule::kRange, 0, NotSupported},
    {0x67F, "ROBOT_FOLLOWING_CONFIG", AnswerRule::kRange, 0, NotSupported},
    {0x680, "PATH_DO", AnswerRule::kRange, 0, NotSupported},
};

}  // namespace

std::span<const RequestRow> BufferRequestRows() { return kRows; }

}  // namespace ro730::driver
