// The library's robot exports of this room: configuration slots, kinematics and the path file readers.
//
// TO BE REPLACED by the public header once it is available to this room; the declarations below must match it
// exactly (names, argument types, calling convention).
//
// Every export returns a signed 16-bit API result code (robot_codes.h). Pointers are caller memory: they are
// read and written through the library's guarded copies, and a pointer that cannot be read or written gives
// ERROR_ACCESS_VIOLATION_DATA_COPY. All run on the caller's thread; the robot slots are not locked, so a caller
// that configures a card while another thread runs kinematics on it must serialise the two.

#ifndef RO730_LIBRARY_ROBOT_ROBOT_API_H_
#define RO730_LIBRARY_ROBOT_ROBOT_API_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Ordinal 116. Fills the first free robot slot of `card` with a configuration of `type` (1, 2, 3 or 5; the
// number of values read is 8, 5, 5 or 10) and writes its slot number (0 or 1) to *slot; type 0 frees both slots.
// *slot is -1 on every other outcome.
int16_t ro730_robot_init(uint8_t card, uint8_t type, const float* values, int32_t* slot);

// Ordinal 117. Joints to pose for the robot in `slot`.
int16_t ro730_robot_fwd_kine(uint8_t card, int32_t slot, const float* joints, float* pose);

// Ordinal 118. Pose to joints for the robot in `slot`. When a frame rotation applies, the pose array is also
// working storage: its x and y (and the rotation of a two-link arm) are left holding the pose in the robot's
// own frame. The joints are written only on success.
int16_t ro730_robot_inv_kine(uint8_t card, int32_t slot, float* pose, float* joints);

// Ordinal 119. Sets the frame angle (degrees) of the rotary delta robot in slot 0.
int16_t ro730_robot_change_frame_angle(uint8_t card, int32_t slot, float angle);

// Ordinal 120. Reads the linear and circular moves of a G-code file into four arrays. On entry *count is the
// capacity of each array in entries, on return the number of entries stored; *reserved is set to 0.
int16_t ro730_robot_read_g_code(const char* path, int32_t* types, float* x, float* y, float* z, int32_t* reserved,
                                int32_t* count);

// Ordinal 125. Answers whether an XML path file can be found and loaded; keeps nothing.
int16_t ro730_read_xml(const char* path);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // RO730_LIBRARY_ROBOT_ROBOT_API_H_
