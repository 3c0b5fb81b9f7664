// Discovery and card information, as the process attach and the robot exports call them.
#pragma once

#include <cstdint>

#include "ro730/request.h"

namespace ro730::library {

// ro730_scan: discovers the cards once and answers the cached result while any card is known. `count`
// must be given; `present` (16 flags) may be null. The records of open cards keep their handle, view and
// speed cache through a re-scan.
std::int16_t Scan(std::uint16_t* count, std::uint8_t* present);

// Sends RO730_IOCTL_GET_CARD_INFO to card `card` (0..15) with a zeroed block and copies its twenty
// answers. false: the request failed (also for a card that is not open). The result word is not examined.
bool ReadCardInfo(std::uint8_t card, std::uint32_t answers[kRequestAnswerCount]);

}  // namespace ro730::library
