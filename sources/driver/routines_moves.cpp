// Request rows of the move routines: two-slot moves, stop, hold and start, speed and position change, homing and the manual pulse generator.
// A row whose routine is not written yet answers kNotSupported; its answer rule is already the request's.
#include "sources/driver/dispatch_table.h"

namespace ro730::driver {
namespace {

constexpr RequestRow kRows[] = {
    {0x616, "MOVE", AnswerRule::kRange, 0, NotSupported},
    {0x617, "HELICAL_MOVE", AnswerRule::kRange, 0, NotSupported},
    {0x618, "ABS_MOVE", AnswerRule::kRange, 0, NotSupported},
    {0x619, "ABS_HELICAL_MOVE", AnswerRule::kRange, 0, NotSupported},
    {0x61A, "VELOCITY_MOVE", AnswerRule::kRange, 0, NotSupported},
    {0x61B, "ARC_MOVE", AnswerRule::kRange, 0, NotSupported},
    {0x61C, "ABS_ARC_MOVE", AnswerRule::kRange, 0, NotSupported},
    {0x642, "SET_MPG", AnswerRule::kRange, 0, NotSupported},
    {0x643, "STOP_MOVE", AnswerRule::kSlot, 0, NotSupported},
    {0x65E, "SET_HOME_CFG", AnswerRule::kRange, 0, NotSupported},
    {0x65F, "HOME_START", AnswerRule::kRange, 0, NotSupported},
    {0x665, "DRV_START", AnswerRule::kRange, 0, NotSupported},
    {0x666, "DRV_HOLD", AnswerRule::kRange, 0, NotSupported},
    {0x667, "T_CHANGE_V", AnswerRule::kSlot, 0, NotSupported},
    {0x668, "CHANGE_P", AnswerRule::kSlot, 0, NotSupported},
};

}  // namespace

std::span<const RequestRow> MoveRequestRows() { return kRows; }

}  // namespace ro730::driver
