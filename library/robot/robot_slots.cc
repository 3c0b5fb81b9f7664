/*
 * An all-zero record is two free slots; card lookup goes through the current CardAccess.
 */
#include "library/robot/robot_slots.h"

#include <cstring>

#include "library/robot/card_access.h"

namespace ro730::robot {

void ClearSlots(RobotSlots& slots) { std::memset(&slots, 0, sizeof slots); }

RobotSlots* SlotsOf(uint8_t card) { return CurrentCardAccess().slots_of(card); }

}  // namespace ro730::robot
