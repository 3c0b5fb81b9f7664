/*
 * Plays the PCI bus and the PnP manager: it adds and removes cards, sends start, stop, remove and
 * power requests to their driver stacks, and keeps the table of device interfaces. A Card joins a
 * port device to its bus device (`pdo`), port ranges and interrupt line, from AddCard() to
 * RemoveCard(). Send() hands a request to the top device and waits, and the bus routines complete
 * what the drivers pass down; RequestPowerIrp() reports through a callback instead. The fault
 * settings in the card's options decide what the bus answers. One mutex guards the lists of cards
 * and interfaces.
 */
#include "platform/kernel/pnp.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/kernel/internal.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/registry.h"

namespace ro730::kernel {

void UnloadDriversForTests();

// The port device is borrowed and is not deleted with the card. The bus device is given up through
// DeleteDevice(), and the interrupt line is owned here.
struct Card {
  int index = 0;
  PortDevice* device = nullptr;
  CardOptions options;
  DeviceObject* pdo = nullptr;
  std::unique_ptr<InterruptLine> line;
  std::uint32_t bar_base[6] = {};
  // A length of 0 marks a BAR the card does not have; its base is then not used.
  std::uint32_t bar_length[6] = {};
  std::string instance;
};

namespace {

constexpr std::uint32_t kFirstPortBase = 0xE000;
constexpr std::uint32_t kCardPortStride = 0x200;

// One entry per pair of bus device and interface class. It starts disabled, and lookups by link
// ignore case.
struct Interface {
  Guid guid;
  DeviceObject* pdo;
  std::string link;
  bool enabled = false;
};

// The lists hold plain pointers and own neither cards nor devices, so an entry must be taken out
// before its target is freed.
struct Manager {
  std::mutex mutex;
  std::vector<Card*> cards;
  std::vector<Interface> interfaces;
};

Manager& State() {
  static Manager manager;
  return manager;
}

std::string Lower(std::string text) {
  // tolower() is undefined for negative values, which a plain char may hold, hence the step
  // through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// AddCard() sets this pointer before add_device runs, so the bus routines find it on the first
// request.
Card* CardOf(DeviceObject* pdo) { return pdo->state->card; }

// ---- The PCI bus driver ----

NtStatus BusPnp(DeviceObject* device, Irp* irp) {
  Card* card = CardOf(device);
  IoStackLocation* location = CurrentStackLocation(irp);
  // Starts from the status the request arrived with, so a minor function the bus does not handle
  // keeps kStatusNotSupported from Send() or whatever a driver above has set.
  NtStatus status = irp->io_status.status;
  switch (location->minor) {
    case kPnpStartDevice:
      status = card->options.faults.start;
      break;
    case kPnpStopDevice:
      status = card->options.faults.stop;
      break;
    case kPnpRemoveDevice:
      status = card->options.faults.remove;
      break;
    case kPnpQueryRemoveDevice:
    case kPnpCancelRemoveDevice:
    case kPnpQueryStopDevice:
    case kPnpCancelStopDevice:
    case kPnpSurpriseRemoval:
      // Must be set explicitly, since PnP requests start out as not supported.
      status = kStatusSuccess;
      break;
    case kPnpReadConfig: {
      status = card->options.faults.read_config;
      if (!IsSuccess(status)) break;
      auto& request = location->read_config;
      // The sum is made in 64 bits so that it cannot wrap: offset 0xFFFFFFFF with length 1 is
      // refused and does not become 0. Offset 252 with length 4 just fits, and length 8 does not.
      if (request.which_space != kConfigSpaceWhich || request.buffer == nullptr ||
          request.offset + static_cast<std::uint64_t>(request.length) > 256) {
        status = kStatusInvalidParameter;
        break;
      }
      std::uint8_t space[256];
      card->device->ReadConfigSpace(space);
      for (int bar = 0; bar < 6; ++bar) {
        // Overwrites what the device reported with the ports AddCard() assigned. Bit 0 marks an
        // I/O port BAR, so base 0xE000 reads as 0xE001; an absent BAR reads as 0.
        std::uint32_t value = card->bar_length[bar] != 0 ? (card->bar_base[bar] | 1u) : 0u;
        std::memcpy(space + 0x10 + 4 * bar, &value, 4);
      }
      std::memcpy(request.buffer, space + request.offset, request.length);
      irp->io_status.information = request.length;
      break;
    }
    default:
      break;  // not ours: complete as it came
  }
  // Stored before completion, and returned from the local copy, because the request may be gone
  // once CompleteRequest() returns.
  irp->io_status.status = status;
  CompleteRequest(irp);
  return status;
}

NtStatus BusPower(DeviceObject* device, Irp* irp) {
  Card* card = CardOf(device);
  IoStackLocation* location = CurrentStackLocation(irp);
  NtStatus status = kStatusSuccess;
  // Set and query share one fault setting; other power minors succeed.
  if (location->minor == kPowerSet || location->minor == kPowerQuery) status = card->options.faults.power;
  // Just a successful set of a device state is recorded. Queries and system states leave the
  // recorded value alone.
  if (location->minor == kPowerSet && IsSuccess(status) && location->power.type == PowerType::kDevice) {
    device->state->power.store(location->power.state);
  }
  irp->io_status.status = status;
  CompleteRequest(irp);
  return status;
}

// Completes the request with the status it came with, so system control stays unsupported unless a
// driver above changed that.
NtStatus BusOther(DeviceObject*, Irp* irp) {
  NtStatus status = irp->io_status.status;
  CompleteRequest(irp);
  return status;
}

// One driver object serves the bus devices of all cards. Major functions not filled in here are
// answered by CallDriver() with kStatusInvalidDeviceRequest.
DriverObject& BusDriver() {
  static DriverObject driver = [] {
    DriverObject d;
    d.name = "pci";
    d.dispatch[kMajorPnp] = BusPnp;
    d.dispatch[kMajorPower] = BusPower;
    d.dispatch[kMajorSystemControl] = BusOther;
    return d;
  }();
  return driver;
}

// Sends a request built by `fill` to the top of the card's stack and answers its final status.
template <typename Fill>
NtStatus Send(Card* card, std::uint8_t major, std::uint8_t minor, const char* what, Fill fill) {
  DeviceObject* top = TopOfStack(card->pdo);
  // A driver may delete its device while it handles the request, as on removal; this reference
  // keeps the memory valid until the request is over.
  ReferenceDevice(top);
  auto irp = AllocateIrp(top->stack_size);
  // A PnP or system control request that nobody handles must end as a failure, while an unhandled
  // power request counts as success.
  irp->io_status.status = major == kMajorPower ? kStatusSuccess : kStatusNotSupported;
  // Before the first CallDriver() the next location is the top one: with a stack size of 2 this is
  // index 1.
  IoStackLocation* next = NextStackLocation(irp.get());
  next->major = major;
  next->minor = minor;
  fill(next);
  // The return value is ignored because it may just say pending. The final status is read from the
  // request after the wait.
  CallDriver(top, irp.get());
  NtStatus status;
  if (WaitForCompletion(irp.get(), what)) {
    status = irp->io_status.status;
  } else {
    irp.release();  // a driver may still hold it
    status = kStatusTimeout;
  }
  DereferenceDevice(top);
  return status;
}

}  // namespace

// ---- Cards ----

Card* AddCard(const std::string& driver_name, PortDevice* device, const CardOptions& options, NtStatus* status) {
  NtStatus ignored;
  if (status == nullptr) status = &ignored;
  DriverObject* driver = FindDriver(driver_name);
  if (driver == nullptr || driver->add_device == nullptr) {
    *status = kStatusObjectNameNotFound;
    return nullptr;
  }
  auto card = std::make_unique<Card>();
  card->device = device;
  card->options = options;
  {
    // Choosing the index and listing the card happen under one lock, so two callers cannot get the
    // same index. With cards 0 and 2 present the new one gets 1.
    std::lock_guard<std::mutex> lock(State().mutex);
    // The lowest index no present card has.
    int index = 0;
    auto taken = [&](int i) {
      return std::any_of(State().cards.begin(), State().cards.end(), [&](Card* c) { return c->index == i; });
    };
    while (taken(index)) ++index;
    card->index = index;
    State().cards.push_back(card.get());
  }
  card->instance = "RO730&CARD_" + std::to_string(card->index);
  DeviceObject* pdo = nullptr;
  // The extension size is 0 because the bus keeps its data in the Card.
  CreateBusDevice(&BusDriver(), 0, kDeviceTypeUnknown, &pdo);
  pdo->flags &= ~kDoDeviceInitializing;
  pdo->state->card = card.get();
  if (options.access_set) pdo->access = options.access;
  card->pdo = pdo;
  std::uint32_t base = kFirstPortBase + kCardPortStride * static_cast<std::uint32_t>(card->index);
  for (int bar = 0, at = 0; bar < 6; ++bar) {
    std::uint32_t length = device->BarLength(bar);
    if (length == 0) continue;
    // `at` counts just the BARs that exist, so they are packed: if card 1 has BARs 0 and 2, these
    // start at 0xE200 and 0xE300.
    card->bar_base[bar] = base + 0x100 * static_cast<std::uint32_t>(at++);
    card->bar_length[bar] = length;
    RegisterPortRange(card->bar_base[bar], length, device, bar);
  }
  card->line = std::make_unique<InterruptLine>(options.interrupt_line);
  // Done before add_device, so the line is in place when the driver first sees the device.
  device->AttachInterrupt(card->line.get());
  // From here the card is freed by hand, either in the failure branch below or in RemoveCard().
  Card* raw = card.release();
  *status = driver->add_device(driver, pdo);
  if (!IsSuccess(*status)) {
    // The driver deleted what it made; take the bus device away again.
    device->AttachInterrupt(nullptr);
    for (int bar = 0; bar < 6; ++bar) {
      if (raw->bar_length[bar] != 0) UnregisterPortRange(raw->bar_base[bar]);
    }
    {
      std::lock_guard<std::mutex> lock(State().mutex);
      auto& cards = State().cards;
      cards.erase(std::find(cards.begin(), cards.end(), raw));
    }
    // The bus device goes before the card, since its state points to the card.
    DeleteDevice(pdo);
    delete raw;
    return nullptr;
  }
  return raw;
}

DeviceObject* BusDevice(Card* card) { return card->pdo; }
DeviceObject* CardTop(Card* card) { return TopOfStack(card->pdo); }
// Answers a reference, so a change takes effect with the next request the bus handles.
BusFaults& CardFaults(Card* card) { return card->options.faults; }

// Lists the ports in BAR order, then the interrupt if enabled, then the extra resources from the
// options.
ResourceList RawResources(Card* card) {
  ResourceList list;
  for (int bar = 0; bar < 6; ++bar) {
    if (card->bar_length[bar] == 0) continue;
    ResourceDescriptor port;
    port.type = ResourceType::kPort;
    // The shift alters just what the driver is told. With a shift of 0x10 it sees 0xE010, while
    // the registered range and the configuration space stay at 0xE000.
    port.start = static_cast<std::uint64_t>(static_cast<std::int64_t>(card->bar_base[bar]) + card->options.bar_shift);
    port.length = card->bar_length[bar];
    list.descriptors.push_back(port);
  }
  if (card->options.interrupt_resource) {
    ResourceDescriptor irq;
    irq.type = ResourceType::kInterrupt;
    irq.flags = card->options.latched ? kInterruptLatched : 0;
    irq.level = irq.vector = card->options.interrupt_line;
    irq.affinity = 1;
    list.descriptors.push_back(irq);
  }
  for (const auto& extra : card->options.extra_resources) list.descriptors.push_back(extra);
  return list;
}

// No address translation is modelled, so both lists have the same contents.
ResourceList TranslatedResources(Card* card) { return RawResources(card); }

NtStatus StartCard(Card* card) {
  // Both lists live on this stack frame, so a driver must copy what it wants to keep before it
  // completes the request.
  ResourceList raw = RawResources(card);
  ResourceList translated = TranslatedResources(card);
  return Send(card, kMajorPnp, kPnpStartDevice, "start", [&](IoStackLocation* next) {
    next->start.raw = &raw;
    next->start.translated = &translated;
  });
}

NtStatus SendPnp(Card* card, std::uint8_t minor) {
  // Nothing to fill in: the other fields of the location keep their defaults.
  return Send(card, kMajorPnp, minor, "PnP", [](IoStackLocation*) {});
}

NtStatus SendSystemControl(Card* card) {
  return Send(card, kMajorSystemControl, 0, "system control", [](IoStackLocation*) {});
}

NtStatus QueryStopCard(Card* card) { return SendPnp(card, kPnpQueryStopDevice); }
NtStatus CancelStopCard(Card* card) { return SendPnp(card, kPnpCancelStopDevice); }
NtStatus StopCard(Card* card) { return SendPnp(card, kPnpStopDevice); }
NtStatus QueryRemoveCard(Card* card) { return SendPnp(card, kPnpQueryRemoveDevice); }
NtStatus CancelRemoveCard(Card* card) { return SendPnp(card, kPnpCancelRemoveDevice); }
NtStatus SurpriseRemoveCard(Card* card) { return SendPnp(card, kPnpSurpriseRemoval); }

NtStatus RemoveCard(Card* card) {
  // The status is only passed on. Even after a failed remove the teardown goes ahead, and `card`
  // is invalid once this returns.
  NtStatus status = SendPnp(card, kPnpRemoveDevice);
  // The device must let go of the line before the next statement destroys it.
  card->device->AttachInterrupt(nullptr);
  card->line.reset();
  for (int bar = 0; bar < 6; ++bar) {
    if (card->bar_length[bar] != 0) UnregisterPortRange(card->bar_base[bar]);
  }
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto& cards = State().cards;
    cards.erase(std::find(cards.begin(), cards.end(), card));
    // The entries point to the bus device deleted below. A later card may also reuse this index,
    // and with it the same link.
    auto& interfaces = State().interfaces;
    interfaces.erase(std::remove_if(interfaces.begin(), interfaces.end(),
                                    [&](const Interface& i) { return i.pdo == card->pdo; }),
                     interfaces.end());
  }
  // The driver is expected to have detached and deleted its device while handling the remove
  // request.
  if (card->pdo->attached_above.load() != nullptr) {
    ReportKernelFault("card removed while a driver is still attached");
  }
  DeleteDevice(card->pdo);
  delete card;
  return status;
}

// ---- Power ----

NtStatus SetSystemPower(Card* card, SystemPowerState state, PowerAction action) {
  // The bus records no system state. A driver that derives a device state from it can ask for that
  // with RequestPowerIrp().
  return Send(card, kMajorPower, kPowerSet, "set power", [&](IoStackLocation* next) {
    next->power.type = PowerType::kSystem;
    next->power.state = state;
    next->power.action = action;
  });
}

NtStatus SetDevicePower(Card* card, DevicePowerState state, PowerAction action) {
  return Send(card, kMajorPower, kPowerSet, "set power", [&](IoStackLocation* next) {
    next->power.type = PowerType::kDevice;
    next->power.state = state;
    next->power.action = action;
  });
}

NtStatus QuerySystemPower(Card* card, SystemPowerState state) {
  return Send(card, kMajorPower, kPowerQuery, "query power", [&](IoStackLocation* next) {
    next->power.type = PowerType::kSystem;
    // The action stays kNone in queries.
    next->power.state = state;
  });
}

NtStatus QueryDevicePower(Card* card, DevicePowerState state) {
  return Send(card, kMajorPower, kPowerQuery, "query power", [&](IoStackLocation* next) {
    next->power.type = PowerType::kDevice;
    next->power.state = state;
  });
}

// Just records the state; no request is sent. BusPower() writes the same value, and
// RecordedPowerState() reads it.
void SetPowerState(DeviceObject* device, DevicePowerState state) { device->state->power.store(state); }

DevicePowerState RecordedPowerState(DeviceObject* device) {
  return static_cast<DevicePowerState>(device->state->power.load());
}

// Power requests are not queued one behind the other here, so there is no next one to release.
void StartNextPowerIrp(Irp*) {}

NtStatus PowerCallDriver(DeviceObject* device, Irp* irp) { return CallDriver(device, irp); }

namespace {

// Keeps the request and the callback's arguments alive until PowerRequestDone(), which deletes it.
struct PowerRequest {
  std::unique_ptr<Irp> irp;
  DeviceObject* pdo;
  DeviceObject* top;
  std::uint8_t minor;
  int state;
  PowerCompletion completion;
  void* context;
};

NtStatus PowerRequestDone(DeviceObject*, Irp* irp, void* context) {
  auto* request = static_cast<PowerRequest*>(context);
  if (request->completion != nullptr) {
    request->completion(request->pdo, request->minor, request->state, request->context, irp->io_status);
  }
  DereferenceDevice(request->top);
  delete request;  // with its request; nothing touches it after this routine
  // Stops the walk in CompleteRequest(), which would otherwise go on with a deleted request. The
  // Done event is thus never set, and nobody may wait on it.
  return kStatusMoreProcessingRequired;
}

}  // namespace

NtStatus RequestPowerIrp(DeviceObject* physical_device, std::uint8_t minor, DevicePowerState state,
                         PowerCompletion completion, void* context) {
  DeviceObject* top = TopOfStack(physical_device);
  ReferenceDevice(top);
  // One location more than the stack needs. With a stack size of 2 there are 3: the originator has
  // index 2, and the top device gets index 1, which holds the completion routine.
  auto* request = new PowerRequest{AllocateIrp(top->stack_size + 1), physical_device, top, minor, state,
                                   completion, context};
  Irp* irp = request->irp.get();
  irp->current = irp->stack_count - 1;  // the originator's own location
  IoStackLocation* next = NextStackLocation(irp);
  next->major = kMajorPower;
  next->minor = minor;
  next->power.type = PowerType::kDevice;
  next->power.state = state;
  SetCompletionRoutine(irp, PowerRequestDone, request);
  // The request may be completed and deleted before this returns, so neither pointer is used
  // again. The outcome reaches the caller through `completion` alone, and the answer is pending
  // even then.
  CallDriver(top, irp);
  return kStatusPending;
}

// ---- Interfaces and keys ----

NtStatus RegisterDeviceInterface(DeviceObject* physical_device, const Guid& interface_class,
                                 std::string* symbolic_link) {
  Card* card = physical_device->state->card;
  if (card == nullptr) return kStatusInvalidParameter;
  std::lock_guard<std::mutex> lock(State().mutex);
  for (const Interface& existing : State().interfaces) {
    // Registering the same class again answers the existing link and leaves its enabled state as
    // it is.
    if (existing.pdo == physical_device && existing.guid == interface_class) {
      *symbolic_link = existing.link;
      return kStatusSuccess;
    }
  }
  Interface entry;
  entry.guid = interface_class;
  entry.pdo = physical_device;
  // The card index keeps links of present cards apart, and the class separates the interfaces of
  // one card.
  entry.link = "\\\\?\\PCI#" + card->instance + "#" + std::to_string(card->index) + "#" + ToString(interface_class);
  State().interfaces.push_back(entry);
  *symbolic_link = entry.link;
  return kStatusSuccess;
}

NtStatus SetDeviceInterfaceState(const std::string& symbolic_link, bool enabled) {
  std::lock_guard<std::mutex> lock(State().mutex);
  for (Interface& entry : State().interfaces) {
    if (Lower(entry.link) == Lower(symbolic_link)) {
      entry.enabled = enabled;
      return kStatusSuccess;
    }
  }
  return kStatusObjectNameNotFound;
}

bool IsInterfaceEnabled(const std::string& symbolic_link) {
  std::lock_guard<std::mutex> lock(State().mutex);
  for (const Interface& entry : State().interfaces) {
    if (Lower(entry.link) == Lower(symbolic_link)) return entry.enabled;
  }
  // An unknown link gives the same answer as a disabled one.
  return false;
}

// Just builds the key's name; nothing is created in the registry. The name depends on the card
// index, so a later card with the same index gets the same key.
NtStatus OpenDeviceRegistryKey(DeviceObject* physical_device, std::string* key) {
  Card* card = physical_device->state->card;
  if (card == nullptr) return kStatusInvalidParameter;
  *key = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\" + card->instance + "\\Device Parameters";
  return kStatusSuccess;
}

// For the user boundary.
std::vector<InterfaceInfoInternal> EnabledInterfaces(const Guid& interface_class) {
  std::vector<InterfaceInfoInternal> found;
  std::lock_guard<std::mutex> lock(State().mutex);
  for (const Interface& entry : State().interfaces) {
    if (!entry.enabled || !(entry.guid == interface_class)) continue;
    std::string key;
    // Takes no lock, so it can be called with the mutex held. The status can be ignored because
    // entries are made just for devices that have a card.
    OpenDeviceRegistryKey(entry.pdo, &key);
    found.push_back({entry.link, key, entry.pdo});
  }
  return found;
}

DeviceObject* InterfaceDevice(const std::string& symbolic_link) {
  std::lock_guard<std::mutex> lock(State().mutex);
  for (const Interface& entry : State().interfaces) {
    if (entry.enabled && Lower(entry.link) == Lower(symbolic_link)) {
      // This takes the stack mutex while the manager's is held, so code holding the stack mutex
      // must not ask for the manager's. RemoveCard() needs the manager's mutex to drop the entry,
      // which keeps the bus device alive here.
      DeviceObject* top = TopOfStack(entry.pdo);
      // The reference passes to the caller, who must give it back with DereferenceDevice().
      ReferenceDevice(top);
      return top;
    }
  }
  return nullptr;
}

void EndAllProcessesForTests();

void ResetKernelForTests() {
  // Processes are ended first, while the drivers are still loaded.
  EndAllProcessesForTests();
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // Cards left over are reported but neither removed nor freed.
    if (!State().cards.empty()) ReportKernelFault("kernel reset with cards still present");
    State().interfaces.clear();
  }
  UnloadDriversForTests();
  ClearMemoryFaults();
  Registry().Clear();
}

}  // namespace ro730::kernel
