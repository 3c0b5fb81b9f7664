// The move routines: the two-part moves (line, velocity, arc and helical, relative and absolute), stop, drive
// hold and start, speed and position change, homing configuration and start, and the manual pulse generator.
//
// Contract:
// - Each routine takes the card, the request's parameter words (`params[0]` first; a two-part move reads
//   params[0..30]) and a zeroed answer; it returns a result word and, on kSuccess, fills the answer.
// - Checks run in the order emergency stop, limit and alarm inputs, busy group, queue flag, motion done; a
//   refusal before the reservation leaves the mailbox untouched. A routine that refuses after reserving
//   posts the NOP into every reserved slot none of its own commands filled, in ring order, so no slot is left
//   marked reserved.
// - A move whose group runs continuous interpolation and whose queue flag is set is not posted but staged
//   (conti_staging.h) and answered {6, 0, 0}. Its mask must be exactly the group's members: the DSP reads one
//   part-2 value per member of the group.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

// Runs the two-part move whose first-half code is `part1_code` (0x1091 .. 0x109D, odd) with the request words
// `params` (31 words); the continue-start request re-runs the held move through it. An unknown code answers
// kNotSupported and touches nothing.
std::uint16_t RunTwoPartMove(CardContext& card, std::uint16_t part1_code, const std::uint16_t* params,
                             Answer* answer);

}  // namespace ro730::driver
