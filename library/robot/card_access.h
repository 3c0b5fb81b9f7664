// What the robot exports need from the library's card table and command frame, as a table of functions that
// the library installs at process attach.
//
// Until the library installs its own, the defaults hold: no card is open (every card check fails with
// ERROR_INVALID_CARD_ID), the card-information request fails, caller memory is copied with a null check only,
// and the slots live in a table of 16 records of this room.
//
// Thread safety: InstallCardAccess() must run before any export is called (process attach); the table is read
// without synchronisation afterwards.

#ifndef RO730_LIBRARY_ROBOT_CARD_ACCESS_H_
#define RO730_LIBRARY_ROBOT_CARD_ACCESS_H_

#include <cstddef>
#include <cstdint>

#include "library/robot/robot_slots.h"

namespace ro730::robot {

struct CardAccess {
  // The command frame's card check with no axis arguments: 0 when `card` is 0..7 and open, else its code.
  int16_t (*check_card)(uint8_t card);
  // Sends the card-information request to an open card and copies its twenty 32-bit answers. false: the
  // device request itself failed (the result word is not examined).
  bool (*get_card_info)(uint8_t card, uint32_t answers[20]);
  // Guarded copies from and to caller memory. false: the caller's memory could not be read or written (a null
  // pointer included); bytes copied before the fault may have been written.
  bool (*read_caller)(void* dst, const void* caller_src, size_t bytes);
  bool (*write_caller)(void* caller_dst, const void* src, size_t bytes);
  // The robot slots of card record `card` (0..15), nullptr otherwise.
  RobotSlots* (*slots_of)(uint8_t card);
};

// The defaults described above.
CardAccess DefaultCardAccess();

// Replaces the table; a null member keeps the default for that member.
void InstallCardAccess(const CardAccess& access);

// The table in force.
const CardAccess& CurrentCardAccess();

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_CARD_ACCESS_H_
