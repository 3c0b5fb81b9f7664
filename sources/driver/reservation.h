// Reservation and posting at the level of a card: the group check of a reservation, the regrouping of axes
// before a multi-axis command, the one-command pattern of the simple routines, and the NOPs that give back
// slots a refusing routine had reserved.
//
// Contract:
// - Group numbers are the index of the group's lowest member axis, 0..5; 6 and above answer kInvalidAxis.
// - ReserveMailboxSlots() reads the group table under shared_state_lock, then walks the ring in one
//   synchronised section (never inside the lock). Answers kSuccess, kRegroupNeeded (the walk added
//   CountRegroupSlots() slots in front of the `count` asked for; run RegroupAxes() into them first),
//   kInvalidAxis for a mask of 64 or above (nothing touched) or kMailboxFull.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

std::uint16_t ReserveMailboxSlots(CardContext& card, std::uint32_t mask, int count, int* first);
// Distinct groups among the axes of the mask, plus 1.
int CountRegroupSlots(CardContext& card, std::uint32_t mask);
std::uint16_t PostGroupRelease(CardContext& card, int group, int* slot);
std::uint16_t PostGroupSetup(CardContext& card, int group, int count, const std::uint16_t* members, int* slot);
// Makes the axes of `mask` one group, posting from `*slot` on; `*slot` becomes the slot after the last used.
std::uint16_t RegroupAxes(CardContext& card, std::uint32_t mask, int* slot);

// The one-command pattern: reserve one slot without mask, post `code` with its words, answer {1, slot}.
std::uint16_t PostSingleCommand(CardContext& card, std::uint16_t code, int count, const std::uint16_t* params,
                                Answer* answer);
// DSP_CMD_INT_FACTOR_DEFAULT through the one-command pattern.
std::uint16_t DefaultIntFactor(CardContext& card, Answer* answer);

}  // namespace ro730::driver
