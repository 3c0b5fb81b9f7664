// The simulated machine: boots the described cards onto the kernel's PCI bus below the driver, the first time a
// program enumerates device interfaces, and takes them down again at the end of the program.
//
// Contract:
// - Linking this library installs its boot and shut-down routines as platform/os's machine hooks
//   (InstallMachine() does it again, for example after a test replaced the hooks). platform/os runs the boot
//   before the first enumeration and the shut-down after the program's process context has ended (every
//   handle closed), or when ShutDownMachine() asks.
// - Boot: read the description (machine_description.h); make every card through the card factory; load the
//   driver module (default "libro730.so"); add each card to the bus with the options its description sets and
//   start it. Without a factory, with a description that does not parse, or without the driver module, no card
//   is booted; the reason goes into the boot report and to stderr. A card whose add or start fails is reported
//   and the other cards still boot.
// - Shut-down, in reverse bus order: stop a started card, remove it, then let its device model go.
// - The factory and the module name are read at boot; set them before the first enumeration. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/hardware.h"
#include "platform/machine/machine_description.h"

namespace ro730::machine {

using CardFactory = std::function<std::shared_ptr<kernel::PortDevice>(const CardDescription&)>;

// Replaces the factory (the simulated card by default); an empty one boots no card.
void SetCardFactory(CardFactory factory);
// The driver module file the boot loads (a name the kernel's module search finds).
void SetDriverModule(const std::string& file_name);

struct BootReport {
  bool booted = false;            // a boot ran since the last shut-down
  std::string source;             // the description used
  int cards_described = 0;
  int cards_started = 0;
  std::vector<std::string> problems;  // why cards were not booted, one line each
};

BootReport LastBootReport();

// The device model of the `index`-th card the last boot put on the bus (in description order), or null.
// Tests use it to reach a simulated card's test interface; programs never need it.
std::shared_ptr<kernel::PortDevice> BootedCardDevice(int index);

void InstallMachine();
// What the hooks run (also callable directly; a second Boot without ShutDown does nothing).
void Boot();
void ShutDown();

}  // namespace ro730::machine
