// The DSP command vocabulary: every command code the driver posts into a mailbox slot, with the number of
// parameter words it carries. The codes are the card firmware's; the driver forwards the words as the request
// gave them (a 32-bit value as two words, low first) and never converts a value.
//
// Contract:
// - `words` is the count the driver posts; kVariableWords marks commands whose count depends on the request
//   (group setup: n + 2; second half of a line move: 2(n - 1); data buffer continue: 2n + 4; the NOP's senders choose).
// - The two-slot moves pair an odd first-half code with the code plus 1 (the error re-post relies on it).
#pragma once

#include <cstdint>

#include "sources/driver/words.h"

namespace ro730::driver {

inline constexpr int kVariableWords = -1;

struct DspCommand {
  std::uint16_t code;
  const char* name;
  int words;
};

#define RO730_DSP_COMMAND_LIST(X)                        \
  X(NOP, 0x1000, kVariableWords)                         \
  X(SET_DI_FILTER, 0x1003, 2)                            \
  X(SET_GDO, 0x1004, 2)                                  \
  X(MPG_CARD_SETUP, 0x1006, 2)                           \
  X(SET_SERVO_PERIOD, 0x1009, 1)                         \
  X(SET_PULSE_MODE, 0x1011, 2)                           \
  X(SET_PULSE_DIRECTION, 0x1012, 2)                      \
  X(SET_PULSE_LEVEL, 0x1013, 3)                          \
  X(SET_AXIS_OUTPUT, 0x1016, 3)                          \
  X(SET_AXIS_IO_FILTER, 0x1018, 3)                       \
  X(SET_ENC_CFG, 0x101B, 2)                              \
  X(SET_ENC_COUNTER, 0x101D, 3)                          \
  X(SET_ENC_VRING, 0x101E, 3)                            \
  X(AXIS_101F, 0x101F, 1)                                \
  X(SET_INPUT_LOGIC, 0x1021, 3)                          \
  X(SET_INPUT_ENABLE, 0x1022, 3)                         \
  X(SET_SOFTLIMIT, 0x1023, 7)                            \
  X(SET_CMD_COUNTER, 0x1026, 3)                          \
  X(SET_POSITION, 0x1027, 3)                             \
  X(GROUP_SETUP, 0x1031, kVariableWords)                 \
  X(GROUP_RELEASE, 0x1032, 1)                            \
  X(SET_CTRL_MODE, 0x1041, 2)                            \
  X(SET_CTRL_PARAM, 0x1042, 4)                           \
  X(POS_FEEDBACK_SRC, 0x1043, 2)                         \
  X(SPEED_FEEDBACK_SRC, 0x1044, 2)                       \
  X(SET_MECH_PARAM, 0x1046, 4)                           \
  X(INT_FACTOR_PREPARE, 0x1051, 0)                       \
  X(INT_FACTOR_DEFAULT, 0x1052, 0)                       \
  X(SET_INT_FACTOR, 0x1053, 2)                           \
  X(DIVOD_1061, 0x1061, 1)                               \
  X(SET_DIVOD_DO, 0x1062, 2)                             \
  X(SET_DIVOD_SPEED, 0x1063, 1)                          \
  X(SAVE_DIVOD_SPEED, 0x1064, 0)                         \
  X(SET_HOME_CFG, 0x1072, 8)                             \
  X(HOME_START, 0x1073, 14)                              \
  X(T_CHANGE_V, 0x1086, 3)                               \
  X(CHANGE_P, 0x1087, 4)                                 \
  X(ABS_MOVE, 0x1091, 14)                                \
  X(ABS_MOVE_DATA, 0x1092, kVariableWords)               \
  X(ABS_HELICAL, 0x1093, 14)                             \
  X(ABS_HELICAL_DATA, 0x1094, 14)                        \
  X(MOVE, 0x1095, 14)                                    \
  X(MOVE_DATA, 0x1096, kVariableWords)                   \
  X(HELICAL, 0x1097, 14)                                 \
  X(HELICAL_DATA, 0x1098, 14)                            \
  X(VELOCITY, 0x1099, 14)                                \
  X(VELOCITY_DATA, 0x109A, kVariableWords)               \
  X(ABS_ARC, 0x109B, 14)                                 \
  X(ABS_ARC_DATA, 0x109C, 14)                            \
  X(ARC, 0x109D, 14)                                     \
  X(ARC_DATA, 0x109E, 14)                                \
  X(CMPTRIG_CONFIG, 0x10A2, 4)                           \
  X(CMPTRIG_START, 0x10A3, 3)                            \
  X(CMPTRIG_INTERVAL, 0x10A4, 3)                         \
  X(LATCH_CONFIG, 0x10A7, 3)                             \
  X(BUFFER_LATCH, 0x10A8, 1)                             \
  X(MPG_10AA, 0x10AA, 2)                                 \
  X(MPG_CONFIG_A, 0x10AB, 1)                             \
  X(MPG_CONFIG_B, 0x10AC, 5)                             \
  X(MPG_CONFIG_C, 0x10AD, 1)                             \
  X(MPG_CONFIG_D, 0x10AE, 1)                             \
  X(SET_MPG, 0x10AF, 6)                                  \
  X(BUFFER_INITIAL, 0x10C1, 4)                           \
  X(BUFFER_CONTINUE, 0x10C2, kVariableWords)             \
  X(BUFFER_REINIT, 0x10C3, 2)                            \
  X(BUFFER_RELEASE, 0x10C4, 2)                           \
  X(BUFFER_PAUSE, 0x10C5, 2)                             \
  X(BUFFER_START, 0x10C6, 6)                             \
  X(BUFFER_RUN_ALL, 0x10C7, 2)                           \
  X(PATH_DO, 0x10D7, 6)                                  \
  X(FOLLOWING_MOVE_PATH_WAIT, 0x10D8, 6)                 \
  X(FOLLOWING_MOVE_CONFIG, 0x10D9, 14)                   \
  X(DRV_HOLD, 0x10E2, 1)                                 \
  X(DRV_START, 0x10E3, 1)                                \
  X(STOP_MODE0, 0x10E4, 1)                               \
  X(STOP_MODE1, 0x10E5, 1)                               \
  X(CONTI_INTERP_CONFIG, 0x10E7, 1)                      \
  X(CONTI_INTERP_END, 0x10E8, 1)                         \
  X(DIRECT_DDA, 0x10E9, 2)                               \
  X(SET_CURRENT_REAL_POS, 0x10EA, 13)                    \
  X(SET_TARGET_REAL_POS, 0x10EB, 13)                     \
  X(STOP_REAL_AXES, 0x10EC, 1)                           \
  X(SET_CTRL_PERIOD_MULT, 0x10ED, 1)                     \
  X(SET_BLENDING_LENGTH, 0x10EE, 2)                      \
  X(FLASH_READ, 0x10F4, 2)

#define RO730_DEFINE_DSP_COMMAND(name, code, words) inline constexpr std::uint16_t DSP_CMD_##name = (code);
RO730_DSP_COMMAND_LIST(RO730_DEFINE_DSP_COMMAND)
#undef RO730_DEFINE_DSP_COMMAND

// Every command in code order.
inline constexpr DspCommand kDspCommands[] = {
#define RO730_DSP_COMMAND_ROW(name, code, words) {(code), "DSP_CMD_" #name, (words)},
    RO730_DSP_COMMAND_LIST(RO730_DSP_COMMAND_ROW)
#undef RO730_DSP_COMMAND_ROW
};

inline constexpr std::size_t kDspCommandCount = sizeof(kDspCommands) / sizeof(kDspCommands[0]);

// The row of a code, or null (a raw command of RTC_CMD_SET may carry any code).
constexpr const DspCommand* FindDspCommand(std::uint16_t code) {
  for (const DspCommand& c : kDspCommands) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

// The core's own names agree with the table.
static_assert(DSP_CMD_NOP == dsp::kNop && DSP_CMD_GROUP_SETUP == dsp::kGroupSetup &&
              DSP_CMD_GROUP_RELEASE == dsp::kGroupRelease && DSP_CMD_INT_FACTOR_DEFAULT == dsp::kIntFactorDefault);
static_assert(kDspCommandCount == 85);

}  // namespace ro730::driver
