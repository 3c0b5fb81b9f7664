// The configuration space of the PCI function the platform tests plug in: the card's vendor and device
// numbers (0xFFFE, 0x0730), interrupt line 11 on pin INTA, everything else 0. Shared by the device models of
// the kernel's and the user-mode layer's tests.
#pragma once

#include <cstdint>
#include <cstring>

namespace ro730::kernel::testing {

inline void FillTestConfigSpace(std::uint8_t out[256]) {
  std::memset(out, 0, 256);
  out[0] = 0xFE;
  out[1] = 0xFF;
  out[2] = 0x30;
  out[3] = 0x07;
  out[0x3C] = 11;
  out[0x3D] = 1;
}

}  // namespace ro730::kernel::testing
