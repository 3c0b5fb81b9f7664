// The one list of the motion library's exports.
//
// RO730_EXPORT_LIST(X) expands X(ordinal, name, returnType, (parameters)) once per export, in
// ascending ordinal order: 125 exports, each with the fixed ordinal that programs binding by
// ordinal rely on (ro730_scan is 1, ro730_get_cardinfo 2, ro730_get_dsp_version 3, ro730_open 4,
// ro730_close 5, ro730_reset 6). The ordinals are sparse (1..136). The parameter list is a
// parenthesised C parameter list with names, usable as it stands in a declaration or a function
// type:
//
//   #define DECLARE(ordinal, name, ret, params) ret name params;
//   #define POINTER_TYPE(ordinal, name, ret, params) using name##_fn = ret (*) params;
//   #define ORDINAL_ROW(ordinal, name, ret, params) {ordinal, #name},
//
// Expanding the parameter lists needs the types of ro730.h (AxisInfo, DrramStatus, HelicalParams)
// and <cstdint>; expanding only ordinals and names needs nothing. Every export returns the signed
// 16-bit API result code of ro730/result_codes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// clang-format off
#define RO730_EXPORT_LIST(X) \
  X(  1, ro730_scan, std::int16_t, (std::uint16_t* count, std::uint8_t* present)) \
  X(  2, ro730_get_cardinfo, std::int16_t, (std::uint16_t index, std::uint8_t* cardNo, std::uint16_t* pcbVer, \
      std::uint16_t* pldVer)) \
  X(  3, ro730_get_dsp_version, std::int16_t, (std::uint8_t card, std::uint16_t* version)) \
  X(  4, ro730_open, std::int16_t, (std::uint8_t card)) \
  X(  5, ro730_close, std::int16_t, (std::uint8_t card)) \
  X(  6, ro730_reset, std::int16_t, (std::uint8_t card)) \
  X( 11, ro730_buffer_initial, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t bufferType, \
      std::uint32_t size)) \
  X( 12, ro730_buffer_reinit, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t bufferType)) \
  X( 13, ro730_buffer_release, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t bufferType)) \
  X( 14, ro730_buffer_continue, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t bufferType, \
      std::uint16_t count, std::uint16_t finish, const void* data, std::uint16_t dataType)) \
  X( 15, ro730_buffer_start, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t bufferType, \
      std::uint16_t length, std::uint16_t loop, std::uint16_t restart, std::uint8_t option)) \
  X( 16, ro730_buffer_pause, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t bufferType)) \
  X( 18, ro730_ctrl_param_set, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t index, \
      float value)) \
  X( 21, ro730_set_mech_param, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t index, \
      float value)) \
  X( 22, ro730_get_mech_param, std::int16_t, (std::uint8_t card, std::uint16_t axis, float* params)) \
  X( 23, ro730_set_pls_cfg, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t pulseMode, \
      std::uint16_t pulseLevel, std::uint16_t directionLevel)) \
  X( 24, ro730_set_enc_cfg, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t encoderMode, \
      std::uint16_t unused)) \
  X( 25, ro730_set_limit, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t logic, \
      std::uint16_t stopMode)) \
  X( 26, ro730_set_inp, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t enable, \
      std::uint16_t logic)) \
  X( 27, ro730_set_ready, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t enable, \
      std::uint16_t logic)) \
  X( 28, ro730_set_alarm, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t enable, \
      std::uint16_t logic)) \
  X( 29, ro730_set_axis_io_filter, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t enable, \
      std::uint16_t config, std::uint16_t delay)) \
  X( 30, ro730_set_di_filter, std::int16_t, (std::uint8_t card, std::uint16_t enable, std::uint16_t channel, \
      std::uint16_t delay)) \
  X( 31, ro730_servo_on, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint8_t on, \
      std::uint16_t unused)) \
  X( 32, ro730_set_erc, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint8_t value)) \
  X( 33, ro730_set_alarm_reset, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint8_t value)) \
  X( 34, ro730_cmptrig_config, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t enable, \
      std::uint16_t logic, std::uint16_t select, std::uint16_t direction, std::uint16_t pitchMode, \
      std::uint16_t pitch, std::int32_t data)) \
  X( 35, ro730_motion_done, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint8_t* done, \
      std::uint16_t* finishStatus)) \
  X( 36, ro730_axisinfo_get, std::int16_t, (std::uint8_t card, std::uint16_t axis, AxisInfo* info)) \
  X( 37, ro730_pos_feedback_src_set, std::int16_t, (std::uint8_t card, std::uint16_t axis, \
      std::uint16_t source)) \
  X( 38, ro730_speed_feedback_src_set, std::int16_t, (std::uint8_t card, std::uint16_t axis, \
      std::uint16_t source)) \
  X( 39, ro730_dpram_cmd_done_check, std::int16_t, (std::uint8_t card)) \
  X( 40, ro730_set_cmdcounter, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t value)) \
  X( 41, ro730_rtc_cmd_set, std::int16_t, (std::uint8_t card, std::uint16_t code, std::uint16_t word0, \
      std::uint16_t word1, std::uint16_t word2, std::uint16_t word3, std::uint16_t word4, std::uint16_t word5, \
      std::uint16_t word6, std::uint16_t word7, std::uint16_t word8, std::uint16_t word9, std::uint16_t word10, \
      std::uint16_t word11, std::uint16_t word12, std::uint16_t word13)) \
  X( 42, ro730_set_int_factor, std::int16_t, (std::uint8_t card, std::uint16_t factor)) \
  X( 43, ro730_set_position, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t position)) \
  X( 44, ro730_set_enccounter, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t value)) \
  X( 45, ro730_set_enc_vring, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t ringLength)) \
  X( 46, ro730_latch_config, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t enable, \
      std::uint16_t logic)) \
  X( 47, ro730_get_position, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t* position)) \
  X( 48, ro730_get_cmdcounter, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t* value)) \
  X( 49, ro730_get_enccounter, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t* value)) \
  X( 50, ro730_stop_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t stopMode)) \
  X( 51, ro730_get_speed, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t* speed)) \
  X( 52, ro730_get_acc, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t* acc)) \
  X( 53, ro730_get_latch, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t* value)) \
  X( 54, ro730_get_int_status, std::int16_t, (std::uint8_t card, std::uint16_t* status)) \
  X( 55, ro730_get_error_status, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t* status)) \
  X( 56, ro730_get_mdi_status, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t* status)) \
  X( 57, ro730_get_out1_status, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint8_t* value)) \
  X( 58, ro730_get_out2_status, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint8_t* value)) \
  X( 59, ro730_get_out3_status, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint8_t* value)) \
  X( 60, ro730_scan_Divod_DI, std::int16_t, (std::uint8_t card, std::uint16_t* moduleMask)) \
  X( 61, ro730_get_Divod_DI, std::int16_t, (std::uint8_t card, std::uint16_t group, std::uint16_t* bits)) \
  X( 62, ro730_set_Divod_DO, std::int16_t, (std::uint8_t card, std::uint16_t group, std::uint16_t value)) \
  X( 63, ro730_mpg_config, std::int16_t, (std::uint8_t card, std::uint16_t pulseMode, std::uint16_t axisSource, \
      std::uint16_t gainSource, std::uint16_t axisMask, std::uint16_t gainValue)) \
  X( 64, ro730_set_mpg, std::int16_t, (std::uint8_t card, std::uint16_t axisMask, std::uint16_t mode, \
      std::uint32_t speed, std::uint32_t unused, float pulseRatio)) \
  X( 65, ro730_set_home_cfg, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t homeLogic, \
      std::uint16_t nearHomeLogic, std::uint16_t indexLogic, std::uint16_t homeMode, std::int32_t offset)) \
  X( 66, ro730_home_start, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed, \
      std::uint32_t accel, std::uint32_t decel, std::uint32_t drivingSpeed, std::uint32_t homeSpeed, \
      std::int32_t positiveDirection)) \
  X( 67, ro730_velocity_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed, \
      std::uint32_t drivingSpeed, std::uint32_t accel, std::uint8_t direction)) \
  X( 68, ro730_const_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t speed, \
      std::int32_t distance)) \
  X( 69, ro730_abs_const_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t speed, \
      std::int32_t position)) \
  X( 70, ro730_t_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed, \
      std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, std::int32_t distance)) \
  X( 71, ro730_abs_t_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed, \
      std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, std::int32_t position)) \
  X( 72, ro730_s_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed, \
      std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, std::int32_t distance)) \
  X( 73, ro730_abs_s_move, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t startSpeed, \
      std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, std::int32_t position)) \
  X( 74, ro730_t_line2_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, \
      std::int32_t distance1, std::int32_t distance2, std::uint16_t queueFlag)) \
  X( 75, ro730_abs_t_line2_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, \
      std::int32_t position1, std::int32_t position2, std::uint16_t queueFlag)) \
  X( 76, ro730_t_line3_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint16_t axis3, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, \
      std::uint32_t decel, std::int32_t distance1, std::int32_t distance2, std::int32_t distance3, \
      std::uint16_t queueFlag)) \
  X( 77, ro730_abs_t_line3_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint16_t axis3, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, \
      std::uint32_t decel, std::int32_t position1, std::int32_t position2, std::int32_t position3, \
      std::uint16_t queueFlag)) \
  X( 78, ro730_s_line2_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, \
      std::int32_t distance1, std::int32_t distance2, std::uint16_t queueFlag)) \
  X( 79, ro730_abs_s_line2_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, \
      std::int32_t position1, std::int32_t position2, std::uint16_t queueFlag)) \
  X( 80, ro730_s_line3_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint16_t axis3, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, \
      std::uint32_t decel, std::int32_t distance1, std::int32_t distance2, std::int32_t distance3, \
      std::uint16_t queueFlag)) \
  X( 81, ro730_abs_s_line3_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint16_t axis3, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, \
      std::uint32_t decel, std::int32_t position1, std::int32_t position2, std::int32_t position3, \
      std::uint16_t queueFlag)) \
  X( 82, ro730_t_arc2_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint16_t direction, \
      std::int32_t center1, std::int32_t center2, std::int32_t end1, std::int32_t end2, \
      std::uint16_t queueFlag)) \
  X( 83, ro730_abs_t_arc2_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint16_t direction, \
      std::int32_t center1, std::int32_t center2, std::int32_t end1, std::int32_t end2, \
      std::uint16_t queueFlag)) \
  X( 84, ro730_t_helical_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint16_t axis3, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, \
      HelicalParams helix, std::uint16_t queueFlag)) \
  X( 85, ro730_abs_t_helical_move, std::int16_t, (std::uint8_t card, std::uint16_t axis1, std::uint16_t axis2, \
      std::uint16_t axis3, std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, \
      HelicalParams helix, std::uint16_t queueFlag)) \
  X( 86, ro730_lines_move, std::int16_t, (std::uint8_t card, std::uint16_t axisMask, std::uint16_t profile, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, \
      const float* values, std::uint16_t queueFlag)) \
  X( 87, ro730_abs_lines_move, std::int16_t, (std::uint8_t card, std::uint16_t axisMask, std::uint16_t profile, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed, std::uint32_t accel, std::uint32_t decel, \
      const float* positions, std::uint16_t queueFlag)) \
  X( 88, ro730_conti_interp_config, std::int16_t, (std::uint8_t card, std::uint16_t enable, \
      std::uint16_t group1, std::uint16_t group2, std::uint16_t group3)) \
  X( 89, ro730_conti_interp_start, std::int16_t, (std::uint8_t card, std::uint16_t group, \
      std::uint32_t startSpeed)) \
  X( 90, ro730_drv_start, std::int16_t, (std::uint8_t card, std::uint16_t axisMask)) \
  X( 91, ro730_drv_hold, std::int16_t, (std::uint8_t card, std::uint16_t axisMask)) \
  X( 92, ro730_t_change_v, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint32_t newSpeed, \
      std::uint32_t unused)) \
  X( 97, ro730_change_p, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::int32_t newPosition, \
      std::uint16_t mode)) \
  X( 98, ro730_read_DRRAM_status, std::int16_t, (std::uint8_t card, DrramStatus* status)) \
  X( 99, ro730_get_firmware_version, std::int16_t, (std::uint8_t card, std::uint16_t* version)) \
  X(100, ro730_conti_interp_start_all, std::int16_t, (std::uint8_t card, std::uint32_t startSpeed, \
      std::uint32_t unused, std::uint32_t cycleCount)) \
  X(101, ro730_set_Divod_speed, std::int16_t, (std::uint8_t card, std::uint16_t speed)) \
  X(102, ro730_save_Divod_speed, std::int16_t, (std::uint8_t card)) \
  X(103, ro730_get_conti_interp_buffer, std::int16_t, (std::uint8_t card, std::uint16_t unused, \
      std::uint16_t* room)) \
  X(104, ro730_axis_io_set, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t selector, \
      std::uint16_t value)) \
  X(105, ro730_buffer_run_all, std::int16_t, (std::uint8_t card, std::uint16_t axisMask, \
      std::uint16_t bufferType)) \
  X(106, ro730_set_servo_period, std::int16_t, (std::uint8_t card, std::uint16_t period)) \
  X(107, ro730_buffer_get_ltc, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t* count, \
      std::int32_t* value1, float* values, std::int32_t* value6)) \
  X(108, ro730_set_softlimit, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t mode, \
      std::uint16_t source, float firstLimit, float secondLimit)) \
  X(109, ro730_flash_get, std::int16_t, (std::uint8_t card, std::uint32_t location, std::int32_t* values)) \
  X(110, ro730_ctrl_mode_set, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t mode)) \
  X(111, ro730_direct_dda_set, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t value)) \
  X(112, ro730_set_current_real_pos, std::int16_t, (std::uint8_t card, std::uint16_t axisMask, \
      const std::int32_t* values)) \
  X(113, ro730_set_target_real_pos, std::int16_t, (std::uint8_t card, std::uint16_t axisMask, \
      const std::int32_t* values)) \
  X(114, ro730_stop_real_axes, std::int16_t, (std::uint8_t card, std::uint16_t axisMask)) \
  X(115, ro730_set_ctrl_period_mult, std::int16_t, (std::uint8_t card, std::uint16_t multiplier)) \
  X(116, ro730_robot_init, std::int16_t, (std::uint8_t card, std::uint8_t type, const float* values, \
      std::int32_t* slot)) \
  X(117, ro730_robot_fwd_kine, std::int16_t, (std::uint8_t card, std::int32_t slot, const float* joints, \
      float* pose)) \
  X(118, ro730_robot_inv_kine, std::int16_t, (std::uint8_t card, std::int32_t slot, float* pose, float* joints)) \
  X(119, ro730_robot_change_frame_angle, std::int16_t, (std::uint8_t card, std::int32_t slot, float angle)) \
  X(120, ro730_robot_read_g_code, std::int16_t, (const char* path, std::int32_t* types, float* x, float* y, \
      float* z, std::int32_t* reserved, std::int32_t* count)) \
  X(121, ro730_set_gdo, std::int16_t, (std::uint8_t card, std::uint16_t channel, std::uint8_t value)) \
  X(122, ro730_load_config, std::int16_t, (const char* path)) \
  X(123, ro730_t_move_batch_3steps, std::int16_t, (std::uint8_t card, std::uint16_t axisMask, \
      std::uint32_t startSpeed, std::uint32_t drivingSpeed1, std::uint32_t speed2, std::uint32_t drivingSpeed3, \
      std::uint32_t accel1, std::uint32_t accel2, std::uint32_t accel3, std::int32_t distance1, \
      std::int32_t distance2, std::int32_t distance3)) \
  X(124, RO730_set_blending_length, std::int16_t, (std::uint8_t card, std::uint16_t axis, std::uint16_t length)) \
  X(125, ro730_read_xml, std::int16_t, (const char* path)) \
  X(126, ro730_get_all_general_di, std::int16_t, (std::uint8_t card, std::uint16_t* inputs)) \
  X(127, ro730_get_general_di, std::int16_t, (std::uint8_t card, std::uint16_t channel, std::uint8_t* value)) \
  X(128, ro730_delta_config_custom1, std::int16_t, (std::uint8_t card, std::uint8_t variant, float lowAngle, \
      float highAngle, const float* offsets)) \
  X(129, ro730_delta_home_custom1, std::int16_t, (std::uint8_t card, std::uint8_t variant)) \
  X(130, ro730_delta_xml_load_move_custom1, std::int16_t, (std::uint8_t card, std::uint8_t variant, \
      const char* path, std::int32_t p1, std::int32_t p2, std::int32_t p3, std::int32_t p4)) \
  X(131, ro730_delta_xml_load_following_move_custom1, std::int16_t, (std::uint8_t card, std::uint8_t variant, \
      const char* path, std::int32_t p1, std::int32_t p2, std::int32_t p3, std::int32_t p4, std::int32_t f2, \
      float f3, float f4, float f5, std::int32_t w)) \
  X(132, ro730_path_wait, std::int16_t, (std::uint8_t card, std::uint16_t first, std::uint16_t waitMode, \
      std::uint16_t a, std::uint16_t b, std::int32_t d)) \
  X(133, ro730_robot_following_config, std::int16_t, (std::uint8_t card, std::uint16_t first, \
      std::uint16_t enable, std::uint16_t a, float value1, std::int32_t value2, float value3, float value4, \
      float value5)) \
  X(134, ro730_path_do, std::int16_t, (std::uint8_t card, std::uint16_t first, std::uint16_t a, std::uint16_t b, \
      std::uint16_t c, std::int32_t d)) \
  X(135, ro730_set_Divod_DO_bit, std::int16_t, (std::uint8_t card, std::uint16_t group, std::uint8_t bit, \
      std::uint8_t value)) \
  X(136, ro730_get_Divod_DO, std::int16_t, (std::uint8_t card, std::uint16_t group, std::uint16_t* value))
// clang-format on

namespace ro730 {

// One export: its ordinal and its name.
struct ExportEntry {
  int ordinal;
  const char* name;
};

// Every export in ascending ordinal order; ordinals and names are unique.
inline constexpr ExportEntry kExportTable[] = {
#define RO730_EXPORT_ROW(ordinal, name, returnType, parameters) {(ordinal), #name},
    RO730_EXPORT_LIST(RO730_EXPORT_ROW)
#undef RO730_EXPORT_ROW
};

inline constexpr std::size_t kExportCount = sizeof(kExportTable) / sizeof(kExportTable[0]);

// The export with this ordinal, or nullptr.
constexpr const ExportEntry* FindExportByOrdinal(int ordinal) {
  for (const ExportEntry& entry : kExportTable) {
    if (entry.ordinal == ordinal) return &entry;
  }
  return nullptr;
}

// The export with this name (exact case), or nullptr.
constexpr const ExportEntry* FindExportByName(std::string_view name) {
  for (const ExportEntry& entry : kExportTable) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace ro730
