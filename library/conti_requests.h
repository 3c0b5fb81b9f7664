// The requests of continuous interpolation that the exports and the feeder share: putting groups into
// continuous interpolation and releasing them, and holding and starting a group's motion.
//
// Contract: each runs the whole frame for its request and answers an API result code, as the exports of the
// same names do (ro730_conti_interp_config, ro730_drv_hold, ro730_drv_start). They may run on any thread.
#pragma once

#include <cstdint>

namespace ro730::library {

std::int16_t ContiInterpConfig(std::uint8_t card, std::uint16_t enable, std::uint16_t group1, std::uint16_t group2,
                               std::uint16_t group3);
std::int16_t DriveHold(std::uint8_t card, std::uint16_t axisMask);
std::int16_t DriveStart(std::uint8_t card, std::uint16_t axisMask);

}  // namespace ro730::library
