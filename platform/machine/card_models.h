// The simulated RO730 card as the machine builds it from a card's description.
//
// Contract: CardConfigFromDescription() maps every described property the card model knows (identity,
// versions, interrupt line, time scale, mailbox service, axis switch positions and power-up faults); the rest of
// the description stays with the kernel's bus options. MakeSimulatedCard() is the machine's default card factory;
// the card it makes is already running (its DSP steps by itself).
#pragma once

#include <memory>

#include "platform/card/card_config.h"
#include "platform/kernel/hardware.h"
#include "platform/machine/machine_description.h"

namespace ro730::machine {

card::CardConfig CardConfigFromDescription(const CardDescription& description);
std::shared_ptr<kernel::PortDevice> MakeSimulatedCard(const CardDescription& description);

}  // namespace ro730::machine
