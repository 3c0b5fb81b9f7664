// Request rows of the configuration and I/O routines: one DSP command each through the one-command pattern (reservation.h), with the busy test and the axis checks of axis_checks.h where a routine has them.
// A row whose routine is not written yet answers kNotSupported; its answer rule is already the request's.
#include "sources/driver/dispatch_table.h"

namespace ro730::driver {
namespace {

constexpr RequestRow kRows[] = {
    {0x607, "SET_AXIS_OUTPUT", AnswerRule::kSlot, 0, NotSupported},
    {0x608, "SET_AXIS_IO_FILTER", AnswerRule::kSlot, 0, NotSupported},
    {0x609, "SET_INPUT_LOGIC", AnswerRule::kSlot, 0, NotSupported},
    {0x60A, "SET_INPUT_ENABLE", AnswerRule::kSlot, 0, NotSupported},
    {0x60B, "SET_DI_FILTER", AnswerRule::kSlot, 0, NotSupported},
    {0x60C, "MPG_CARD_SETUP", AnswerRule::kSlot, 0, NotSupported},
    {0x60F, "SET_ENC_CFG", AnswerRule::kSlot, 0, NotSupported},
    {0x610, "SET_PULSE_MODE", AnswerRule::kSlot, 0, NotSupported},
    {0x611, "SET_PULSE_LEVEL", AnswerRule::kSlot, 0, NotSupported},
    {0x612, "SET_PULSE_DIRECTION", AnswerRule::kSlot, 0, NotSupported},
    {0x613, "SET_MECH_PARAM", AnswerRule::kSlot, 0, NotSupported},
    {0x623, "SET_ENC_VRING", AnswerRule::kSlot, 0, NotSupported},
    {0x624, "AXIS_CMD_101F", AnswerRule::kSlot, 0, NotSupported},
    {0x625, "SET_ENC_COUNTER", AnswerRule::kSlot, 0, NotSupported},
    {0x627, "SET_POSITION", AnswerRule::kSlot, 0, NotSupported},
    {0x629, "SET_CMD_COUNTER", AnswerRule::kSlot, 0, NotSupported},
    {0x62F, "SERVO_ON", AnswerRule::kSlot, 0, NotSupported},
    {0x632, "INT_FACTOR_PREPARE", AnswerRule::kSlot, 0, NotSupported},
    {0x634, "SET_INT_FACTOR", AnswerRule::kSlot, 0, NotSupported},
    {0x639, "CMPTRIG_CONFIG", AnswerRule::kSlot, 0, NotSupported},
    {0x63A, "CMPTRIG_START", AnswerRule::kSlot, 0, NotSupported},
    {0x63B, "CMPTRIG_INTERVAL", AnswerRule::kSlot, 0, NotSupported},
    {0x63C, "LATCH_CONFIG", AnswerRule::kSlot, 0, NotSupported},
    {0x63D, "MPG_CMD_10AA", AnswerRule::kSlot, 0, NotSupported},
    {0x63E, "MPG_CONFIG_A", AnswerRule::kSlot, 0, NotSupported},
    {0x63F, "MPG_CONFIG_B", AnswerRule::kSlot, 0, NotSupported},
    {0x640, "MPG_CONFIG_C", AnswerRule::kSlot, 0, NotSupported},
    {0x641, "MPG_CONFIG_D", AnswerRule::kSlot, 0, NotSupported},
    {0x658, "DIVOD_CMD_1061", AnswerRule::kSlot, 0, NotSupported},
    {0x659, "SET_DIVOD_DO", AnswerRule::kSlot, 0, NotSupported},
    {0x65C, "SET_DIVOD_SPEED", AnswerRule::kSlot, 0, NotSupported},
    {0x65D, "SAVE_DIVOD_SPEED", AnswerRule::kSlot, 0, NotSupported},
    {0x67B, "SET_GDO", AnswerRule::kSlot, 0, NotSupported},
    {0x67C, "SET_BLENDING_LENGTH", AnswerRule::kSlot, 0, NotSupported},
};

}  // namespace

std::span<const RequestRow> ConfigurationRequestRows() { return kRows; }

}  // namespace ro730::driver
