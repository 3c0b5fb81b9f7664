#include "library/robot/robot_slots.h"

#include <cstring>

#include "library/robot/card_access.h"

namespace ro730::robot {

void ClearSlots(RobotSlots& slots) { std::memset(&slots, 0, sizeof slots); }

size_t ValueCount(uint8_t type) {
  switch (type) {
    case TwoLinkPlanar: return 8;
    case RotaryDelta: return 5;
    case LinearDelta: return 5;
    case FourAxisArm: return 10;
    default: return 0;
  }
}

RobotSlots* SlotsOf(uint8_t card) { return CurrentCardAccess().slots_of(card); }

}  // namespace ro730::robot
