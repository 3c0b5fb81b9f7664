// The path requests of the robot programs: each stages two records for the continuous-interpolation queue
// (an empty absolute move, then the path command) instead of posting; the next queued move or the continue
// start carries them into the queue.
//
// Contract:
// - The last interrupt code is set to 0 first. A queue holding 0x8000 records or more, or ten staged path
//   records (five commands), answers kContiInterpListFull and stages nothing.
// - PATH_DO (0x10D7) and PATH_WAIT (0x10D8) take params[0..5], ROBOT_FOLLOWING_CONFIG (0x10D9) params[0..12];
//   the other words are 0. Success answers {6, 0, 0}.
// - The staging and the queue counter are read and written under the card's shared_state_lock.
#pragma once

#include <cstdint>

#include "sources/driver/dispatch_table.h"

namespace ro730::driver {

inline constexpr int kMaxStagedPathRecords = 10;

std::uint16_t PathDo(Request& request, Answer* answer);
std::uint16_t PathWait(Request& request, Answer* answer);
std::uint16_t RobotFollowingConfig(Request& request, Answer* answer);

}  // namespace ro730::driver
