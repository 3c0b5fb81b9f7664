// The port seam over the kernel: 16-bit and 8-bit port I/O at the card's two I/O BARs and sections run with
// the kernel's synchronise-with-interrupt call on the card's interrupt object.
//
// Contract: a BAR whose port base is unknown (0) reads all ones and drops writes, so nothing reaches a port
// the card was not given. Synchronize() refuses (false) while no interrupt is connected. The interrupt object
// may be changed by the frame only while no request runs (the frame holds the request mutex).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/kernel/interrupt.h"
#include "platform/kernel/ports.h"
#include "sources/driver/card_ports.h"

namespace ro730::driver {

class KernelPorts final : public CardPorts {
 public:
  void SetBar(int bar, kernel::PortAddress base) { bases_[bar].store(base); }
  kernel::PortAddress Bar(int bar) const { return bases_[bar].load(); }
  void SetInterrupt(kernel::InterruptObject* interrupt) { interrupt_.store(interrupt); }
  kernel::InterruptObject* Interrupt() const { return interrupt_.load(); }

  std::uint16_t Read16(int bar, std::uint32_t offset) override;
  std::uint8_t Read8(int bar, std::uint32_t offset) override;
  void Write16(int bar, std::uint32_t offset, std::uint16_t value) override;
  bool Synchronize(void (*section)(void* context), void* context) override;

 private:
  std::array<std::atomic<kernel::PortAddress>, 2> bases_{};
  std::atomic<kernel::InterruptObject*> interrupt_{nullptr};
};

}  // namespace ro730::driver
