// Host-side direct values: the DDA value of one axis and the current and target real positions of several,
// sent by the host once per DSP control period.
//
// Contract:
// - DIRECT_DDA_SET and SET_TARGET_REAL_POS judge the DSP period counter (DPRAM 774) against the value last
//   seen (CardContext::last_direct_period, replaced at every judgement, also when the reservation then
//   refuses): no period passed answers 0x8062 with {6, 0} and posts nothing; one period 0x8000, more than one
//   0x8063, both with {1, slot}. The difference is taken as 16 bits, so a wrap from 65535 to 0 is one period.
// - SET_CURRENT_REAL_POS has no period check.
// - The real-position commands carry the mask and, for axes 0..5 of the mask, their 32-bit values (low word
//   first); the words of the other axes are 0.
#pragma once

#include <cstdint>

#include "sources/driver/dispatch_table.h"

namespace ro730::driver {

inline constexpr std::uint32_t kPeriodCounterAddress = 774;

std::uint16_t DirectDdaSet(Request& request, Answer* answer);
std::uint16_t SetCurrentRealPosition(Request& request, Answer* answer);
std::uint16_t SetTargetRealPosition(Request& request, Answer* answer);

}  // namespace ro730::driver
