// The finish notice (RO730_IOCTL_RTC_FINISH): after the library has seen a command done, it names the axes
// and the operation (a request function number) and the driver updates the axes' sticky flags and copies.
//
// Contract: answers nothing and never fails. Command 0x602 (card reset) first, whatever the mask, frees the
// continuous-interpolation queue, posts the default interrupt factors, clears the last interrupt code and runs
// the card initialisation again. A move (0x616-0x619, 0x61B, 0x61C) or homing start (0x65F) also arms the
// axis's motion-seen flag, so that a motion that ends before the first motion-done poll still has its finish
// status composed.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

void HandleRtcFinish(CardContext& card, std::uint32_t mask, std::uint16_t command);

}  // namespace ro730::driver
