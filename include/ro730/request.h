// The request contract between the motion library and the card's driver.
//
// Every request is one buffered device control call whose input and output buffer is the same
// 82-byte RequestBlock. This header fixes, for both sides:
//   - the request codes RO730_IOCTL_<NAME> and their table (RO730_REQUEST_LIST),
//   - the driver's result words RO730KE_<Name> (RO730_DRIVER_WORD_LIST), the per-request busy
//     words and the axis-error words,
//   - the RequestBlock layout and the accessors PackFloat, PackInt and UnpackFloat,
//   - the answer of a request that posted DSP commands (PostedAnswer), its wait modes, the
//     completion check types of RO730_IOCTL_DONE_CHECK and the words of the finish notice,
//   - the answers of RO730_IOCTL_GET_CARD_INFO and RO730_IOCTL_MAP_SHARED_BUFFER,
//   - the layout of the status snapshot in the shared buffer (837 entries).
// It holds no behaviour of either side.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the request block is little-endian in memory");

namespace ro730 {

// ---------------------------------------------------------------------------------------------
// Request codes

// A request code is a device control code of device type 0x22, buffered transfer and any access:
// code = (type << 16) | (access << 14) | (function << 2) | method.
inline constexpr std::uint32_t kRequestDeviceType = 0x22;
inline constexpr std::uint32_t kRequestAnyAccess = 0;
inline constexpr std::uint32_t kRequestMethodBuffered = 0;

// The function numbers of the requests run from 0x601 to 0x680. The finish notice reuses them as
// command numbers.
inline constexpr std::uint16_t kFirstRequestFunction = 0x601;
inline constexpr std::uint16_t kLastRequestFunction = 0x680;

// The request code of a function number.
constexpr std::uint32_t RequestCode(std::uint32_t function) {
  return (kRequestDeviceType << 16) | (kRequestAnyAccess << 14) | (function << 2) | kRequestMethodBuffered;
}

// The function number of a request code (bits 2..13).
constexpr std::uint16_t RequestFunction(std::uint32_t code) { return static_cast<std::uint16_t>((code >> 2) & 0xFFF); }

}  // namespace ro730

// Every request code: X(NAME, function, librarySends, handled). NAME is the request's name without
// the RO730_IOCTL_ prefix. librarySends is 1 for the requests the library sends. handled is 0 only
// for RO730_IOCTL_SET_READY, whose number serves the finish notice alone and which the driver
// refuses as a request. The numbers 0x630 and 0x631 (keys of the library's argument check),
// 0x64B, 0x64C and 0x651..0x657 are no requests and are not listed.
// clang-format off
#define RO730_REQUEST_LIST(X) \
  X(GET_CARD_INFO,           0x601, 1, 1) /* card number, PCB and PLD versions, DSP and FPGA version words */ \
  X(RESET,                   0x602, 1, 1) /* reset the DSP; drop the continuous-interpolation queue; post the default interrupt factors */ \
  X(GROUP_SETUP,             0x603, 0, 1) /* form an axis group from a member list */ \
  X(GROUP_RELEASE,           0x604, 0, 1) /* dissolve the group of an axis */ \
  X(GET_GROUP_INFO,          0x605, 0, 1) /* group record of an axis */ \
  X(GET_AXIS_INFO,           0x606, 1, 1) /* nineteen values of per-axis information */ \
  X(SET_AXIS_OUTPUT,         0x607, 1, 1) /* set an axis output (ERC, alarm reset, other axis outputs) */ \
  X(SET_AXIS_IO_FILTER,      0x608, 1, 1) /* digital filter of an axis's I/O signals */ \
  X(SET_INPUT_LOGIC,         0x609, 1, 1) /* logic level of one axis input signal */ \
  X(SET_INPUT_ENABLE,        0x60A, 1, 1) /* enable of one axis input signal */ \
  X(SET_DI_FILTER,           0x60B, 1, 1) /* digital filter of the general inputs */ \
  X(MPG_CARD_SETUP,          0x60C, 1, 1) /* card-level step of the manual pulse generator configuration */ \
  X(SET_CTRL_MODE,           0x60D, 1, 1) /* control mode of an axis */ \
  X(SET_CTRL_PARAM,          0x60E, 1, 1) /* one control-loop parameter of an axis */ \
  X(SET_ENC_CFG,             0x60F, 1, 1) /* encoder input mode of an axis */ \
  X(SET_PULSE_MODE,          0x610, 1, 1) /* pulse output mode of an axis */ \
  X(SET_PULSE_LEVEL,         0x611, 1, 1) /* pulse output level of an axis */ \
  X(SET_PULSE_DIRECTION,     0x612, 1, 1) /* pulse output direction of an axis */ \
  X(SET_MECH_PARAM,          0x613, 1, 1) /* one mechanical parameter of an axis */ \
  X(GET_MECH_PARAM,          0x614, 1, 1) /* five mechanical parameters of an axis */ \
  X(RTC_CMD_SET,             0x615, 1, 1) /* raw DSP command: code and 14 parameter words */ \
  X(MOVE,                    0x616, 1, 1) /* relative line, constant, T-curve or S-curve move */ \
  X(HELICAL_MOVE,            0x617, 1, 1) /* relative helical move */ \
  X(ABS_MOVE,                0x618, 1, 1) /* absolute line, constant, T-curve or S-curve move */ \
  X(ABS_HELICAL_MOVE,        0x619, 1, 1) /* absolute helical move */ \
  X(VELOCITY_MOVE,           0x61A, 1, 1) /* velocity move */ \
  X(ARC_MOVE,                0x61B, 1, 1) /* relative arc move */ \
  X(ABS_ARC_MOVE,            0x61C, 1, 1) /* absolute arc move */ \
  X(BUFFER_INITIAL,          0x61D, 1, 1) /* create a DSP data buffer */ \
  X(BUFFER_REINIT,           0x61E, 1, 1) /* re-initialise a DSP data buffer */ \
  X(BUFFER_RELEASE,          0x61F, 1, 1) /* release a DSP data buffer */ \
  X(BUFFER_CONTINUE,         0x620, 1, 1) /* append up to five values to a DSP data buffer */ \
  X(BUFFER_START,            0x621, 1, 1) /* start execution of a DSP data buffer */ \
  X(BUFFER_PAUSE,            0x622, 1, 1) /* pause a DSP data buffer */ \
  X(SET_ENC_VRING,           0x623, 1, 1) /* encoder ring value of an axis */ \
  X(AXIS_CMD_101F,           0x624, 0, 1) /* one-axis DSP command 0x101F */ \
  X(SET_ENC_COUNTER,         0x625, 1, 1) /* set the encoder counter of an axis */ \
  X(GET_ENC_COUNTER,         0x626, 1, 1) /* read the encoder counter of an axis */ \
  X(SET_POSITION,            0x627, 1, 1) /* set the position of an axis */ \
  X(GET_POSITION,            0x628, 1, 1) /* read the position of an axis */ \
  X(SET_CMD_COUNTER,         0x629, 1, 1) /* set the command counter of an axis */ \
  X(GET_CMD_COUNTER,         0x62A, 1, 1) /* read the command counter of an axis */ \
  X(GET_AXIS_VALUE_1108,     0x62B, 0, 1) /* read the per-axis status value at DPRAM 1108 */ \
  X(GET_ERROR_STATUS,        0x62C, 1, 1) /* sticky error flags of an axis */ \
  X(DONE_CHECK,              0x62D, 1, 1) /* completion state of posted mailbox slots */ \
  X(SET_ALARM,               0x62E, 0, 1) /* accepted without action; also the finish-notice number of the alarm-input setting */ \
  X(SERVO_ON,                0x62F, 1, 1) /* servo on or off */ \
  X(INT_FACTOR_PREPARE,      0x632, 1, 1) /* first step of the interrupt-factor setting */ \
  X(INT_FACTOR_DEFAULT,      0x633, 0, 1) /* default interrupt factors */ \
  X(SET_INT_FACTOR,          0x634, 1, 1) /* set one interrupt factor */ \
  X(SET_LIMIT,               0x635, 0, 1) /* accepted without action; also the finish-notice number of the limit-input setting */ \
  X(SET_INP,                 0x636, 0, 1) /* accepted without action; also the finish-notice number of the in-position-input setting */ \
  X(SET_READY,               0x637, 0, 0) /* not a request (refused); finish-notice number of the servo-ready-input setting */ \
  X(IGNORED_638,             0x638, 0, 1) /* accepted without action */ \
  X(CMPTRIG_CONFIG,          0x639, 1, 1) /* compare-trigger configuration */ \
  X(CMPTRIG_START,           0x63A, 1, 1) /* compare-trigger start value */ \
  X(CMPTRIG_INTERVAL,        0x63B, 1, 1) /* compare-trigger interval */ \
  X(LATCH_CONFIG,            0x63C, 1, 1) /* latch configuration */ \
  X(MPG_CMD_10AA,            0x63D, 0, 1) /* manual-pulse-generator DSP command 0x10AA */ \
  X(MPG_CONFIG_A,            0x63E, 1, 1) /* manual-pulse-generator configuration step A */ \
  X(MPG_CONFIG_B,            0x63F, 1, 1) /* manual-pulse-generator configuration step B */ \
  X(MPG_CONFIG_C,            0x640, 1, 1) /* manual-pulse-generator configuration step C */ \
  X(MPG_CONFIG_D,            0x641, 1, 1) /* manual-pulse-generator configuration step D */ \
  X(SET_MPG,                 0x642, 1, 1) /* manual-pulse-generator enable and speed */ \
  X(STOP_MOVE,               0x643, 1, 1) /* stop the groups of an axis mask */ \
  X(MOTION_DONE,             0x644, 1, 1) /* motion-done flag and finish status of an axis */ \
  X(GET_SPEED,               0x645, 1, 1) /* speed of an axis */ \
  X(GET_ACC,                 0x646, 1, 1) /* acceleration of an axis */ \
  X(GET_MDI_STATUS,          0x647, 1, 1) /* ten input-status values of an axis */ \
  X(GET_OUT_STATUS,          0x648, 1, 1) /* three output status bits of an axis */ \
  X(GET_INT_STATUS,          0x649, 1, 1) /* interrupt status */ \
  X(GET_LATCH,               0x64A, 1, 1) /* latched value of an axis */ \
  X(MAP_SHARED_BUFFER,       0x64D, 1, 1) /* map the shared buffer into the calling process */ \
  X(UNMAP_SHARED_BUFFER,     0x64E, 1, 1) /* unmap the calling process's view of the shared buffer */ \
  X(GET_INIT_FLAG,           0x64F, 0, 1) /* buffer-start-done flag of the card */ \
  X(GET_DSP_SLOT,            0x650, 0, 1) /* the DSP's current mailbox slot */ \
  X(DIVOD_CMD_1061,          0x658, 0, 1) /* remote-I/O bus DSP command 0x1061 */ \
  X(SET_DIVOD_DO,            0x659, 1, 1) /* remote-I/O output group */ \
  X(GET_DIVOD_DI,            0x65A, 1, 1) /* remote-I/O input group */ \
  X(SCAN_DIVOD_DI,           0x65B, 1, 1) /* remote-I/O scan state */ \
  X(SET_DIVOD_SPEED,         0x65C, 1, 1) /* remote-I/O bus speed */ \
  X(SAVE_DIVOD_SPEED,        0x65D, 1, 1) /* store the remote-I/O bus speed */ \
  X(SET_HOME_CFG,            0x65E, 1, 1) /* homing configuration */ \
  X(HOME_START,              0x65F, 1, 1) /* start homing */ \
  X(CONTI_INTERP_CONFIG,     0x660, 1, 1) /* put a group into continuous interpolation */ \
  X(CONTINUE_START,          0x661, 1, 1) /* start continuous interpolation with the held first command */ \
  X(CONTINUE_START_NEXT,     0x662, 1, 1) /* post the next queued continuous-interpolation commands */ \
  X(CONTI_INTERP_END,        0x663, 1, 1) /* end continuous interpolation of a group */ \
  X(GET_CONTI_INTERP_BUFFER, 0x664, 1, 1) /* number of queued continuous-interpolation commands */ \
  X(DRV_START,               0x665, 1, 1) /* resume held groups */ \
  X(DRV_HOLD,                0x666, 1, 1) /* hold groups */ \
  X(T_CHANGE_V,              0x667, 1, 1) /* change the driving speed of an axis */ \
  X(CHANGE_P,                0x668, 1, 1) /* change the target position of an axis */ \
  X(READ_STATUS_SNAPSHOT,    0x669, 1, 1) /* refresh the status snapshot in the shared buffer */ \
  X(POS_FEEDBACK_SRC_SET,    0x66A, 1, 1) /* position feedback source of an axis */ \
  X(SPEED_FEEDBACK_SRC_SET,  0x66B, 1, 1) /* speed feedback source of an axis */ \
  X(RTC_FINISH,              0x66C, 1, 1) /* finish notice after a completed command */ \
  X(GET_EVENT_FLAG,          0x66D, 0, 1) /* event flag of the card (always 0) */ \
  X(BUFFER_RUN_ALL,          0x66E, 1, 1) /* run all DSP data buffers */ \
  X(SET_SERVO_PERIOD,        0x66F, 1, 1) /* servo period */ \
  X(BUFFER_LATCH_REQUEST,    0x670, 1, 1) /* request the latched values of a data buffer */ \
  X(BUFFER_GET_LATCH,        0x671, 1, 1) /* read the latched values of a data buffer */ \
  X(SET_SOFTLIMIT,           0x672, 1, 1) /* software limits of an axis */ \
  X(FLASH_READ_REQUEST,      0x673, 1, 1) /* request a flash read */ \
  X(FLASH_READ_DATA,         0x674, 1, 1) /* read flash data */ \
  X(DIRECT_DDA_SET,          0x675, 1, 1) /* direct DDA value of an axis */ \
  X(SET_CURRENT_REAL_POS,    0x676, 1, 1) /* current real positions of the axes of a mask */ \
  X(SET_TARGET_REAL_POS,     0x677, 1, 1) /* target real positions of the axes of a mask */ \
  X(STOP_REAL_AXES,          0x678, 1, 1) /* stop the real axes of a mask */ \
  X(SET_CTRL_PERIOD_MULT,    0x679, 1, 1) /* control period multiplier */ \
  X(POST_NOP,                0x67A, 0, 1) /* post a NOP into a given slot without reservation */ \
  X(SET_GDO,                 0x67B, 1, 1) /* general digital output */ \
  X(SET_BLENDING_LENGTH,     0x67C, 1, 1) /* blending length */ \
  X(GET_ALL_GENERAL_DI,      0x67D, 1, 1) /* all general digital inputs */ \
  X(PATH_WAIT,               0x67E, 1, 1) /* path record: wait */ \
  X(ROBOT_FOLLOWING_CONFIG,  0x67F, 1, 1) /* path record: robot following configuration */ \
  X(PATH_DO,                 0x680, 1, 1) /* path record: execute */
// clang-format on

#define RO730_DEFINE_REQUEST(name, function, librarySends, handled) \
  inline constexpr std::uint32_t RO730_IOCTL_##name = ::ro730::RequestCode(function);
RO730_REQUEST_LIST(RO730_DEFINE_REQUEST)
#undef RO730_DEFINE_REQUEST

namespace ro730 {

// One row of the request table.
struct RequestCodeEntry {
  const char* name;       // "RO730_IOCTL_GET_CARD_INFO"
  std::uint16_t function;  // 0x601
  std::uint32_t code;      // 0x221804
  bool librarySends;       // the library sends this request
  bool handled;            // the driver carries it out (false: a finish-notice number only)
};

// Every request in function-number order (117 rows).
inline constexpr RequestCodeEntry kRequestCodeTable[] = {
#define RO730_REQUEST_ROW(name, function, librarySends, handled) \
  {"RO730_IOCTL_" #name, (function), ::ro730::RequestCode(function), (librarySends) != 0, (handled) != 0},
    RO730_REQUEST_LIST(RO730_REQUEST_ROW)
#undef RO730_REQUEST_ROW
};

inline constexpr std::size_t kRequestCodeCount = sizeof(kRequestCodeTable) / sizeof(kRequestCodeTable[0]);

// The table row of a request code, or nullptr when the code is not in the table.
constexpr const RequestCodeEntry* FindRequestCode(std::uint32_t code) {
  for (const RequestCodeEntry& entry : kRequestCodeTable) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace ro730

// ---------------------------------------------------------------------------------------------
// Driver result words

// Every driver result word: X(Name, word, reachesCaller). The driver sets `result` to
// RO730KE_Success on entry and replaces it only with a handler's word that is not RO730KE_Success.
// reachesCaller is 0 for the words that stay inside the driver and must never be answered.
// 0x800E, 0x800F, 0x8010 and 0x8061 are the completion states of RO730_IOCTL_DONE_CHECK.
// 0x803D..0x805D are the per-request busy words (the axis's group is marked busy in the busy-group
// word, which is the case while it runs continuous interpolation); 0x8043 and 0x8057 are not used.
// clang-format off
#define RO730_DRIVER_WORD_LIST(X) \
  X(Success,                  0x8000, 1) /* request accepted; a request that posted DSP commands answers a PostedAnswer */ \
  X(AxisNotAssigned,          0x8004, 1) /* axis mask 0, or the axis belongs to no group */ \
  X(InvalidAxis,              0x8005, 1) /* axis mask 64 or above, group out of range, more than 6 members */ \
  X(CommandDone,              0x800E, 1) /* completion state: the posted commands were executed */ \
  X(CommandPending,           0x800F, 1) /* completion state: a posted command is not yet executed */ \
  X(CommandError,             0x8010, 1) /* completion state: the DSP marked a slot with an error (answers[0]) */ \
  X(MailboxFull,              0x8012, 1) /* no run of free mailbox slots could be reserved */ \
  X(RegroupNeeded,            0x8014, 0) /* the reservation added slots for regrouping the axes */ \
  X(MotionNotDone,            0x8016, 1) /* not every axis of the mask has finished its motion */ \
  X(ContiInterpNotConfig,     0x8023, 1) /* a move asks to be queued, but its group is not in continuous interpolation */ \
  X(ConflictWithCmpTrig,      0x802F, 1) /* the axis's compare trigger is active */ \
  X(GroupMismatch,            0x8030, 1) /* the group's state does not match the axes of the request */ \
  X(EmgActive,                0x8034, 1) /* emergency stop active */ \
  X(MpgNotConfigured,         0x8035, 1) /* manual pulse generator enabled on an axis never configured for it */ \
  X(GroupBusy,                0x8036, 0) /* the axis's group is busy; each routine answers its own busy word */ \
  X(ContiInterpNotStarted,    0x8037, 1) /* continue-start while no group is busy */ \
  X(ContiInterpNoNode,        0x8039, 1) /* a continuous-interpolation queue node is missing */ \
  X(ContiInterpListEmpty,     0x803A, 1) /* the continuous-interpolation queue is empty */ \
  X(ContiInterpListFull,      0x803B, 1) /* the continuous-interpolation queue takes no more moves */ \
  X(ContiInterpNodePosted,    0x803C, 0) /* one queued node was posted */ \
  X(SetPositionBusy,          0x803D, 1) \
  X(SetEncCounterBusy,        0x803E, 1) \
  X(SetEncCfgBusy,            0x803F, 1) \
  X(AxisCmd101FBusy,          0x8040, 1) \
  X(SetEncVringBusy,          0x8041, 1) \
  X(SetMechParamBusy,         0x8042, 1) \
  X(SetAxisIoFilterBusy,      0x8044, 1) \
  X(SetInputLogicBusy,        0x8045, 1) \
  X(SetInputEnableBusy,       0x8046, 1) \
  X(SetHomeCfgBusy,           0x8047, 1) \
  X(HomeStartBusy,            0x8048, 1) \
  X(SetPulseModeBusy,         0x8049, 1) \
  X(SetPulseLevelBusy,        0x804A, 1) \
  X(CmpTrigConfigBusy,        0x804B, 1) \
  X(CmpTrigStartBusy,         0x804C, 1) \
  X(CmpTrigIntervalBusy,      0x804D, 1) \
  X(SetMpgBusy,               0x804E, 1) \
  X(LatchConfigBusy,          0x804F, 1) \
  X(VelocityMoveBusy,         0x8050, 1) \
  X(MoveBusy,                 0x8051, 1) \
  X(ArcHelicalMoveBusy,       0x8052, 1) \
  X(AbsMoveBusy,              0x8053, 1) \
  X(AbsArcHelicalMoveBusy,    0x8054, 1) \
  X(ContiInterpConfigBusy,    0x8055, 1) \
  X(DrvHoldBusy,              0x8056, 1) \
  X(TChangeVBusy,             0x8058, 1) \
  X(ChangePBusy,              0x8059, 1) \
  X(SetCtrlModeBusy,          0x805A, 1) \
  X(PosFeedbackSrcBusy,       0x805B, 1) \
  X(SpeedFeedbackSrcBusy,     0x805C, 1) \
  X(SetCtrlParamBusy,         0x805D, 1) \
  X(ContiInterpSpeedExceeded, 0x805E, 1) /* a queued move's start speed is above the group's limit; queue dropped */ \
  X(CmdCounterAxisBusy,       0x805F, 1) /* command counter set while the axis moves */ \
  X(EncCounterAxisBusy,       0x8060, 1) /* encoder counter set while the axis moves */ \
  X(SlotReserved,             0x8061, 1) /* completion state: the slot is still marked reserved */ \
  X(DirectPeriodNotElapsed,   0x8062, 1) /* direct value not posted: no DSP period has passed since the previous one */ \
  X(DirectPeriodSkipped,      0x8063, 1) /* direct value posted, but more than one DSP period passed */
// clang-format on

#define RO730_DEFINE_DRIVER_WORD(name, word, reachesCaller) inline constexpr std::uint16_t RO730KE_##name = (word);
RO730_DRIVER_WORD_LIST(RO730_DEFINE_DRIVER_WORD)
#undef RO730_DEFINE_DRIVER_WORD

namespace ro730 {

// One row of the driver word table.
struct DriverWordEntry {
  const char* name;    // "RO730KE_Success"
  std::uint16_t word;  // 0x8000
  bool reachesCaller;  // false for the words that stay inside the driver
};

inline constexpr DriverWordEntry kDriverWordTable[] = {
#define RO730_DRIVER_WORD_ROW(name, word, reachesCaller) {"RO730KE_" #name, (word), (reachesCaller) != 0},
    RO730_DRIVER_WORD_LIST(RO730_DRIVER_WORD_ROW)
#undef RO730_DRIVER_WORD_ROW
};

inline constexpr std::size_t kDriverWordCount = sizeof(kDriverWordTable) / sizeof(kDriverWordTable[0]);

// The table row of a driver word, or nullptr (the axis-error words have no row).
constexpr const DriverWordEntry* FindDriverWord(std::uint16_t word) {
  for (const DriverWordEntry& entry : kDriverWordTable) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

// The busy words: 0x803D..0x805D, one per request (a few serve two requests).
inline constexpr std::uint16_t kFirstBusyWord = 0x803D;
inline constexpr std::uint16_t kLastBusyWord = 0x805D;

constexpr bool IsBusyWord(std::uint16_t word) { return word >= kFirstBusyWord && word <= kLastBusyWord; }

// Which requests answer which busy word. secondRequest is 0 when the word serves one request.
// RO730KE_MoveBusy is answered by RO730_IOCTL_MOVE when the move is not marked for queueing.
struct BusyWordEntry {
  std::uint16_t word;
  std::uint32_t request;
  std::uint32_t secondRequest;
};

inline constexpr BusyWordEntry kBusyWordTable[] = {
    {RO730KE_SetPositionBusy, RO730_IOCTL_SET_POSITION, RO730_IOCTL_SET_CMD_COUNTER},
    {RO730KE_SetEncCounterBusy, RO730_IOCTL_SET_ENC_COUNTER, 0},
    {RO730KE_SetEncCfgBusy, RO730_IOCTL_SET_ENC_CFG, 0},
    {RO730KE_AxisCmd101FBusy, RO730_IOCTL_AXIS_CMD_101F, 0},
    {RO730KE_SetEncVringBusy, RO730_IOCTL_SET_ENC_VRING, 0},
    {RO730KE_SetMechParamBusy, RO730_IOCTL_SET_MECH_PARAM, 0},
    {RO730KE_SetAxisIoFilterBusy, RO730_IOCTL_SET_AXIS_IO_FILTER, 0},
    {RO730KE_SetInputLogicBusy, RO730_IOCTL_SET_INPUT_LOGIC, 0},
    {RO730KE_SetInputEnableBusy, RO730_IOCTL_SET_INPUT_ENABLE, 0},
    {RO730KE_SetHomeCfgBusy, RO730_IOCTL_SET_HOME_CFG, 0},
    {RO730KE_HomeStartBusy, RO730_IOCTL_HOME_START, 0},
    {RO730KE_SetPulseModeBusy, RO730_IOCTL_SET_PULSE_MODE, 0},
    {RO730KE_SetPulseLevelBusy, RO730_IOCTL_SET_PULSE_LEVEL, RO730_IOCTL_SET_PULSE_DIRECTION},
    {RO730KE_CmpTrigConfigBusy, RO730_IOCTL_CMPTRIG_CONFIG, 0},
    {RO730KE_CmpTrigStartBusy, RO730_IOCTL_CMPTRIG_START, 0},
    {RO730KE_CmpTrigIntervalBusy, RO730_IOCTL_CMPTRIG_INTERVAL, 0},
    {RO730KE_SetMpgBusy, RO730_IOCTL_SET_MPG, 0},
    {RO730KE_LatchConfigBusy, RO730_IOCTL_LATCH_CONFIG, 0},
    {RO730KE_VelocityMoveBusy, RO730_IOCTL_VELOCITY_MOVE, 0},
    {RO730KE_MoveBusy, RO730_IOCTL_MOVE, 0},
    {RO730KE_ArcHelicalMoveBusy, RO730_IOCTL_ARC_MOVE, RO730_IOCTL_HELICAL_MOVE},
    {RO730KE_AbsMoveBusy, RO730_IOCTL_ABS_MOVE, 0},
    {RO730KE_AbsArcHelicalMoveBusy, RO730_IOCTL_ABS_ARC_MOVE, RO730_IOCTL_ABS_HELICAL_MOVE},
    {RO730KE_ContiInterpConfigBusy, RO730_IOCTL_CONTI_INTERP_CONFIG, 0},
    {RO730KE_DrvHoldBusy, RO730_IOCTL_DRV_HOLD, 0},
    {RO730KE_TChangeVBusy, RO730_IOCTL_T_CHANGE_V, 0},
    {RO730KE_ChangePBusy, RO730_IOCTL_CHANGE_P, 0},
    {RO730KE_SetCtrlModeBusy, RO730_IOCTL_SET_CTRL_MODE, 0},
    {RO730KE_PosFeedbackSrcBusy, RO730_IOCTL_POS_FEEDBACK_SRC_SET, 0},
    {RO730KE_SpeedFeedbackSrcBusy, RO730_IOCTL_SPEED_FEEDBACK_SRC_SET, 0},
    {RO730KE_SetCtrlParamBusy, RO730_IOCTL_SET_CTRL_PARAM, 0},
};

// The axis-error words: a move refused by a limit or alarm input answers -(6300 + m) as a 16-bit
// word (0xE725..0xE763), m (1..63) being the mask of the failing axes. Seen as a signed value the
// word is the API code ERROR_OCCURS_IN_AXIS_*.
inline constexpr int kAxisErrorWordBase = 6300;

// The axis-error word of an axis mask. The mask must lie in 1..63.
constexpr std::uint16_t AxisErrorWord(std::uint16_t mask) {
  return static_cast<std::uint16_t>(-(kAxisErrorWordBase + mask));
}

// True for 0xE725..0xE763.
constexpr bool IsAxisErrorWord(std::uint16_t word) {
  return word >= AxisErrorWord(63) && word <= AxisErrorWord(1);
}

// The axis mask of an axis-error word; 0 for any other word.
constexpr std::uint16_t AxisErrorWordMask(std::uint16_t word) {
  return IsAxisErrorWord(word) ? static_cast<std::uint16_t>(-static_cast<std::int16_t>(word) - kAxisErrorWordBase) : 0;
}

// ---------------------------------------------------------------------------------------------
// The request block

inline constexpr std::size_t kRequestBlockSize = 82;
inline constexpr std::size_t kRequestParamCount = 38;
inline constexpr std::size_t kRequestAnswerCount = 20;

// A signed 32-bit answer as the block holds it: two 16-bit words, low word first, on a 2-byte
// boundary (answers start at byte 2). It reads and writes as a std::int32_t.
struct Int32Words {
  std::uint16_t low;
  std::uint16_t high;

  constexpr std::int32_t value() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
  }
  constexpr operator std::int32_t() const { return value(); }
  constexpr Int32Words& operator=(std::int32_t v) {
    low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF);
    high = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16);
    return *this;
  }
};
static_assert(sizeof(Int32Words) == 4 && alignof(Int32Words) == 2);

// The 82-byte buffer that carries a request and, in place, its answer. Little-endian, no padding:
//   bytes 0-1    result       driver result word (RO730KE_*), written by the driver, never read by it
//   bytes 2-3    selector     check type of RO730_IOCTL_DONE_CHECK, DSP command code of
//                             RO730_IOCTL_RTC_CMD_SET; read by no other request
//   bytes 4-5    reserved     not read as a word; the high half when the selector is written as
//                             a 32-bit value
//   bytes 6-81   params[k]    request parameters, params[k] at byte 6 + 2k; a 32-bit value takes
//                             two words, low word first (PackFloat, PackInt)
//   bytes 2-81   answers[i]   32-bit answers, answers[i] at byte 2 + 4i, overlaying selector,
//                             reserved and params: a request's input is gone once it is answered
// A zero block is RequestBlock{}. Every member is made of 16-bit words, so the block needs only
// 2-byte alignment and any member may be read, written or bound to a reference.
struct RequestBlock {
  std::uint16_t result;
  union {
    struct {
      std::uint16_t selector;
      std::uint16_t reserved;
      std::uint16_t params[kRequestParamCount];
    };
    Int32Words answers[kRequestAnswerCount];
  };
};

static_assert(sizeof(RequestBlock) == kRequestBlockSize);
static_assert(offsetof(RequestBlock, result) == 0);
static_assert(offsetof(RequestBlock, selector) == 2);
static_assert(offsetof(RequestBlock, reserved) == 4);
static_assert(offsetof(RequestBlock, params) == 6);
static_assert(offsetof(RequestBlock, answers) == 2);
static_assert(alignof(RequestBlock) == 2);

// params[k] := the low 16 bits of the value's IEEE-754 single bits, params[k + 1] := the high 16
// bits. k must lie in 0..36; any other k writes nothing.
inline void PackFloat(float value, RequestBlock& block, std::size_t k) {
  if (k + 1 >= kRequestParamCount) return;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  block.params[k] = static_cast<std::uint16_t>(bits & 0xFFFF);
  block.params[k + 1] = static_cast<std::uint16_t>(bits >> 16);
}

// params[k] := the low 16 bits of the value, params[k + 1] := the high 16 bits. k must lie in
// 0..36; any other k writes nothing.
inline void PackInt(std::int32_t value, RequestBlock& block, std::size_t k) {
  if (k + 1 >= kRequestParamCount) return;
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  block.params[k] = static_cast<std::uint16_t>(bits & 0xFFFF);
  block.params[k + 1] = static_cast<std::uint16_t>(bits >> 16);
}

// The float with these IEEE-754 single bits (an answer read as a float). NaN payloads are kept.
inline float UnpackFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The 32-bit value in params[k] (low word) and params[k + 1] (high word), as the driver reads
// what PackInt wrote. k must lie in 0..36; any other k reads 0.
inline std::int32_t ParamInt(const RequestBlock& block, std::size_t k) {
  if (k + 1 >= kRequestParamCount) return 0;
  const std::uint32_t bits = static_cast<std::uint32_t>(block.params[k]) |
                             (static_cast<std::uint32_t>(block.params[k + 1]) << 16);
  return static_cast<std::int32_t>(bits);
}

// The float in params[k] and params[k + 1], as the driver reads what PackFloat wrote.
inline float ParamFloat(const RequestBlock& block, std::size_t k) {
  return UnpackFloat(static_cast<std::uint32_t>(ParamInt(block, k)));
}

// The selector written as the low half of a 32-bit value at bytes 2-5, as the library writes it.
inline void SetSelector(RequestBlock& block, std::uint32_t value) {
  block.selector = static_cast<std::uint16_t>(value & 0xFFFF);
  block.reserved = static_cast<std::uint16_t>(value >> 16);
}

// ---------------------------------------------------------------------------------------------
// Posted commands, the completion check and the finish notice

// Axes: bit i of an axis mask stands for axis i (0..5). 0x80 in an axis argument marks a position
// that holds no axis.
inline constexpr int kAxisCount = 6;
inline constexpr std::uint16_t kAllAxesMask = 0x3F;
inline constexpr std::uint16_t kUnusedAxis = 0x80;

// The DPRAM mailbox has 24 command slots (0..23); slot masks use bits 0..23.
inline constexpr int kMailboxSlotCount = 24;

// The wait mode of a PostedAnswer: how the caller waits for the posted commands.
enum WaitMode : std::uint16_t {
  kWaitOneSlot = 1,      // value = the slot (0..23); single-command requests
  kWaitSlotMask = 2,     // value = mask of the outstanding slots, extra = the routine's wait flag
  kWaitSlotRange = 3,    // value = first slot, extra = last slot, in ring order (may wrap)
  kWaitPendingSlot = 4,  // value = the slot, which the driver also keeps as the card's pending slot
  kWaitNone = 6,         // nothing to wait for; never sent to the driver
};

// The answer of a request answered with RO730KE_Success that posted DSP commands: answers[0..2].
struct PostedAnswer {
  std::int32_t waitMode;  // a WaitMode
  std::int32_t value;     // answers[1]
  std::int32_t extra;     // answers[2]
};

inline PostedAnswer ReadPostedAnswer(const RequestBlock& block) {
  return PostedAnswer{block.answers[0].value(), block.answers[1].value(), block.answers[2].value()};
}

inline void WritePostedAnswer(RequestBlock& block, const PostedAnswer& answer) {
  block.answers[0] = answer.waitMode;
  block.answers[1] = answer.value;
  block.answers[2] = answer.extra;
}

// The check types of RO730_IOCTL_DONE_CHECK, in `selector`: the wait modes 1 to 4, and type 5,
// which reserves one free slot and posts a NOP into it (the card reset waits with it). A check
// type outside 1..5 is answered RO730KE_Success and examines no slot.
enum DoneCheckType : std::uint16_t {
  kCheckOneSlot = 1,
  kCheckSlotMask = 2,
  kCheckSlotRange = 3,
  kCheckPendingSlot = 4,
  kCheckPostNop = 5,
};

// RO730_IOCTL_DONE_CHECK input: the value (i32) at bytes 6-9 and the extra (i32) at bytes 10-13,
// that is params[0..1] and params[2..3] as written by PackInt.
inline constexpr std::size_t kDoneCheckValueParam = 0;
inline constexpr std::size_t kDoneCheckExtraParam = 2;
// RO730_IOCTL_DONE_CHECK output: `result` is the completion state (RO730KE_CommandDone,
// RO730KE_CommandPending, RO730KE_CommandError or RO730KE_SlotReserved) for types 1 to 4;
// answers[0] the slot's error word on RO730KE_CommandError; answers[1] the slots still
// outstanding (type 2) or the slot at which the check stopped (type 3).
inline constexpr std::size_t kDoneCheckErrorAnswer = 0;
inline constexpr std::size_t kDoneCheckProgressAnswer = 1;

// RO730_IOCTL_RTC_FINISH: params[0] the axis mask (bits 0..5), params[1] the command number (a
// function number of the request table). The driver answers nothing.
inline constexpr std::size_t kFinishMaskParam = 0;
inline constexpr std::size_t kFinishCommandParam = 1;

// ---------------------------------------------------------------------------------------------
// Card information and the shared buffer

// RO730_IOCTL_GET_CARD_INFO answers: card number, PCB major and minor, PLD major and minor (bytes
// zero-extended), the DSP version word (byte 22) and the FPGA version word (byte 26).
inline constexpr std::size_t kCardInfoCardIdAnswer = 0;
inline constexpr std::size_t kCardInfoPcbMajorAnswer = 1;
inline constexpr std::size_t kCardInfoPcbMinorAnswer = 2;
inline constexpr std::size_t kCardInfoPldMajorAnswer = 3;
inline constexpr std::size_t kCardInfoPldMinorAnswer = 4;
inline constexpr std::size_t kCardInfoDspVersionAnswer = 5;
inline constexpr std::size_t kCardInfoFpgaVersionAnswer = 6;

// RO730_IOCTL_MAP_SHARED_BUFFER answers: the view's address whole, low 32 bits in answers[0] and
// high 32 bits in answers[2], and the buffer's size in bytes in answers[1]. A MAP that maps
// nothing leaves the block as it was sent.
inline constexpr std::size_t kMapAddressLowAnswer = 0;
inline constexpr std::size_t kMapSizeAnswer = 1;
inline constexpr std::size_t kMapAddressHighAnswer = 2;

// The view's address: (answers[2] << 32) | answers[0], both unsigned.
inline std::uint64_t SharedViewAddress(const RequestBlock& block) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(block.answers[kMapAddressHighAnswer])) << 32) |
         static_cast<std::uint32_t>(block.answers[kMapAddressLowAnswer]);
}

inline void WriteSharedViewAnswer(RequestBlock& block, std::uint64_t address, std::uint32_t size) {
  block.answers[kMapAddressLowAnswer] = static_cast<std::int32_t>(static_cast<std::uint32_t>(address));
  block.answers[kMapSizeAnswer] = static_cast<std::int32_t>(size);
  block.answers[kMapAddressHighAnswer] = static_cast<std::int32_t>(static_cast<std::uint32_t>(address >> 32));
}

// The device interface class under which the driver registers each card.
inline constexpr char kDeviceInterfaceClass[] = "{FE6D8BAB-D409-418F-B90A-B057BFF91124}";

// ---------------------------------------------------------------------------------------------
// The status snapshot

// RO730_IOCTL_READ_STATUS_SNAPSHOT fills the StatusSnapshot at the start of the shared buffer:
// 837 little-endian i32 entries, entry k at byte 4k. A DPRAM word or byte is stored zero-extended,
// a 32-bit DPRAM value whole; entry 451 is the driver's last interrupt code, sign-extended.
inline constexpr int kSnapshotEntryCount = 837;
inline constexpr std::size_t kSnapshotSize = 4 * kSnapshotEntryCount;

struct StatusSnapshot {
  std::int32_t entries[kSnapshotEntryCount];
};
static_assert(sizeof(StatusSnapshot) == kSnapshotSize);

// The entry ranges of the snapshot.
inline constexpr int kSnapshotStatusWordsFirst = 0;  // entries 0..37: status words (0 DSP version,
inline constexpr int kSnapshotStatusWordCount = 38;  // 22 FPGA version, 26 global status, 28 and 29 interrupt status)
inline constexpr int kSnapshotStatusBytesFirst = 38;
inline constexpr int kSnapshotStatusByteCount = 16;
inline constexpr int kSnapshotStatusValue = 54;  // 32-bit value at DPRAM 864
inline constexpr int kSnapshotExtraWordsFirst = 55;
inline constexpr int kSnapshotExtraWordCount = 6;
inline constexpr int kSnapshotGroupsFirst = 61;  // group g, word i: entry 61 + 12g + i
inline constexpr int kSnapshotGroupCount = 6;
inline constexpr int kSnapshotGroupEntries = 12;
inline constexpr int kSnapshotAxisValuesFirst = 133;  // axis a, value k: entry 133 + 32a + k
inline constexpr int kSnapshotAxisValueEntries = 32;
inline constexpr int kSnapshotAxisWordsFirst = 325;  // axis a, word i: entry 325 + 20a + i
inline constexpr int kSnapshotAxisWordEntries = 20;
inline constexpr int kSnapshotInterruptDetailFirst = 445;
inline constexpr int kSnapshotInterruptDetailCount = 6;
inline constexpr int kSnapshotLastInterruptCode = 451;  // from the driver, not the DPRAM
inline constexpr int kSnapshotLastWord = 452;           // DPRAM 2046
inline constexpr int kSnapshotRingFirst = 453;  // slot s, word i: entry 453 + 16s + i (i = 15: the flag)
inline constexpr int kSnapshotSlotEntries = 16;

// How an entry is read from the DPRAM.
enum class SnapshotWidth : std::uint8_t {
  kWord,         // a 16-bit word, zero-extended
  kByte,         // a byte, zero-extended
  kDword,        // a 32-bit value, two words, low first, read in one synchronised section
  kDriverValue,  // not from the DPRAM: the driver's own signed 16-bit value, sign-extended
};

// One run of the snapshot: `items` items (groups, axes or slots; 1 for a plain run) of
// `entriesPerItem` entries each. Entry firstEntry + n * entriesPerItem + i is read at DPRAM byte
// address + n * itemStride + i * entryStride.
struct SnapshotSection {
  std::uint16_t firstEntry;
  std::uint16_t items;
  std::uint16_t entriesPerItem;
  std::uint16_t address;
  std::uint16_t itemStride;
  std::uint16_t entryStride;
  SnapshotWidth width;
};

// The snapshot's runs in entry order; together they cover entries 0..836 once each.
inline constexpr SnapshotSection kSnapshotSections[] = {
    {0, 1, 3, 768, 0, 2, SnapshotWidth::kWord},           // DSP version, the DSP's current slot, alive word
    {3, 1, 1, 776, 0, 2, SnapshotWidth::kWord},           // remote-I/O scan word
    {4, 1, 2, 780, 0, 2, SnapshotWidth::kWord},           // group state word, busy-group word
    {6, 1, 8, 784, 0, 2, SnapshotWidth::kWord},           // status words 784..798
    {14, 1, 8, 800, 0, 2, SnapshotWidth::kWord},          // status words 800..814
    {22, 1, 16, 816, 0, 2, SnapshotWidth::kWord},         // FPGA version (816), global status (824), interrupt status (828, 830)
    {38, 1, 8, 848, 0, 1, SnapshotWidth::kByte},          // status bytes 848..855
    {46, 1, 8, 856, 0, 1, SnapshotWidth::kByte},          // status bytes 856..863
    {54, 1, 1, 864, 0, 4, SnapshotWidth::kDword},         // status value
    {55, 1, 6, 868, 0, 2, SnapshotWidth::kWord},          // status words 868..878
    {61, 6, 12, 880, 24, 2, SnapshotWidth::kWord},        // the six axis group records
    {133, 6, 32, 1024, 128, 4, SnapshotWidth::kDword},    // the per-axis dword blocks
    {325, 6, 20, 1792, 40, 2, SnapshotWidth::kWord},      // the per-axis word blocks
    {445, 1, 6, 2032, 0, 2, SnapshotWidth::kWord},        // interrupt detail words
    {451, 1, 1, 0, 0, 0, SnapshotWidth::kDriverValue},    // the driver's last interrupt code
    {452, 1, 1, 2046, 0, 2, SnapshotWidth::kWord},        // last word of the status area
    {453, 24, 16, 0, 32, 2, SnapshotWidth::kWord},        // the mailbox ring: code, 14 parameters, flag
};

// Where one entry comes from.
struct SnapshotSource {
  std::uint16_t address;  // DPRAM byte address; 0 for the driver's own value
  SnapshotWidth width;
};

// The source of entry 0..836; entries outside that range give {0, kDriverValue}.
constexpr SnapshotSource SnapshotEntrySource(int entry) {
  for (const SnapshotSection& section : kSnapshotSections) {
    const int count = section.items * section.entriesPerItem;
    if (entry >= section.firstEntry && entry < section.firstEntry + count) {
      const int offset = entry - section.firstEntry;
      const int item = offset / section.entriesPerItem;
      const int index = offset % section.entriesPerItem;
      return SnapshotSource{
          static_cast<std::uint16_t>(section.address + item * section.itemStride + index * section.entryStride),
          section.width};
    }
  }
  return SnapshotSource{0, SnapshotWidth::kDriverValue};
}

}  // namespace ro730
