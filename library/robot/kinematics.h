// Forward and inverse kinematics of the four robot types, computed from a slot's parameter block.
//
// Joint and pose layouts (floats):
//   TwoLinkPlanar  joints: j1, j2 (pulses, rotary), j3 (pulses, vertical), j4 (pulses, tool)
//                  pose:   x, y, z, rotation (degrees), elbow (+1 or -1)
//   RotaryDelta    joints: three arm angles (degrees)            pose: x, y, z
//   LinearDelta    joints: three carriage heights                pose: x, y, z
//   FourAxisArm    joints: j1..j4 (pulses, rotary)               pose: x, y, z, rotation (radians)
//
// A result is either success with finite outputs or a no-solution code: ERROR_ROBOT_NO_KINEMATIC_SOLUTION from
// Forward, ERROR_ROBOT_POSE_UNREACHABLE from Inverse. A degenerate parameter block (a zero link length, rod
// length, column radius or pulses-per-revolution value, or a non-finite value) gives the same codes.
// The functions allocate nothing and keep no state.

#ifndef RO730_LIBRARY_ROBOT_KINEMATICS_H_
#define RO730_LIBRARY_ROBOT_KINEMATICS_H_

#include <cstdint>

#include "ro730.h"

namespace ro730::robot {

// Joints to pose. `pose` (RobotPoseCount values) is written only on success.
// Precondition: `type` is one of the four robot types, `params` points to kSlotValues values.
int16_t ForwardKinematics(RobotType type, const float* params, const float* joints, float* pose);

// Pose to joints. When a frame rotation applies, the rotated x and y (and, for TwoLinkPlanar, the rotation)
// are written back into `pose` before the solution is sought, and *pose_rewritten is set to true; this happens
// also when no solution is then found. `joints` (RobotJointCount values) is written only on success.
int16_t InverseKinematics(RobotType type, const float* params, float* pose, float* joints, bool* pose_rewritten);

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_KINEMATICS_H_
