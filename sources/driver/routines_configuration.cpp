// The configuration and I/O routines: each request becomes exactly one DSP command through the one-command
// pattern (one_command_routine.h). One row per request, in the order of the command table: the command, the
// words it carries, the routine's own busy word, the further check before the reservation, and whether the
// routine clears the last interrupt code. Every row answers {1, slot} by the slot rule.
#include <array>
#include <cstddef>
#include <utility>

#include "ro730/request.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/one_command_routine.h"

namespace ro730::driver {
namespace {

using enum WordSource;
using enum FurtherCheck;

// clang-format off
constexpr OneCommandRoutine kRoutines[] = {
  // function, request,            routine,                 command,                      words from,   n, busy word,                    further check,   refusal,                        clears
  {0x627, "SET_POSITION",        "SetPosition",           DSP_CMD_SET_POSITION,        kAxisThenParams, 3, RO730KE_SetPositionBusy,      kNone,           0,                              true},
  {0x629, "SET_CMD_COUNTER",     "SetCommandCounter",     DSP_CMD_SET_CMD_COUNTER,     kAxisThenParams, 3, RO730KE_SetPositionBusy,      kAxisMoving,     RO730KE_CmdCounterAxisBusy,     true},
  {0x625, "SET_ENC_COUNTER",     "SetEncoderCounter",     DSP_CMD_SET_ENC_COUNTER,     kAxisThenParams, 3, RO730KE_SetEncCounterBusy,    kAxisMoving,     RO730KE_EncCounterAxisBusy,     true},
  {0x60F, "SET_ENC_CFG",         "SetEncoderConfig",      DSP_CMD_SET_ENC_CFG,         kAxisThenParams, 2, RO730KE_SetEncCfgBusy,        kNone,           0,                              true},
  {0x624, "AXIS_CMD_101F",       "AxisCommand101F",       DSP_CMD_AXIS_101F,           kAxisThenParams, 1, RO730KE_AxisCmd101FBusy,      kNone,           0,                              false},
  {0x623, "SET_ENC_VRING",       "SetEncoderRing",        DSP_CMD_SET_ENC_VRING,       kAxisThenParams, 3, RO730KE_SetEncVringBusy,      kCompareTrigger, RO730KE_ConflictWithCmpTrig,    true},
  {0x613, "SET_MECH_PARAM",      "SetMechanicalParam",    DSP_CMD_SET_MECH_PARAM,      kAxisThenParams, 4, RO730KE_SetMechParamBusy,     kNone,           0,                              true},
  {0x608, "SET_AXIS_IO_FILTER",  "SetAxisIoFilter",       DSP_CMD_SET_AXIS_IO_FILTER,  kAxisThenParams, 3, RO730KE_SetAxisIoFilterBusy,  kNone,           0,                              true},
  {0x609, "SET_INPUT_LOGIC",     "SetInputLogic",         DSP_CMD_SET_INPUT_LOGIC,     kAxisThenParams, 3, RO730KE_SetInputLogicBusy,    kNone,           0,                              true},
  {0x60A, "SET_INPUT_ENABLE",    "SetInputEnable",        DSP_CMD_SET_INPUT_ENABLE,    kAxisThenParams, 3, RO730KE_SetInputEnableBusy,   kNone,           0,                              true},
  {0x610, "SET_PULSE_MODE",      "SetPulseMode",          DSP_CMD_SET_PULSE_MODE,      kAxisThenParams, 2, RO730KE_SetPulseModeBusy,     kNone,           0,                              true},
  {0x611, "SET_PULSE_LEVEL",     "SetPulseLevel",         DSP_CMD_SET_PULSE_LEVEL,     kAxisThenParams, 3, RO730KE_SetPulseLevelBusy,    kNone,           0,                              true},
  {0x612, "SET_PULSE_DIRECTION", "SetPulseDirection",     DSP_CMD_SET_PULSE_DIRECTION, kAxisThenParams, 2, RO730KE_SetPulseLevelBusy,    kNone,           0,                              true},
  {0x639, "CMPTRIG_CONFIG",      "CompareTriggerConfig",  DSP_CMD_CMPTRIG_CONFIG,      kAxisThenParams, 4, RO730KE_CmpTrigConfigBusy,    kNone,           0,                              true},
  {0x63A, "CMPTRIG_START",       "CompareTriggerStart",   DSP_CMD_CMPTRIG_START,       kAxisThenParams, 3, RO730KE_CmpTrigStartBusy,     kNone,           0,                              true},
  {0x63B, "CMPTRIG_INTERVAL",    "CompareTriggerInterval",DSP_CMD_CMPTRIG_INTERVAL,    kAxisThenParams, 3, RO730KE_CmpTrigIntervalBusy,  kNone,           0,                              true},
  {0x63C, "LATCH_CONFIG",        "LatchConfig",           DSP_CMD_LATCH_CONFIG,        kAxisThenParams, 3, RO730KE_LatchConfigBusy,      kNone,           0,                              true},
  {0x607, "SET_AXIS_OUTPUT",     "SetAxisOutput",         DSP_CMD_SET_AXIS_OUTPUT,     kAxisThenParams, 3, 0,                            kNone,           0,                              true},
  {0x62F, "SERVO_ON",            "SetAxisOutput",         DSP_CMD_SET_AXIS_OUTPUT,     kAxisZeroParam1, 3, 0,                            kNone,           0,                              true},
  {0x67C, "SET_BLENDING_LENGTH", "SetBlendingLength",     DSP_CMD_SET_BLENDING_LENGTH, kAxisThenParams, 2, 0,                            kNone,           0,                              true},
  {0x60B, "SET_DI_FILTER",       "SetDiFilter",           DSP_CMD_SET_DI_FILTER,       kParams,         2, 0,                            kNone,           0,                              true},
  {0x60C, "MPG_CARD_SETUP",      "MpgCardSetup",          DSP_CMD_MPG_CARD_SETUP,      kParams,         2, 0,                            kNone,           0,                              true},
  {0x67B, "SET_GDO",             "SetGeneralDo",          DSP_CMD_SET_GDO,             kParams,         2, 0,                            kNone,           0,                              true},
  {0x632, "INT_FACTOR_PREPARE",  "PrepareIntFactor",      DSP_CMD_INT_FACTOR_PREPARE,  kParams,         0, 0,                            kNone,           0,                              false},
  {0x634, "SET_INT_FACTOR",      "SetIntFactor",          DSP_CMD_SET_INT_FACTOR,      kParams,         2, 0,                            kNone,           0,                              true},
  {0x63D, "MPG_CMD_10AA",        "MpgCommand10AA",        DSP_CMD_MPG_10AA,            kParams,         2, 0,                            kNone,           0,                              true},
  {0x63E, "MPG_CONFIG_A",        "MpgConfigA",            DSP_CMD_MPG_CONFIG_A,        kParams,         1, 0,                            kNone,           0,                              true},
  {0x63F, "MPG_CONFIG_B",        "MpgConfigB",            DSP_CMD_MPG_CONFIG_B,        kParams,         5, 0,                            kNone,           0,                              true},
  {0x640, "MPG_CONFIG_C",        "MpgConfigC",            DSP_CMD_MPG_CONFIG_C,        kParams,         1, 0,                            kNone,           0,                              true},
  {0x641, "MPG_CONFIG_D",        "MpgConfigD",            DSP_CMD_MPG_CONFIG_D,        kParams,         1, 0,                            kNone,           0,                              true},
  {0x658, "DIVOD_CMD_1061",      "DivodCommand1061",      DSP_CMD_DIVOD_1061,          kParams,         1, 0,                            kNone,           0,                              false},
  {0x659, "SET_DIVOD_DO",        "SetDivodDo",            DSP_CMD_SET_DIVOD_DO,        kParams,         2, 0,                            kNone,           0,                              true},
  {0x65C, "SET_DIVOD_SPEED",     "SetDivodSpeed",         DSP_CMD_SET_DIVOD_SPEED,     kParams,         1, 0,                            kNone,           0,                              false},
  {0x65D, "SAVE_DIVOD_SPEED",    "SaveDivodSpeed",        DSP_CMD_SAVE_DIVOD_SPEED,    kParams,         0, 0,                            kNone,           0,                              false},
};
// clang-format on

template <std::size_t I>
std::uint16_t Handle(Request& r, Answer* a) {
  // The row number is a template argument, not a run-time value, so every instantiation is a
  // separate plain function whose address fits the handler field of a RequestRow. Handle<0>, for
  // instance, always runs the SET_POSITION row. The request's parameters are passed on from their
  // start. The row decides how many words are used and whether an axis leads them, so no handler
  // needs code of its own. The word the routine returns goes back to the caller unchanged.
  return RunOneCommandRoutine(r.card, kRoutines[I], r.words.params.data(), a);
}

// Builds the dispatch rows from kRoutines while compiling. The index pack is needed because
// Handle<I> takes a constant expression, which a loop variable could not supply. The array's
// length comes from the size of the pack, so a routine added to kRoutines gets its dispatch row
// and its handler without a second list to keep in step.
template <std::size_t... I>
constexpr std::array<RequestRow, sizeof...(I)> MakeRows(std::index_sequence<I...>) {
  return {{{kRoutines[I].function, kRoutines[I].request, AnswerRule::kSlot, 0, &Handle<I>}...}};
}

// Being constexpr at namespace scope, the rows are computed at compile time and live as long as
// the program. Nothing has to run before the table can be used, and no code can alter it
// afterwards. The sequence runs from 0 to the number of routines less one, so the dispatch rows
// keep the order of kRoutines.
constexpr auto kRows = MakeRows(std::make_index_sequence<std::size(kRoutines)>());

// Stops the build when the n of a row disagrees with the length of its command, so a mistyped
// count cannot reach the card. Zero is a legitimate count: INT_FACTOR_PREPARE and SAVE_DIVOD_SPEED
// carry no words. Rows that share a command must agree on n, as SET_AXIS_OUTPUT and SERVO_ON do
// with 3 words each, although they take those words from different sources. The message speaks of
// the count alone, so the busy word, the further check and the clearing flag of a new row have to
// be checked by hand.
static_assert(WordCountsMatchTheCommands(kRoutines), "a row's word count differs from its command's");

}  // namespace

// The rows have internal linkage, so this function is how code outside the file reaches them. The
// span is a pointer and a length and owns nothing. It stays valid for the whole run because kRows
// has static storage, and a table built inside the function would leave it dangling.
std::span<const RequestRow> ConfigurationRequestRows() { return kRows; }

}  // namespace ro730::driver
