// The robot configuration slots that each card record holds: two slots per card, each a robot type and a block
// of 32 parameter values.
//
// Invariants: a free slot (type 0) has an all-zero block; slot 1 is in use only while slot 0 is; a block holds
// only the values its type uses, the rest stays zero.

#ifndef RO730_LIBRARY_ROBOT_ROBOT_SLOTS_H_
#define RO730_LIBRARY_ROBOT_ROBOT_SLOTS_H_

#include <cstdint>

#include "ro730.h"

namespace ro730::robot {

inline constexpr int kSlotCount = kRobotSlotCount;
inline constexpr int kSlotValues = kRobotParameterCount;

// Embedded in the library's per-card record; zeroed with ClearSlots() at process attach and by a type-0
// configuration, touched by nothing else. A type byte holds a RobotType code; 0 (RobotType::None) is free.
struct RobotSlots {
  uint8_t type[kSlotCount];
  float values[kSlotCount][kSlotValues];
};

// The robot type held in a slot's type byte.
inline RobotType TypeOf(uint8_t code) { return static_cast<RobotType>(code); }

// Frees both slots and zeroes both blocks.
void ClearSlots(RobotSlots& slots);

// The slots of card record `card` (0..15); nullptr for any other number. The records live as long as the process.
RobotSlots* SlotsOf(uint8_t card);

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_ROBOT_SLOTS_H_
