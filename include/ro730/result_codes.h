// API result codes: the signed 16-bit value that every export of the motion library returns.
//
// 0 is success and every failure is negative. The names are the ones callers and the operator
// program's error texts use, spelled as they have always been (ERORR_INVALID_INT_STATUS and the
// ERROR_INVALUD_* codes included). Codes that the library itself never returns stay in the list,
// because the programs' texts name them.
//
// RO730_RESULT_CODE_LIST is the one list of codes: X(name, value). Each name becomes a constant of
// type std::int16_t in the global namespace, and ro730::kResultCodeTable pairs every value with its
// name.
#pragma once

#include <cstddef>
#include <cstdint>

// clang-format off
#define RO730_RESULT_CODE_LIST(X) \
  /* Success and generic */ \
  X(SUCCESS_NO_ERROR,                               0) \
  X(ERROR_GENERIC_FAILURE,                          -1) \
  /* Request failures (each export's own code for a failed device request, and a few checks) */ \
  X(ERROR_ROUTINE_FAIL_BASE,                        -100) \
  X(ERROR_GET_CARD_ID,                              -101) \
  X(ERROR_DEVICE_OPEN,                              -102) \
  X(ERROR_DEVICE_CLOSE,                             -103) \
  X(ERROR_CARD_RESET,                               -104) \
  X(ERROR_RANGE_CHANGE,                             -105) \
  X(ERROR_PULSE_MODE_SET,                           -106) \
  X(ERROR_ENCODER_MODE_SET,                         -107) \
  X(ERROR_LIMIT_SENSOR_SET,                         -108) \
  X(ERROR_INP_SIGNAL_SET,                           -109) \
  X(ERROR_ALARM_SIGNAL_SET,                         -110) \
  X(ERROR_SERVO_ON_SET,                             -111) \
  X(ERROR_IN3_SET,                                  -112) \
  X(ERROR_FILTER_SET,                               -114) \
  X(ERROR_SW_LIMIT_SET,                             -115) \
  X(ERROR_HOME_CFG_SET,                             -116) \
  X(ERROR_HOME_LIMIT_SET,                           -117) \
  X(ERROR_START_HOME,                               -118) \
  X(ERROR_DI_STATUS_GET,                            -119) \
  X(ERROR_ERROR_STATUS_GET,                         -120) \
  X(ERROR_CMD_COUNTER_SET,                          -121) \
  X(ERROR_CMD_COUNTER_GET,                          -122) \
  X(ERROR_POS_COUNTER_SET,                          -123) \
  X(ERROR_POS_COUNTER_GET,                          -124) \
  X(ERROR_MOTION_DONE_GET,                          -125) \
  X(ERROR_SPEED_GET,                                -126) \
  X(ERROR_ACCELERATION_GET,                         -127) \
  X(ERROR_LATCH_GET,                                -128) \
  X(ERROR_MOTION_STOP_SET,                          -129) \
  X(ERROR_DRIVE_START,                              -131) \
  X(ERROR_DRIVE_HOLD,                               -132) \
  X(ERROR_MPG_SET,                                  -134) \
  X(ERROR_CMPTRIG_SET,                              -135) \
  X(ERROR_SYNCH_SET,                                -136) \
  X(ERROR_INT_FACTOR_SET,                           -137) \
  X(ERROR_INT_STATUS_GET,                           -138) \
  X(ERROR_CONTI_MOVE_START,                         -139) \
  X(ERROR_CONST_MOVE_START,                         -140) \
  X(ERROR_T_MOVE_START,                             -141) \
  X(ERROR_S_MOVE_START,                             -142) \
  X(ERROR_T_LINE2_START,                            -143) \
  X(ERROR_T_LINE3_START,                            -144) \
  X(ERROR_S_LINE2_START,                            -145) \
  X(ERROR_S_LINE3_START,                            -146) \
  X(ERROR_T_ARC2_START,                             -147) \
  X(ERROR_CONTI_INTERP_COUNT_EXCEEDED,              -148) \
  X(ERROR_CONTI_INTERP_NEXT_READY,                  -150) \
  X(ERROR_CONTI_INTERP_LINE2_MOVE,                  -151) \
  X(ERROR_CONTI_INTERP_LINE3_MOVE,                  -152) \
  X(ERROR_CONTI_INTERP_ARC2_MOVE,                   -153) \
  X(ERROR_T_DRIVING_SPEED_CHANGE,                   -154) \
  X(ERROR_T_AVOID_TRIANGLE_SET,                     -155) \
  X(ERROR_OUTPUT_PULSE_CHANGE,                      -156) \
  X(ERROR_OUT1_GET,                                 -157) \
  X(ERROR_DIVOD_DI_MODULE_GET,                      -158) \
  X(ERROR_DIVOD_FREQUENCY_SET,                      -159) \
  X(ERROR_DIVOD_INPUT,                              -160) \
  X(ERROR_DIVOD_OUTPUT,                             -161) \
  X(ERROR_POSITION_SET,                             -163) \
  X(ERROR_POSITION_GET,                             -164) \
  X(ERROR_DIVOD_SPEED_SET,                          -165) \
  X(ERROR_DIVOD_SPEED_SAVE,                         -166) \
  X(ERROR_CONTI_INTERP_BUFFER_GET,                  -167) \
  X(ERROR_DSP_VERSION_UNSUPPORTED,                  -168) \
  /* Invalid arguments */ \
  X(ERROR_INVALID_PARAMETER_BASE,                   -200) \
  X(ERROR_INVALID_CARD_ID,                          -201) \
  X(ERROR_INVALID_SCANNED_INDEX,                    -202) \
  X(ERROR_CARD_ID_DUPLICATED,                       -203) \
  X(ERROR_INVALID_RANGE,                            -204) \
  X(ERROR_INVALID_PULSE_MODE,                       -205) \
  X(ERROR_INVALID_PULSE_LEVEL,                      -206) \
  X(ERROR_INVALID_PULSE_DIRECTION,                  -207) \
  X(ERROR_INVALID_ENCODER_MODE,                     -208) \
  X(ERROR_INVALID_LIMIT_LOGIC,                      -209) \
  X(ERROR_INVALID_STOP_MODE,                        -210) \
  X(ERROR_INVALID_INP_ENABLE,                       -211) \
  X(ERROR_INVALID_INP_LOGIC_LEVEL,                  -212) \
  X(ERROR_INVALID_ALARM_ENABLE,                     -213) \
  X(ERROR_INVALID_ALARM_LOGIC_LEVEL,                -214) \
  X(ERROR_INVALID_SERVO_SETTING,                    -215) \
  X(ERROR_INVALID_IN3_ENABLE,                       -216) \
  X(ERROR_INVALID_IN3_LOGIC_LEVEL,                  -217) \
  X(ERROR_INVALID_FILTER_ENABLE,                    -218) \
  X(ERROR_INVALID_FILTER_CONFIGURATION,             -219) \
  X(ERROR_INVALID_FILTER_DELAY_TIME,                -220) \
  X(ERROR_INVALID_SOFTWARE_LIMIT_ENABLE,            -221) \
  X(ERROR_INVALID_SOFTWARE_LIMIT_COMPARATOR_SOURCE, -222) \
  X(ERROR_INVALID_MOVE_DIRECTION,                   -223) \
  X(ERROR_INVALID_HOME_LOGIC_LEVEL,                 -224) \
  X(ERROR_INVALID_NEAR_HOME_LOGIC_LEVEL,            -225) \
  X(ERROR_INVALID_INDEX_LOGIC_LEVEL,                -226) \
  X(ERROR_INVALID_AUTO_HOME_STEP,                   -227) \
  X(ERROR_INVALID_BLOCK_OPEARTION_MODE,             -228) \
  X(ERROR_INVALID_AVOID_TRIANGLE_CONFIG,            -229) \
  X(ERROR_INVALID_MPG_EXP_CONFIG,                   -230) \
  X(ERROR_INVALID_NHOME_SEARCH_SPEED,               -231) \
  X(ERROR_INVALID_HOME_SEARCH_SPEED,                -232) \
  X(ERROR_INVALID_ACCELERATION,                     -233) \
  X(ERROR_INVALID_DECELERATION,                     -234) \
  X(ERROR_INVALID_JERK,                             -235) \
  X(ERROR_INVALID_DECELERATION_RATE,                -236) \
  X(ERROR_INVALID_RING_COUNTER,                     -237) \
  X(ERROR_INVALID_AXIS,                             -239) \
  X(ERROR_INVALID_CONST_PITCH,                      -240) \
  X(ERROR_INVALID_OFFSET_BUFFER,                    -241) \
  X(ERROR_INVALID_OFFSET_LEN,                       -242) \
  X(ERROR_INVALID_OFFSET_DATA,                      -243) \
  X(ERROR_INVALID_START_SPEED,                      -244) \
  X(ERROR_INVALID_DRIVING_SPEED,                    -245) \
  X(ERROR_INVALID_MANUAL_DECELERATION_POINT,        -246) \
  X(ERROR_START_SPEED_EXCEED_DRIVING_SPEED,         -247) \
  X(ERROR_MULTI_AXES_ASSIGNED,                      -248) \
  X(ERROR_NO_VALID_AXIS_ASSIGNED,                   -249) \
  X(ERROR_INVALID_INTERPOLATION_SLAVE_AXES,         -250) \
  X(ERROR_INTERPOLATION_SLAVE_AXES_DUPLICATED,      -251) \
  X(ERROR_INVALID_SYNCHRONOUS_AXES,                 -252) \
  X(ERROR_INVALID_INTERPOLATION_ARC_DIRECTION,      -253) \
  X(ERROR_INVALID_CONTINUE_INTERPOLATION_MOTION,    -254) \
  X(ERROR_INVALID_DIVOD_PERIODIC_ENABLE,            -255) \
  X(ERROR_INVALID_DIVOD_PERIODIC_FACTOR,            -256) \
  X(ERROR_INVALID_DIVOD_SA_GROUP_ADDRESS,           -257) \
  X(ERROR_INVALID_DIVOD_RA_GROUP_ADDRESS,           -258) \
  X(ERROR_INVALID_MPG_SPEED,                        -261) \
  X(ERROR_INVALID_CMPTRIG_ENABLE,                   -262) \
  X(ERROR_INVALID_CMPTRIG_PITCH_MODE,               -263) \
  X(ERROR_INVALID_CMPTRIG_LOGIC,                    -264) \
  X(ERROR_INVALID_CMPTRIG_SELECT,                   -265) \
  X(ERROR_INVALID_INT_FACTOR,                       -270) \
  X(ERROR_INVALID_DIVOD_SPEED,                      -272) \
  X(ERROR_INVALID_GDO_CHANNEL,                      -273) \
  X(ERROR_INVALID_GDO_VALUE,                        -274) \
  X(ERROR_INVALID_DIVOD_DO_BIT,                     -275) \
  /* States, conflicts and robot errors */ \
  X(ERROR_NO_CARD_FOUND,                            -316) \
  X(ERROR_MEMORY_MAP,                               -317) \
  X(ERROR_MEMORY_UNMAP,                             -318) \
  X(ERROR_ACCESS_VIOLATION_DATA_COPY,               -319) \
  X(ERROR_VARIABLE_PITCH_SET,                       -320) \
  X(ERROR_INT_EVENT_ATTACH,                         -321) \
  X(ERROR_INT_EVENT_DETTACH,                        -322) \
  X(ERROR_INT_EVENT_CREATE,                         -323) \
  X(ERROR_CONFIG_IS_NEEDED,                         -324) \
  X(ERROR_MOTION_NOT_COMPLETE,                      -325) \
  X(ERROR_CONFLICT_WITH_SOFTLIMIT,                  -326) \
  X(ERROR_CONFLICT_WITH_CMPTRIG,                    -327) \
  X(ERROR_CONFLICT_WITH_VRING,                      -328) \
  X(ERROR_CONFLICT_WITH_SYNCH_ACTION,               -329) \
  X(ERROR_ARC_DECELERATION_POINT_CALCULATE,         -330) \
  X(ERROR_REASSIGN_SYNCH_MODE_COMMAND,              -331) \
  X(ERROR_OVERLAP_EVENT_CREATE,                     -332) \
  X(ERROR_INTERPOLATION_NOT_COMPLETE,               -333) \
  X(ERROR_CONTI_INTERP_INTERRUPTED,                 -334) \
  X(ERROR_CONTI_INTERP_INCORRECT_CONFIG,            -335) \
  X(ERROR_CONTI_INTERP_NEXT_NOT_READY,              -336) \
  X(ERROR_SPEED_CHANGE_FAIL_IN_ACC_DEC,             -337) \
  X(ERROR_INVALID_OPERATION_IN_S_CURVE,             -338) \
  X(ERROR_NOT_CONSTANT_SPEED_IN_T_MOVE,             -339) \
  X(ERROR_MOTION_IS_COMPLETED,                      -340) \
  X(ERROR_CONFLICT_WITH_INTERPOLATION_MOVE,         -341) \
  X(ERROR_AXIS_GROUP_MISMATCH,                      -342) \
  X(ERROR_AXES_MOVE_CHECK,                          -360) \
  X(ERROR_IOCTL_FAILED,                             -361) \
  X(ERROR_SCANNED_CARD_MISSING,                     -362) \
  X(ERROR_PATH_FILE_NOT_FOUND,                      -370) \
  X(ERROR_ROBOT_NO_FREE_SLOT,                       -377) \
  X(ERROR_ROBOT_SLOT_EMPTY,                         -378) \
  X(ERROR_ROBOT_POSE_UNREACHABLE,                   -379) \
  X(ERROR_ROBOT_NO_KINEMATIC_SOLUTION,              -380) \
  X(ERROR_INVALID_ROBOT_SETTING,                    -381) \
  X(ERROR_INVALID_ROBOT_SLOT,                       -382) \
  X(ERROR_ROBOT_NOT_SUPPORTED,                      -383) \
  X(ERROR_INVALID_FOLLOWING_ENABLE,                 -384) \
  /* Request failures of the card-information, data-buffer and direct-control families */ \
  X(ERROR_CARD_INFO_GET,                            -700) \
  X(ERROR_BUFFER_INITIAL,                           -800) \
  X(ERROR_BUFFER_REINIT,                            -801) \
  X(ERROR_BUFFER_RELEASE,                           -802) \
  X(ERROR_BUFFER_CONTINUE,                          -803) \
  X(ERROR_BUFFER_START,                             -804) \
  X(ERROR_BUFFER_PAUSE,                             -805) \
  X(ERROR_BUFFER_RUN_ALL,                           -810) \
  X(ERROR_SERVO_PERIOD_SET,                         -811) \
  X(ERROR_BUFFER_LTC_GET,                           -812) \
  X(ERROR_SOFTLIMIT_SET,                            -813) \
  X(ERROR_FLASH_GET,                                -814) \
  X(ERROR_CTRL_MODE_SET,                            -815) \
  X(ERROR_DIRECT_CONTROL_SET,                       -816) \
  /* Further request failures */ \
  X(ERROR_ENC_VRING_SET,                            -6101) \
  X(ERROR_T_HELICAL_START,                          -6102) \
  X(ERROR_ABS_CONST_MOVE_START,                     -6103) \
  X(ERROR_ABS_T_MOVE_START,                         -6104) \
  X(ERROR_ABS_S_MOVE_START,                         -6105) \
  X(ERROR_ABS_T_LINE2_START,                        -6106) \
  X(ERROR_ABS_T_LINE3_START,                        -6107) \
  X(ERROR_ABS_S_LINE2_START,                        -6108) \
  X(ERROR_ABS_S_LINE3_START,                        -6109) \
  X(ERROR_ABS_T_ARC2_START,                         -6110) \
  X(ERROR_ABS_T_HELICAL_START,                      -6111) \
  X(ERROR_CONTI_INTERP_CONFIG,                      -6112) \
  X(ERROR_CONTI_INTERP_START,                       -6113) \
  X(ERROR_CONTI_INTERP_END,                         -6114) \
  X(ERROR_RTC_FINISH_CONFIG,                        -6115) \
  X(ERROR_POS_FEEDBACK_SRC_SET,                     -6116) \
  X(ERROR_SPEED_FEEDBACK_SRC_SET,                   -6117) \
  X(ERROR_MAP_MEMORY,                               -6118) \
  X(ERROR_UNMAP_MEMORY,                             -6119) \
  X(ERROR_SAMPLING_QUERY,                           -6120) \
  X(ERROR_MAP_MEMORY_DATA,                          -6121) \
  X(ERROR_CONFIG_MPG,                               -6122) \
  X(ERROR_CONFIG_LATCH,                             -6123) \
  X(ERROR_RDY_SIGNAL_SET,                           -6124) \
  X(ERROR_ERC_SET,                                  -6125) \
  X(ERROR_ALMRST_SET,                               -6126) \
  X(ERROR_DSP_RESET,                                -6127) \
  X(ERROR_LINES_START,                              -6128) \
  X(ERROR_ABS_LINES_START,                          -6129) \
  X(ERROR_MDI_STS_GET,                              -6130) \
  X(ERROR_CONTROL_PARAMETER_SET,                    -6131) \
  X(ERROR_MECHANICAL_PARAMETER_SET,                 -6132) \
  X(ERROR_AXIS_MECHANICAL_GET,                      -6133) \
  X(ERROR_GENERAL_DI_GET,                           -6134) \
  X(ERROR_PATH_WAIT,                                -6135) \
  X(ERROR_PATH_DO,                                  -6136) \
  /* Further invalid arguments */ \
  X(ERROR_INVALID_CMPTRIG_DIRECTION,                -6201) \
  X(ERROR_INVALID_CMPTRIG_DATA,                     -6202) \
  X(ERROR_INVALID_MPG_GAIN,                         -6203) \
  X(ERROR_INVALID_MPG_CONFIG,                       -6204) \
  X(ERROR_INVALID_LATCH_ENABLE,                     -6205) \
  X(ERROR_INVALID_LATCH_LOGIC,                      -6206) \
  X(ERROR_INVALID_CHANGE_P_CONFIG,                  -6207) \
  X(ERROR_INVALID_RDY_ENABLE,                       -6208) \
  X(ERROR_INVALID_RDY_LOGIC_LEVEL,                  -6209) \
  X(ERORR_INVALID_INT_STATUS,                       -6210) \
  X(ERROR_INVALID_ERC_SETTING,                      -6211) \
  X(ERROR_INVALID_ALMRST_SETTING,                   -6212) \
  X(ERROR_INVALUD_BUFFER_CONTI_SIZE,                -6213) \
  X(ERROR_INVALUD_BUFFER_CONTI_FINISH,              -6214) \
  X(ERROR_INVALUD_BUFFER_LOOP,                      -6215) \
  X(ERROR_INVALUD_BUFFER_RESTART,                   -6216) \
  X(ERROR_INVALID_DATA_BUFFER,                      -6217) \
  X(ERROR_INVALUD_CTRL_MODE,                        -6218) \
  X(ERROR_INVALID_HELICAL_MODE,                     -6219) \
  X(ERROR_INVALID_HELICAL_PITCH,                    -6220) \
  X(ERROR_INVALID_ACC_DEC_MODE,                     -6221) \
  X(ERROR_INVALID_CONTROL_PARAMETER,                -6222) \
  X(ERROR_INVALID_INTERP_CONFIG_ENABLE,             -6223) \
  X(ERROR_INVALID_MPG_AXIS_SOURCE,                  -6224) \
  X(ERROR_INVALID_MPG_GAIN_SOURCE,                  -6225) \
  X(ERROR_UNSUPPORTED_BUFFER_TYPE,                  -6226) \
  X(ERROR_GROUP_OUT_RANGE,                          -6227) \
  X(ERROR_GROUP_ASSIGNED,                           -6228) \
  X(ERROR_INVALID_GENERAL_DI_CHANNEL,               -6229) \
  /* Failing axes: -(6300 + mask of the failing axes) */ \
  X(ERROR_OCCURS_IN_AXIS_0,                         -6301) \
  X(ERROR_OCCURS_IN_AXIS_1,                         -6302) \
  X(ERROR_OCCURS_IN_AXIS_01,                        -6303) \
  X(ERROR_OCCURS_IN_AXIS_2,                         -6304) \
  X(ERROR_OCCURS_IN_AXIS_02,                        -6305) \
  X(ERROR_OCCURS_IN_AXIS_12,                        -6306) \
  X(ERROR_OCCURS_IN_AXIS_012,                       -6307) \
  X(ERROR_OCCURS_IN_AXIS_3,                         -6308) \
  X(ERROR_OCCURS_IN_AXIS_03,                        -6309) \
  X(ERROR_OCCURS_IN_AXIS_13,                        -6310) \
  X(ERROR_OCCURS_IN_AXIS_013,                       -6311) \
  X(ERROR_OCCURS_IN_AXIS_23,                        -6312) \
  X(ERROR_OCCURS_IN_AXIS_023,                       -6313) \
  X(ERROR_OCCURS_IN_AXIS_123,                       -6314) \
  X(ERROR_OCCURS_IN_AXIS_0123,                      -6315) \
  X(ERROR_OCCURS_IN_AXIS_4,                         -6316) \
  X(ERROR_OCCURS_IN_AXIS_04,                        -6317) \
  X(ERROR_OCCURS_IN_AXIS_14,                        -6318) \
  X(ERROR_OCCURS_IN_AXIS_014,                       -6319) \
  X(ERROR_OCCURS_IN_AXIS_24,                        -6320) \
  X(ERROR_OCCURS_IN_AXIS_024,                       -6321) \
  X(ERROR_OCCURS_IN_AXIS_124,                       -6322) \
  X(ERROR_OCCURS_IN_AXIS_0124,                      -6323) \
  X(ERROR_OCCURS_IN_AXIS_34,                        -6324) \
  X(ERROR_OCCURS_IN_AXIS_034,                       -6325) \
  X(ERROR_OCCURS_IN_AXIS_134,                       -6326) \
  X(ERROR_OCCURS_IN_AXIS_0134,                      -6327) \
  X(ERROR_OCCURS_IN_AXIS_234,                       -6328) \
  X(ERROR_OCCURS_IN_AXIS_0234,                      -6329) \
  X(ERROR_OCCURS_IN_AXIS_1234,                      -6330) \
  X(ERROR_OCCURS_IN_AXIS_01234,                     -6331) \
  X(ERROR_OCCURS_IN_AXIS_5,                         -6332) \
  X(ERROR_OCCURS_IN_AXIS_05,                        -6333) \
  X(ERROR_OCCURS_IN_AXIS_15,                        -6334) \
  X(ERROR_OCCURS_IN_AXIS_015,                       -6335) \
  X(ERROR_OCCURS_IN_AXIS_25,                        -6336) \
  X(ERROR_OCCURS_IN_AXIS_025,                       -6337) \
  X(ERROR_OCCURS_IN_AXIS_125,                       -6338) \
  X(ERROR_OCCURS_IN_AXIS_0125,                      -6339) \
  X(ERROR_OCCURS_IN_AXIS_35,                        -6340) \
  X(ERROR_OCCURS_IN_AXIS_035,                       -6341) \
  X(ERROR_OCCURS_IN_AXIS_135,                       -6342) \
  X(ERROR_OCCURS_IN_AXIS_0135,                      -6343) \
  X(ERROR_OCCURS_IN_AXIS_235,                       -6344) \
  X(ERROR_OCCURS_IN_AXIS_0235,                      -6345) \
  X(ERROR_OCCURS_IN_AXIS_1235,                      -6346) \
  X(ERROR_OCCURS_IN_AXIS_01235,                     -6347) \
  X(ERROR_OCCURS_IN_AXIS_45,                        -6348) \
  X(ERROR_OCCURS_IN_AXIS_045,                       -6349) \
  X(ERROR_OCCURS_IN_AXIS_145,                       -6350) \
  X(ERROR_OCCURS_IN_AXIS_0145,                      -6351) \
  X(ERROR_OCCURS_IN_AXIS_245,                       -6352) \
  X(ERROR_OCCURS_IN_AXIS_0245,                      -6353) \
  X(ERROR_OCCURS_IN_AXIS_1245,                      -6354) \
  X(ERROR_OCCURS_IN_AXIS_01245,                     -6355) \
  X(ERROR_OCCURS_IN_AXIS_345,                       -6356) \
  X(ERROR_OCCURS_IN_AXIS_0345,                      -6357) \
  X(ERROR_OCCURS_IN_AXIS_1345,                      -6358) \
  X(ERROR_OCCURS_IN_AXIS_01345,                     -6359) \
  X(ERROR_OCCURS_IN_AXIS_2345,                      -6360) \
  X(ERROR_OCCURS_IN_AXIS_02345,                     -6361) \
  X(ERROR_OCCURS_IN_AXIS_12345,                     -6362) \
  X(ERROR_OCCURS_IN_AXIS_012345,                    -6363) \
  /* Completion wait, conflicts and status area */ \
  X(ERROR_RTC_TIMEOUT,                              -6364) \
  X(ERROR_RTC_DONE_CHECK,                           -6365) \
  X(ERROR_CONFLICT_WITH_MPG,                        -6367) \
  X(ERROR_EMG_ACTIVE,                               -6368) \
  X(ERROR_CONTI_INTERP_INCORRECT_START,             -6369) \
  X(ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG,        -6370) \
  X(ERROR_CONTI_INTERP_NOT_CONFIG,                  -6371) \
  X(ERROR_COUNTER_SET_AXIS_BUSY,                    -6372) \
  X(ERROR_DPRAM_MAILBOX_FULL,                       -6373) \
  X(ERROR_DPRAM_STATUS_UPEATE,                      -6399) \
  /* DSP results: the DSP's own code moved down by 29000 (0x8000 and 0x8001 pass unchanged) */ \
  X(ERROR_DSP_MOTIONPATH_FULL,                      -30001) \
  X(ERROR_DSP_REMAIN_STILL,                         -30002) \
  X(ERROR_DSP_DIMENSION_OUT_RANGE,                  -30003) \
  X(ERROR_DSP_SPEED_VALUE,                          -30004) \
  X(ERROR_DSP_SMALLSHAPE_ERROR,                     -30005) \
  X(ERROR_DSP_SAWSHAPE_ERROR,                       -30006) \
  X(ERROR_DSP_AXIS_INUSE,                           -30007) \
  X(ERROR_DSP_NORMALVECTOR,                         -30008) \
  X(ERROR_DSP_MOTIONPATH_ALREADY_FREE,              -30100) \
  X(ERROR_DSP_EXCEED_SPEED_LIMIT,                   -30201) \
  X(ERROR_DSP_NO_COMMAND,                           -31001) \
  X(ERROR_DSP_CRC_ERROR,                            -31002) \
  X(ERROR_DSP_UNKNOWN_COMMAND,                      -31003) \
  X(ERROR_DSP_MULTIBLOCK_CMD,                       -31004) \
  X(ERROR_DSP_ACC_TYPE,                             -31005) \
  X(ERROR_DSP_DEC_TYPE,                             -31006) \
  X(ERROR_DSP_CMD_NOT_ALLOWED,                      -31007) \
  X(ERROR_DSP_INHIBIT_BY_EMG,                       -31011) \
  X(ERROR_DSP_INHIBIT_BY_MPG_EMG,                   -31012) \
  X(ERROR_DSP_INHIBIT_BY_PEL,                       -31013) \
  X(ERROR_DSP_INHIBIT_BY_MEL,                       -31014) \
  X(ERROR_DSP_INHIBIT_BY_ALM,                       -31015) \
  X(ERROR_DSP_INHIBIT_BY_RDY,                       -31016) \
  X(ERROR_DSP_GROUP_OUT_RANGE,                      -31101) \
  X(ERROR_DSP_GROUP_ALREADY_FREE,                   -31102) \
  X(ERROR_DSP_GROUP_ASSIGNED,                       -31103) \
  X(ERROR_DSP_GROUP_INUSE,                          -31104) \
  X(ERROR_DSP_GROUP_NOT_INUSE,                      -31105) \
  X(ERROR_DSP_AXIS_ASSIGNED,                        -31106) \
  X(ERROR_DSP_CONTROL_MODE,                         -31201) \
  X(ERROR_DSP_BUFFER_FULL,                          -31301) \
  X(ERROR_DSP_BUFFER_INFO,                          -31302) \
  X(ERROR_DSP_BUFFER_TYPE,                          -31303) \
  X(ERROR_DSP_BUFFER_SIZE,                          -31304) \
  X(ERROR_DSP_BUFFER_INUSE,                         -31305) \
  X(ERROR_DSP_BUFFER_NOT_READY,                     -31306) \
  X(ERROR_DSP_STOP_BY_P_CHANGE,                     -31401) \
  X(ERROR_DSP_CLEAR_STOP,                           -31402) \
  X(ERROR_DSP_STOP_BY_GINP,                         -31410) \
  X(ERROR_DSP_STOP_BY_AXIS_IO,                      -31430) \
  X(ERROR_DSP_NO_AVAILABLE_MACRO,                   -31501) \
  X(ERROR_DSP_MACRO_INUSE,                          -31502) \
  X(ERROR_DSP_MACRO_EMPTY,                          -31503) \
  X(ERROR_DSP_HOMING_IN_PROGRESS,                   -31601) \
  X(ERROR_DSP_RO730KERNEL_BASE,                     -32000) \
  X(ERROR_DSP_OUTPUT_SATURATION,                    -32001) \
  X(ERROR_DSP_ERR_MSG_BUF_EMPTY,                    -32011) \
  X(ERROR_DSP_ERR_MSG_BUF_OVERFLOW,                 -32012) \
  X(ERROR_DSP_SYSTEM_ERROR,                         -32767) \
  X(ERROR_DSP_NOT_IMPLEMENT,                        -32768)

// The stop reasons of a finished motion: the bits of the finish status that ro730_motion_done
// returns beside its done flag. X(name, bit).
#define RO730_DRIVE_FINISH_LIST(X) \
  X(DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE, 0x0001) \
  X(DRIVE_FINISH_WITH_SW_LIMIT_NEGATIVE, 0x0002) \
  X(DRIVE_FINISH_WITH_STOP_COMMAND,      0x0004) \
  X(DRIVE_FINISH_OUTPUT_FIXED_PULSE,     0x0080) \
  X(DRIVE_FINISH_WITH_AUTO_HOME,         0x0100) \
  X(DRIVE_FINISH_WITH_LIMIT_POSITIVE,    0x1000) \
  X(DRIVE_FINISH_WITH_LIMIT_NEGATIVE,    0x2000) \
  X(DRIVE_FINISH_WITH_ALARM,             0x4000) \
  X(DRIVE_FINISH_WITH_EMG,               0x8000)
// clang-format on

#define RO730_DEFINE_RESULT_CODE(name, value) inline constexpr std::int16_t name = (value);
// Each row expands to one constant definition. The list holds no separators of its own, so the
// helper macro must supply the semicolon here, and the table further down supplies a comma in the
// same way. inline lets several translation units include the header and share one definition. Two
// rows with the same name stop the build as a redefinition, but two rows with the same value
// compile, so unique values have to be kept by hand. Group headings inside the list must stay in
// the slash-star form: a double-slash comment would swallow all the rows joined to it by the
// trailing backslashes.
RO730_RESULT_CODE_LIST(RO730_DEFINE_RESULT_CODE)
#undef RO730_DEFINE_RESULT_CODE

#define RO730_DEFINE_DRIVE_FINISH(name, bit) inline constexpr std::uint16_t name = (bit);
RO730_DRIVE_FINISH_LIST(RO730_DEFINE_DRIVE_FINISH)
#undef RO730_DEFINE_DRIVE_FINISH

namespace ro730 {

// One row of the code table: a result code and its name as written above.
struct ResultCodeEntry {
  // Rows are brace-initialised by position as {value, name}, so this member has to stay first.
  // Brace initialisation also gives the list its range check: a value outside -32768..32767 is a
  // narrowing conversion and fails to compile here, whereas the plain "= (value)" form of the
  // constants would convert it without an error being required. The lowest listed value, -32768,
  // just fits. ResultCodeName uses this field as its search key, so a repeated value would hide
  // the later row's name.
  std::int16_t code;
  // Produced by the # operator from the identifier in the list, so constant and text can't drift
  // apart: renaming a code changes both the symbol callers compile against and the text shown to
  // users. That is also why unusual spellings appear in the output exactly as listed, for instance
  // "ERORR_INVALID_INT_STATUS". It points to a string literal, which lives for the whole program
  // and must not be freed or written to. No row holds a null name, so a null result from
  // ResultCodeName can only mean that the code isn't listed.
  const char* name;
};

// Every API result code with its name, in the order of RO730_RESULT_CODE_LIST (ranges from 0
// downwards). Codes and names are unique. The library and the programs' error texts share it.
inline constexpr ResultCodeEntry kResultCodeTable[] = {
#define RO730_RESULT_CODE_ROW(name, value) {(value), #name},
    RO730_RESULT_CODE_LIST(RO730_RESULT_CODE_ROW)
#undef RO730_RESULT_CODE_ROW
};

// Derived from the array, so a row added to RO730_RESULT_CODE_LIST is counted without any edit
// here. Both sizes include the padding between the 16-bit code and the pointer, so the division is
// exact on any platform. It works only on the array itself; a pointer to its first row would give
// a wrong figure. The count is the number of rows and not the span of the codes, because the
// values have gaps: rows 0, 1 and 2 hold 0, -1 and -100. Valid row indexes run from 0 to
// kResultCodeCount - 1, and a code can't be turned into an index by arithmetic.
inline constexpr std::size_t kResultCodeCount = sizeof(kResultCodeTable) / sizeof(kResultCodeTable[0]);

// The name of an API result code ("ERROR_INVALID_CARD_ID" for -201), or nullptr when the table has
// no such code. In the DSP range (-30001..-32768) only the codes the table lists have names; any
// other value there, a raw driver word passed on unchanged (-32763 for 0x8005, say) or a positive
// value is unnamed. The returned text is static.
constexpr const char* ResultCodeName(std::int16_t code) {
  // A linear scan from the first row, so the lookup doesn't depend on the table being sorted, and
  // a new group of codes may be placed anywhere in the list without breaking it. SUCCESS_NO_ERROR
  // is found on the first comparison, while an unlisted code costs a pass over a few hundred rows,
  // which is fine for building error texts but worth knowing before calling it in a tight loop.
  // The function is constexpr, so a lookup with a constant argument can also be checked at compile
  // time, for example in a static_assert.
  for (const ResultCodeEntry& entry : kResultCodeTable) {
    // The match is exact and signed, and the first matching row wins. For -6303 the scan passes
    // the rows down to -6302 and returns "ERROR_OCCURS_IN_AXIS_01". The sign matters: 201 finds
    // nothing, while -201 finds ERROR_INVALID_CARD_ID. A result held as an unsigned 16-bit word
    // still works, because passing it converts it back to the signed value on two's complement
    // platforms: 0xFF37 is 65335, which becomes -201.
    if (entry.code == code) return entry.name;
  }
  // Reached for values in the gaps between codes as well as for values outside every group: -2,
  // -113 and -6366 all end here, as does 7. Callers must test for null before using the text,
  // since giving a null pointer to a std::string constructor or to a %s format is undefined
  // behaviour. An error text should therefore fall back to printing the number. The axis codes
  // -6301..-6363 never end here, because the list has a row for each mask from 1 to 63.
  return nullptr;
}

// Failing axes: a move stopped by a limit or alarm input reports -(6300 + m), m (1..63) being the
// mask of the failing axes.
inline constexpr int kAxisErrorBase = 6300;

// The ERROR_OCCURS_IN_AXIS_* code of an axis mask. The mask must lie in 1..63.
constexpr std::int16_t AxisErrorCode(std::uint16_t mask) {
  // Bit n of the mask stands for axis n, so axes 0 and 2 give mask 1 + 4 = 5 and the code -6305,
  // ERROR_OCCURS_IN_AXIS_02. The 16-bit mask is promoted to int before the addition, so the
  // negation is signed and the cast only narrows the finished result. The range is the caller's
  // duty, as nothing is checked here: mask 0 gives -6300, which isn't an axis code, and mask 64
  // gives -6364, which is ERROR_RTC_TIMEOUT and would report a different failure altogether.
  return static_cast<std::int16_t>(-(kAxisErrorBase + mask));
}

// True for -6301..-6363, the ERROR_OCCURS_IN_AXIS_* codes.
constexpr bool IsAxisErrorCode(std::int16_t code) {
  // The codes are negative, so the smallest mask gives the upper bound, -6301, and the largest
  // gives the lower bound, -6363; both ends are included. -6300 is left out because it would mean
  // an empty mask, and -6364 because ERROR_RTC_TIMEOUT starts the next group. The 63 is six axis
  // bits all set (1 + 2 + 4 + 8 + 16 + 32). There is no room for a seventh axis in this scheme,
  // since its masks would begin at 64 and run into the codes that directly follow.
  return code <= -(kAxisErrorBase + 1) && code >= -(kAxisErrorBase + 63);
}

// The axis mask of an ERROR_OCCURS_IN_AXIS_* code; 0 for any other code.
constexpr std::uint16_t AxisErrorMask(std::int16_t code) {
  // The inverse of AxisErrorCode: for -6305 it computes 6305 - 6300 = 5, which is bits 0 and 2, so
  // axes 0 and 2 failed. The range test has to come first, because the subtraction gives a
  // plausible but meaningless number for other codes: -6364 would yield 64, and 0 would yield
  // -6300, which wraps to 59236 as an unsigned 16-bit value. Zero is unambiguous as the "no axis"
  // answer, since a real axis code carries at least one set bit. A caller can therefore use the
  // result directly as a condition before testing single bits.
  return IsAxisErrorCode(code) ? static_cast<std::uint16_t>(-code - kAxisErrorBase) : 0;
}

// DSP results: the DSP's own negative result codes are moved down by 29000 into
// -30001..-32768, so DSP code -1001 is ERROR_DSP_MOTIONPATH_FULL (-30001). The DSP words
// 0x8000 and 0x8001 (-32768, -32767) are passed unchanged and also lie in this range.
inline constexpr int kDspResultShift = 29000;
// "First" is meant in the order of the list, which runs downwards, so this is numerically the
// largest value of the range. It is DSP code -1001 moved down: -1001 - 29000 = -30001. The figure
// is written out and not computed from kDspResultShift, so a change to the shift has to be carried
// into this bound and into the ERROR_DSP_* values by hand. The nearest listed code above it is
// -6399, which is why IsDspResultCode can separate the two groups with a single comparison.
inline constexpr int kDspResultFirst = -30001;  // the highest code of the range
// This is also the lowest value a signed 16-bit integer can hold, which is why IsDspResultCode
// needs no lower test. It limits the shift too: DSP code -3768 lands exactly here, and anything
// lower would no longer fit in the return type. The two lowest values belong to the words passed
// unchanged, so adding 29000 recovers the DSP's own code for -31001 (giving -2001) but not for
// -32767 or -32768. A raw driver word such as 0x8005 (-32763) also falls in this range and was
// never shifted either.
inline constexpr int kDspResultLast = -32768;   // the lowest code of the range

// True for a code of the ERROR_DSP_* range, listed or not.
constexpr bool IsDspResultCode(std::int16_t code) { return code <= kDspResultFirst; }

// One stop reason: a bit of the finish status and its name.
struct DriveFinishEntry {
  // A mask with a single bit set, to be tested with & against the finish status. Comparing for
  // equality would miss a status with several bits set: 0x1004 matches both the stop command row
  // (0x0004) and the positive limit row (0x1000). The type must stay unsigned, because 0x8000 is
  // 32768 and as a signed 16-bit member it would be a narrowing error in the table. The bits
  // aren't contiguous, so a row index is not a bit number: row 3 holds 0x0080, and bits such as
  // 0x0008 or 0x0200 have no row.
  std::uint16_t bit;
  // The identifier from RO730_DRIVE_FINISH_LIST as static text, made in the same way as the names
  // of the result codes. To describe a status, walk the whole table and collect the name of each
  // row whose bit is set, without stopping at the first hit as ResultCodeName does. For 0x1004
  // that gives DRIVE_FINISH_WITH_STOP_COMMAND and then DRIVE_FINISH_WITH_LIMIT_POSITIVE, in the
  // table's ascending order. A status of 0, or one with only unlisted bits, yields no name, so the
  // reader needs a text for that case.
  const char* name;
};

// Every DRIVE_FINISH_* bit with its name, in ascending bit order.
inline constexpr DriveFinishEntry kDriveFinishTable[] = {
#define RO730_DRIVE_FINISH_ROW(name, bit) {(bit), #name},
    RO730_DRIVE_FINISH_LIST(RO730_DRIVE_FINISH_ROW)
#undef RO730_DRIVE_FINISH_ROW
};

}  // namespace ro730
