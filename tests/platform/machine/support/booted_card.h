// The simulated card the machine booted, for tests that drive the whole stack and look at the card through
// its test interface. Call it after the machine has booted (after the first scan or library load).
#pragma once

#include <memory>

#include "platform/card/pci_card.h"
#include "platform/machine/machine.h"

namespace ro730::machine::testing {

inline std::shared_ptr<card::PciCard> BootedSimulatedCard(int index = 0) {
  return std::dynamic_pointer_cast<card::PciCard>(BootedCardDevice(index));
}

}  // namespace ro730::machine::testing
