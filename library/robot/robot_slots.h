// The robot configuration slots that each card record holds: two slots per card, each a robot type and a block
// of 32 parameter values.
//
// Invariants: a free slot (type 0) has an all-zero block; slot 1 is in use only while slot 0 is; a block holds
// only the values its type uses, the rest stays zero.

#ifndef RO730_LIBRARY_ROBOT_ROBOT_SLOTS_H_
#define RO730_LIBRARY_ROBOT_ROBOT_SLOTS_H_

#include <cstddef>
#include <cstdint>

namespace ro730::robot {

enum RobotType : uint8_t {
  RobotNone = 0,
  TwoLinkPlanar = 1,
  RotaryDelta = 2,
  LinearDelta = 3,
  FourAxisArm = 5,
};

inline constexpr int kSlotCount = 2;
inline constexpr int kSlotValues = 32;

// Embedded in the library's per-card record; zeroed with ClearSlots() at process attach and by a type-0
// configuration, touched by nothing else.
struct RobotSlots {
  uint8_t type[kSlotCount];
  float values[kSlotCount][kSlotValues];
};

// Frees both slots and zeroes both blocks.
void ClearSlots(RobotSlots& slots);

// Number of parameter values a configuration of `type` uses (8, 5, 5, 10); 0 for a type that is refused.
size_t ValueCount(uint8_t type);

// The slots of card record `card` (0..15); nullptr for any other number. The records live as long as the process.
RobotSlots* SlotsOf(uint8_t card);

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_ROBOT_SLOTS_H_
