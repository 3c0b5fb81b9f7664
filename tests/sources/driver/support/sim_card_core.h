// The driver's card core on the simulated card, reached through the card's ports directly (no kernel in
// between), for the driver's tests and benchmarks.
//
// Contract:
// - DevicePorts is the port seam straight onto a device model; its sections are a mutex of its own.
// - SimCardCore holds a virtual clock made current for its lifetime, a simulated card of the default
//   configuration, the card's test interface, the ports and a card core over them, built in that order.
//   The card's DSP serves the mailbox inside the sealing port write, so a posted command is done when the
//   request that posted it returns. Nothing is refreshed: each user reads the tables it needs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/hardware.h"
#include "sources/driver/card_context.h"
#include "sources/driver/card_ports.h"

namespace ro730::driver::testing {

class DevicePorts final : public CardPorts {
 public:
  explicit DevicePorts(kernel::PortDevice* device) : device_(device) {}
  std::uint16_t Read16(int bar, std::uint32_t offset) override { return device_->PortRead16(bar, offset); }
  std::uint8_t Read8(int bar, std::uint32_t offset) override { return device_->PortRead8(bar, offset); }
  void Write16(int bar, std::uint32_t offset, std::uint16_t value) override { device_->PortWrite16(bar, offset, value); }
  bool Synchronize(void (*section)(void*), void* context) override {
    std::lock_guard<std::mutex> lock(mutex_);
    section(context);
    return true;
  }

 private:
  kernel::PortDevice* device_;
  std::mutex mutex_;
};

struct SimCardCore {
  SimCardCore() : sim(card::MakeCard(card::CardConfig{})), test(*sim), ports(sim.get()), core(&ports) {}

  kernel::VirtualClock clock;
  kernel::ScopedClock scoped{clock};
  std::unique_ptr<card::PciCard> sim;
  card::CardTestInterface test;
  DevicePorts ports;
  CardContext core;
};

}  // namespace ro730::driver::testing
