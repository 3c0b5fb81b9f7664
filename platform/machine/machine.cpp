/*
 * Brings the described cards up below the driver and takes them down again, with everything kept
 * in one state object behind a mutex. Boot loads the description, then the driver module, and then
 * makes, adds and starts the cards one after another; a card that fails is noted in the report and
 * the next one is tried. Cards that were added stay in a list, which ShutDown walks backwards
 * before it permits another boot. A static initializer registers both routines as hooks.
 */
#include "platform/machine/machine.h"

#include <cstdio>
#include <mutex>

#include "platform/machine/card_models.h"

#include "platform/kernel/pnp.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/resources.h"
#include "platform/kernel/status.h"
#include "platform/kernel/user_boundary.h"
#include "platform/os/process.h"

namespace ro730::machine {
namespace {

struct BootedCard {
  CardDescription description;
  // Keeps the model alive for as long as the bus works with the raw pointer that AddCard received.
  std::shared_ptr<kernel::PortDevice> device;
  kernel::Card* card = nullptr;
  // Tells ShutDown whether the card needs a stop before its removal.
  bool started = false;
};

// Heap-held and never destroyed: the shut-down runs at the very end of the program, after the static objects
// of this library are gone.
struct State {
  // Held for the whole of Boot and ShutDown and not recursive, so a card factory must not call
  // back into the functions of this namespace that take it.
  std::mutex mutex;
  CardFactory factory = MakeSimulatedCard;
  std::string driver_module = "libro730.so";
  BootReport report;
  std::vector<BootedCard> cards;
  // Set once a write fault has been planted, so that ShutDown clears the registry's faults only
  // after a boot that added some.
  bool registry_faults = false;
};

State& Get() {
  static State* state = new State;
  return *state;
}

std::string Hex(kernel::NtStatus status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

void Problem(State& s, const std::string& text) {
  s.report.problems.push_back(text);
  std::fprintf(stderr, "ro730 machine: %s\n", text.c_str());
}

kernel::CardOptions OptionsFor(const CardDescription& card) {
  kernel::CardOptions options;
  options.interrupt_line = card.interrupt_line;
  // Only the exact text "1" selects latched; an absent key or other text leaves it off.
  options.latched = card.Raw("InterruptLatched").value_or("0") == "1";
  options.interrupt_resource = !card.HasFault("interrupt_missing");
  if (card.HasFault("bar_mismatch")) options.bar_shift = 0x10;
  if (card.HasFault("memory_bar")) {
    kernel::ResourceDescriptor memory;
    memory.type = kernel::ResourceType::kMemory;
    memory.start = 0xF0000000;
    memory.length = 0x1000;
    options.extra_resources.push_back(memory);
  }
  return options;
}

// The registry faults of a card are writes of its device key that fail.
bool ApplyRegistryFaults(const CardDescription& card, kernel::Card* bus_card) {
  static const struct {
    const char* fault;
    const char* value;  // empty: every value of the key
  } kFaults[] = {
      {"missing_cardid", "CardID"},
      {"missing_pcbver", "PCBVer"},
      {"missing_pldver", "PLDVer"},
      {"registry_write_fails", ""},
  };
  bool any = false;
  std::string key;
  for (const auto& row : kFaults) {
    if (!card.HasFault(row.fault)) continue;
    // The key is opened for the first fault that applies and reused for the later rows. When it
    // cannot be opened, no other row could be applied either, so the loop ends.
    if (key.empty() && !kernel::IsSuccess(kernel::OpenDeviceRegistryKey(kernel::BusDevice(bus_card), &key))) break;
    kernel::Registry().FailWrites(key, row.value, kernel::kStatusInsufficientResources);
    any = true;
  }
  return any;
}

}  // namespace

void SetCardFactory(CardFactory factory) {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.factory = std::move(factory);
}

void SetDriverModule(const std::string& file_name) {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.driver_module = file_name;
}

std::shared_ptr<kernel::PortDevice> BootedCardDevice(int index) {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (index < 0 || index >= static_cast<int>(s.cards.size())) return nullptr;
  return s.cards[static_cast<std::size_t>(index)].device;
}

BootReport LastBootReport() {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.report;
}

void InstallMachine() { os::SetMachineHooks(os::MachineHooks{Boot, ShutDown}); }

void Boot() {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.report.booted) return;
  s.report = BootReport{};
  // Set before any work is done, so a boot that fails counts as well and is not repeated at the
  // next call; ShutDown has to clear it first.
  s.report.booted = true;

  std::string error;
  std::optional<MachineDescription> machine = LoadMachineDescription(&error);
  if (!machine) {
    Problem(s, error);
    return;
  }
  s.report.source = machine->source;
  s.report.cards_described = static_cast<int>(machine->cards.size());
  if (machine->cards.empty()) return;
  if (!s.factory) {
    Problem(s, "no card model is installed; " + std::to_string(machine->cards.size()) +
                   " described card(s) not booted");
    return;
  }
  kernel::NtStatus status = kernel::LoadDriverModule(s.driver_module);
  if (!kernel::IsSuccess(status)) {
    Problem(s, "driver module " + s.driver_module + " not loaded (" + Hex(status) + "); no card booted");
    return;
  }
  for (const CardDescription& description : machine->cards) {
    std::string name = "card " + std::to_string(description.bus_position) + " (switch " +
                       std::to_string(description.switch_number) + ")";
    BootedCard booted;
    booted.description = description;
    booted.device = s.factory(description);
    if (booted.device == nullptr) {
      Problem(s, name + ": the card model made no device");
      continue;
    }
    // `status` carries the reason when no card comes back. The local record then goes out of scope
    // and gives up its reference to the device.
    booted.card = kernel::AddCard(s.driver_module, booted.device.get(), OptionsFor(description), &status);
    if (booted.card == nullptr) {
      Problem(s, name + ": the driver did not add it (" + Hex(status) + ")");
      continue;
    }
    // Has to sit between add and start: the device key is reached through the card that AddCard
    // returned, and the faults must be in place before the start.
    if (ApplyRegistryFaults(description, booted.card)) s.registry_faults = true;
    status = kernel::StartCard(booted.card);
    booted.started = kernel::IsSuccess(status);
    if (booted.started) {
      ++s.report.cards_started;
    } else {
      Problem(s, name + ": start failed (" + Hex(status) + ")");
    }
    // A card whose start failed is kept too, because it is on the bus and has to be removed at
    // shut-down. BootedCardDevice() therefore counts it in its index.
    s.cards.push_back(std::move(booted));
  }
}

void ShutDown() {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto it = s.cards.rbegin(); it != s.cards.rend(); ++it) {
    if (it->started) {
      kernel::QueryStopCard(it->card);
      kernel::StopCard(it->card);
    }
    // The bus was given only a raw pointer, so the card must leave it before the reference held
    // here is dropped.
    kernel::RemoveCard(it->card);
    it->device.reset();
  }
  s.cards.clear();
  if (s.registry_faults) kernel::Registry().ClearFaults();
  s.registry_faults = false;
  // Lets Boot run again. The rest of the report stays readable until that boot replaces it.
  s.report.booted = false;
}

namespace {
// Linking the library puts the machine under the programs' first enumeration.
[[maybe_unused]] const bool installed = (InstallMachine(), true);
}  // namespace

}  // namespace ro730::machine
