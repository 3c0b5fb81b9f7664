// The driver's only way to the card: 16-bit and 8-bit port accesses within the card's two I/O BARs, and
// sections run excluded from the card's interrupt service routine.
//
// Contract:
// - BAR 0 holds the register block, BAR 1 the 256-byte DPRAM window; offsets are relative to the BAR.
// - Synchronize() runs `section(context)` under the card's interrupt lock and answers true, or answers false
//   without running it when the card has no connected interrupt (then nothing may touch the DPRAM: the
//   service routine could change the page register in between).
// - A section must not wait and must not enter another section.
#pragma once

#include <cstdint>

namespace ro730::driver {

class CardPorts {
 public:
  virtual ~CardPorts() = default;

  virtual std::uint16_t Read16(int bar, std::uint32_t offset) = 0;
  virtual std::uint8_t Read8(int bar, std::uint32_t offset) = 0;
  virtual void Write16(int bar, std::uint32_t offset, std::uint16_t value) = 0;

  virtual bool Synchronize(void (*section)(void* context), void* context) = 0;
};

}  // namespace ro730::driver
