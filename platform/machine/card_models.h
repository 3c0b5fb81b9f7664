// The simulated RO730 card as the machine builds it from a card's description.
//
// Contract: CardConfigFromDescription() maps every described property the card model knows (identity,
// versions, interrupt line, time scale, mailbox service, axis switch positions, remote-I/O modules, flash and
// power-up faults); the rest of the description stays with the kernel's bus options. MakeSimulatedCard() is the
// machine's default card factory.
//
// Settings read from the card section's raw keys:
//   state_folder = <folder>  ; where the card keeps its flash, else env RO730_STATE_DIR, else no file
//   dsp_flash_ms = 3000      ; programming time of the DSP image (0..600000; a bad value keeps the default)
//   fpga_flash_ms = 500      ; programming time of the FPGA image
// The flash file is <folder>/flash-<switch number>.bin, so two cards with one switch number share one file.
#pragma once

#include <memory>
#include <string>

#include "platform/card/card_config.h"
#include "platform/kernel/hardware.h"
#include "platform/machine/machine_description.h"

namespace ro730::machine {

card::CardConfig CardConfigFromDescription(const CardDescription& description);
// The folder of the machine's state for this card ("" for none), and the card's flash file in it ("" for none).
std::string StateFolder(const CardDescription& description);
std::string FlashFilePath(const CardDescription& description);
std::shared_ptr<kernel::PortDevice> MakeSimulatedCard(const CardDescription& description);

}  // namespace ro730::machine
