// The simulated RO730 card as the machine builds it from a card's description.
//
// Contract: CardConfigFromDescription() maps every described property the card model knows (identity,
// versions, interrupt line, time scale, mailbox service, axis switch positions, remote-I/O modules, flash and
// power-up faults); the rest of the description stays with the kernel's bus options. MakeSimulatedCard() is the
// machine's default card factory; the card it makes is already running (its DSP steps by itself).
//
// Settings read from the card section's raw keys:
//   state_folder = <folder>  ; where the card keeps its flash, else env RO730_STATE_DIR, else no file
//   dsp_flash_ms = 3000      ; programming time of the DSP image (0..600000 ms)
// A value that is not a number in range keeps the default and says so on stderr.
//   fpga_flash_ms = 500      ; programming time of the FPGA image
//   boot_ms = 20             ; boot time after a reset, -1: never ready again (as the fault never_ready)
//   mailbox_latency_ms = 0   ; every sealed command waits this DSP time
//   watchdog_ms = 3000       ; a refused slot nobody re-posts is given up after this; 0 = off
//   period_counter_start = 0 ; 774 after power-up and every boot (0..65535)
//   path_buffer_size = 4096  ; items a group's path buffer holds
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
