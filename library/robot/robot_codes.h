// The API result codes that the robot exports return, with their fixed values.
//
// TO BE REPLACED by the project's shared table of result codes once it is available to this room; the names and
// values here are those of that table, so the switch is a change of include and of namespace qualification.

#ifndef RO730_LIBRARY_ROBOT_ROBOT_CODES_H_
#define RO730_LIBRARY_ROBOT_ROBOT_CODES_H_

#include <cstdint>

namespace ro730::robot::codes {

inline constexpr int16_t SUCCESS_NO_ERROR = 0;
inline constexpr int16_t ERROR_INVALID_CARD_ID = -201;
inline constexpr int16_t ERROR_ACCESS_VIOLATION_DATA_COPY = -319;
inline constexpr int16_t ERROR_PATH_FILE_NOT_FOUND = -370;
inline constexpr int16_t ERROR_ROBOT_NO_FREE_SLOT = -377;
inline constexpr int16_t ERROR_ROBOT_SLOT_EMPTY = -378;
inline constexpr int16_t ERROR_ROBOT_POSE_UNREACHABLE = -379;
inline constexpr int16_t ERROR_ROBOT_NO_KINEMATIC_SOLUTION = -380;
inline constexpr int16_t ERROR_INVALID_ROBOT_SETTING = -381;
inline constexpr int16_t ERROR_INVALID_ROBOT_SLOT = -382;
inline constexpr int16_t ERROR_ROBOT_NOT_SUPPORTED = -383;
inline constexpr int16_t ERROR_CARD_INFO_GET = -700;

}  // namespace ro730::robot::codes

#endif  // RO730_LIBRARY_ROBOT_ROBOT_CODES_H_
