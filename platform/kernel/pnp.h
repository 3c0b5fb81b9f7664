// The PnP and power manager with the PCI bus: cards are added below a driver, started with their resources,
// queried, stopped, removed and powered. Device interfaces and device registry keys belong here too.
//
// Contract:
// - AddCard() makes the bus device of a card (answering the 256-byte configuration read and completing PnP
//   and power requests, with the failures set in CardOptions::faults), assigns its I/O BARs their port ranges,
//   attaches the card's interrupt line (one interrupt thread per card), and calls the driver's AddDevice.
// - Every PnP and power call builds a request, sends it to the top of the card's stack on the caller's thread,
//   waits (bounded) for its completion and answers its final status.
// - Device interfaces are registered disabled; only enabled ones are enumerated (user_boundary.h). Their
//   symbolic path is "\\?\PCI#RO730&CARD_<n>#<instance>#<guid>".
// - The device registry key of a card is "SYSTEM\CurrentControlSet\Enum\PCI\<instance>\Device Parameters" in
//   Registry().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/guid.h"
#include "platform/kernel/hardware.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/resources.h"
#include "platform/kernel/status.h"

namespace ro730::kernel {

struct BusFaults {
  NtStatus start = kStatusSuccess;         // the bus completes the start request with this
  NtStatus stop = kStatusSuccess;
  NtStatus remove = kStatusSuccess;
  NtStatus power = kStatusSuccess;         // set and query power
  NtStatus read_config = kStatusSuccess;
};

struct CardOptions {
  std::uint32_t interrupt_line = 11;       // level and vector of the interrupt resource
  bool latched = false;                    // interrupt flags 1 instead of 0
  bool interrupt_resource = true;          // false: the start carries no interrupt
  std::int64_t bar_shift = 0;              // added to the resource starts (a start that matches no BAR)
  std::vector<ResourceDescriptor> extra_resources;  // appended to both lists
  BusFaults faults;
  DeviceAccess access;                     // who may open the card's interfaces (owner 0: the caller)
  bool access_set = false;
};

struct Card;  // one card: bus device and the stack above it

// Runs `entry` on a new driver object named `name` (a driver linked into the program rather than loaded as a
// module; modules load through LoadDriverModule() in user_boundary.h, named by their file name without "lib"
// and ".so"). kStatusSuccess without a second entry call when the name is loaded already.
using DriverEntryRoutine = NtStatus (*)(DriverObject* driver);
NtStatus LoadDriver(const std::string& name, DriverEntryRoutine entry);
DriverObject* FindDriver(const std::string& name);

// A card takes the lowest index no present card has; card `index` gets BAR0 = 0xE000 + 0x200 * index and BAR1 = BAR0 + 0x100 (then BAR2.. further on by 0x100).
// Fails (nullptr, `status` set) when the driver is not loaded or its AddDevice fails.
Card* AddCard(const std::string& driver_name, PortDevice* device, const CardOptions& options, NtStatus* status);
// The card's bus device (the physical device object) and the top of its stack.
DeviceObject* BusDevice(Card* card);
DeviceObject* CardTop(Card* card);
BusFaults& CardFaults(Card* card);
// The resource lists the start sends.
ResourceList RawResources(Card* card);
ResourceList TranslatedResources(Card* card);

NtStatus StartCard(Card* card);
NtStatus QueryStopCard(Card* card);
NtStatus CancelStopCard(Card* card);
NtStatus StopCard(Card* card);
NtStatus QueryRemoveCard(Card* card);
NtStatus CancelRemoveCard(Card* card);
NtStatus SurpriseRemoveCard(Card* card);
// Sends the remove request, then detaches the line and forgets the card (the Card pointer is invalid after).
NtStatus RemoveCard(Card* card);
// Sends a minor the manager has no call for (the driver passes it down).
NtStatus SendPnp(Card* card, std::uint8_t minor);
// Sends a system-control (instrumentation) request; the bus completes it with kStatusNotSupported.
NtStatus SendSystemControl(Card* card);

NtStatus SetSystemPower(Card* card, SystemPowerState state, PowerAction action = PowerAction::kNone);
NtStatus SetDevicePower(Card* card, DevicePowerState state, PowerAction action = PowerAction::kNone);
NtStatus QuerySystemPower(Card* card, SystemPowerState state);
NtStatus QueryDevicePower(Card* card, DevicePowerState state);
// The last state the driver recorded with SetPowerState().
DevicePowerState RecordedPowerState(DeviceObject* device);

// Driver-side power services.
void SetPowerState(DeviceObject* device, DevicePowerState state);
void StartNextPowerIrp(Irp* irp);
NtStatus PowerCallDriver(DeviceObject* device, Irp* irp);
using PowerCompletion = void (*)(DeviceObject* device, std::uint8_t minor, int state, void* context,
                                 const IoStatusBlock& status);
// Sends a device power request of `minor` for `state` to the top of the stack of `physical_device`; when it
// completes, `completion` runs (on the thread that completed it). Answers kStatusPending once sent.
NtStatus RequestPowerIrp(DeviceObject* physical_device, std::uint8_t minor, DevicePowerState state,
                         PowerCompletion completion, void* context);

// Device interfaces.
NtStatus RegisterDeviceInterface(DeviceObject* physical_device, const Guid& interface_class,
                                 std::string* symbolic_link);
NtStatus SetDeviceInterfaceState(const std::string& symbolic_link, bool enabled);
bool IsInterfaceEnabled(const std::string& symbolic_link);

// The device registry key of the card whose bus device is `physical_device`.
NtStatus OpenDeviceRegistryKey(DeviceObject* physical_device, std::string* key);

// Forgets every card, interface, process and loaded driver (test teardown). Cards must be removed first.
void ResetKernelForTests();

}  // namespace ro730::kernel
