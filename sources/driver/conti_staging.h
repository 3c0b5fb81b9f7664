// The staging step of a queued move and the end of a group's continuous interpolation: each queued move is
// held back by one step so that its end speed becomes the start speed of the move after it; path commands
// staged since the previous move join the queue behind it.
//
// Contract:
// - StageQueuedMove() runs in a request (the card's request mutex guards the staging fields) and takes the
//   card's shared_state_lock around the queue; it answers kSuccess, kContiInterpListFull (0x803B) when the
//   queue counter stands at 0x8000 or more, or 0x805E when the new move starts faster than the previous move's
//   maximum speed (the queue is then freed and the group ended; the staging stays as it was).
// - Speeds are compared as their IEEE-754 bit patterns read as unsigned integers, which is their numeric
//   order for the non-negative speeds the library sends.
// - ContiInterpEnd() posts DSP_CMD_CONTI_INTERP_END for the group of `mask`; a mask that is not exactly a
//   group answers kGroupMismatch with every slot the reservation took given back as NOPs. It neither clears
//   the last interrupt code nor checks the emergency stop or the busy state.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

inline constexpr std::uint16_t kContiInterpSpeedExceeded = 0x805E;

std::uint16_t StageQueuedMove(CardContext& card, std::uint32_t mask, const std::uint16_t* request_words,
                              const PathStagingRecord& part1, const PathStagingRecord& part2);

std::uint16_t ContiInterpEnd(CardContext& card, std::uint32_t mask, Answer* answer);

}  // namespace ro730::driver
