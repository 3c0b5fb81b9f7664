/*
 * Plays the card's kernel driver inside the test process. Building a ScriptedMachine stores the
 * card specs, resets the shared counters and the script, and installs hooks; the boot hook loads
 * the driver and adds one PCI function per spec, which leads to AddDevice and then to a start
 * request in Pnp. From then on a device control travels from Control to the current Script, which
 * records it and answers from a test's handler or from Default. The specs, the card counter, the
 * open count and the script are process-wide, so one machine at a time can use them.
 */
#include "tests/library/spine/scripted_driver.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel/hardware.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/pnp.h"
#include "platform/kernel/registry.h"
#include "platform/os/process.h"

namespace ro730::library::testing {
namespace {

using namespace ro730::kernel;

constexpr char kDriverName[] = "scripted_ro730";

std::vector<CardSpec>& Specs() {
  static std::vector<CardSpec> specs;
  return specs;
}

int& OpenCount() {
  static int count = 0;
  return count;
}

// Lives on the heap. The device extension holds just a pointer to it, because the std::string
// needs a real constructor and destructor; Pnp deletes it on removal.
struct DeviceState {
  DeviceObject* lower = nullptr;
  DeviceObject* pdo = nullptr;
  std::string link;
  int card = 0;
  bool open = false;
};

// Cards are numbered in the order AddDevice runs, and that number indexes Specs(). The count must
// therefore go back to 0 whenever Specs() is replaced.
int& NextCard() {
  static int next = 0;
  return next;
}

DeviceState* StateOf(DeviceObject* device) { return *static_cast<DeviceState**>(device->extension); }

// The status block is filled before CompleteRequest gives the request up. The return value comes
// from the parameter because a completed request must not be read again.
NtStatus Complete(Irp* irp, NtStatus status, std::uintptr_t information = 0) {
  irp->io_status.status = status;
  irp->io_status.information = information;
  CompleteRequest(irp);
  return status;
}

NtStatus PassDown(DeviceObject* device, Irp* irp) {
  SkipCurrentStackLocation(irp);
  return CallDriver(StateOf(device)->lower, irp);
}

Guid CardClass() {
  Guid guid;
  ParseGuid(kDeviceInterfaceClass, &guid);
  return guid;
}

NtStatus AddDevice(DriverObject* driver, DeviceObject* pdo) {
  DeviceObject* fdo = nullptr;
  NtStatus status = CreateDevice(driver, sizeof(DeviceState*), kDeviceTypeUnknown, &fdo);
  if (!IsSuccess(status)) return status;
  auto* state = new DeviceState;
  *static_cast<DeviceState**>(fdo->extension) = state;
  state->pdo = pdo;
  state->card = NextCard()++;
  state->lower = AttachDeviceToStack(fdo, pdo);
  // One more stack location than the device below, so that a request sent to the top has a slot
  // for this driver as well.
  fdo->stack_size = state->lower->stack_size + 1;
  status = RegisterDeviceInterface(pdo, CardClass(), &state->link);
  if (!IsSuccess(status)) return status;
  fdo->flags &= ~kDoDeviceInitializing;
  return kStatusSuccess;
}

NtStatus Pnp(DeviceObject* device, Irp* irp) {
  DeviceState* state = StateOf(device);
  switch (CurrentStackLocation(irp)->minor) {
    case kPnpStartDevice: {
      // The devices below start first; if they fail, no values are published and the interface is
      // not enabled.
      CopyCurrentStackLocationToNext(irp);
      NtStatus status = CallDriver(state->lower, irp);
      if (!IsSuccess(status)) return status;
      std::string key;
      const CardSpec& spec = Specs()[static_cast<std::size_t>(state->card)];
      if (IsSuccess(OpenDeviceRegistryKey(state->pdo, &key))) {
        if (spec.cardId) Registry().SetDword(key, "CardID", *spec.cardId);
        if (spec.pcbVer) Registry().SetDword(key, "PCBVer", *spec.pcbVer);
        if (spec.pldVer) Registry().SetDword(key, "PLDVer", *spec.pldVer);
      }
      // Enabled after the registry writes, so that whoever finds the interface also finds the
      // card's values.
      SetDeviceInterfaceState(state->link, true);
      return status;
    }
    case kPnpRemoveDevice: {
      SetDeviceInterfaceState(state->link, false);
      // PassDown reads the lower device from the state, so it has to run before the detach and the
      // delete.
      NtStatus status = PassDown(device, irp);
      DetachDevice(state->lower);
      delete state;
      DeleteDevice(device);
      return status;
    }
    default:
      return PassDown(device, irp);
  }
}

NtStatus Power(DeviceObject* device, Irp* irp) {
  StartNextPowerIrp(irp);
  SkipCurrentStackLocation(irp);
  return PowerCallDriver(StateOf(device)->lower, irp);
}

NtStatus Create(DeviceObject* device, Irp* irp) {
  DeviceState* state = StateOf(device);
  // A second open is refused without touching the count, which keeps OpenCount() equal to the
  // number of cards held open.
  if (state->open) return Complete(irp, kStatusAccessDenied);
  state->open = true;
  ++OpenCount();
  return Complete(irp, kStatusSuccess);
}

NtStatus Cleanup(DeviceObject*, Irp* irp) { return Complete(irp, kStatusSuccess); }

NtStatus Close(DeviceObject* device, Irp* irp) {
  DeviceState* state = StateOf(device);
  if (state->open) --OpenCount();
  state->open = false;
  return Complete(irp, kStatusSuccess);
}

NtStatus Control(DeviceObject* device, Irp* irp) {
  IoStackLocation* location = CurrentStackLocation(irp);
  // Input and output share one system buffer, so both lengths must cover a whole block before it
  // is copied in and later back out.
  if (location->device_control.input_length < kRequestBlockSize ||
      location->device_control.output_length < kRequestBlockSize) {
    return Complete(irp, kStatusBufferTooSmall);
  }
  RequestBlock block;
  std::memcpy(&block, irp->system_buffer, sizeof block);
  const NtStatus status = CurrentScript().Answer(StateOf(device)->card, location->device_control.code, block);
  if (!IsSuccess(status)) return Complete(irp, status);
  std::memcpy(irp->system_buffer, &block, sizeof block);
  return Complete(irp, status, kRequestBlockSize);
}

NtStatus Entry(DriverObject* driver) {
  driver->add_device = AddDevice;
  driver->dispatch[kMajorPnp] = Pnp;
  driver->dispatch[kMajorPower] = Power;
  driver->dispatch[kMajorCreate] = Create;
  driver->dispatch[kMajorCleanup] = Cleanup;
  driver->dispatch[kMajorClose] = Close;
  driver->dispatch[kMajorDeviceControl] = Control;
  return kStatusSuccess;
}

// A PCI function with nothing behind its ports.
class QuietDevice final : public PortDevice {
 public:
  void ReadConfigSpace(std::uint8_t out[256]) override {
    std::memset(out, 0, 256);
    out[0] = 0xFE;
    out[1] = 0xFF;
    out[2] = 0x30;
    out[3] = 0x07;
    out[0x3C] = 11;
    out[0x3D] = 1;
  }
  std::uint32_t BarLength(int bar) const override { return bar == 0 ? 16 : 0; }
  std::uint8_t PortRead8(int, std::uint32_t) override { return 0; }
  std::uint16_t PortRead16(int, std::uint32_t) override { return 0; }
  void PortWrite8(int, std::uint32_t, std::uint8_t) override {}
  void PortWrite16(int, std::uint32_t, std::uint16_t) override {}
  void AttachInterrupt(InterruptSink*) override {}
};

std::uint8_t g_buffers[16][kSharedBufferSize];

}  // namespace

kernel::NtStatus Script::Default(int card, std::uint32_t code, RequestBlock& block) {
  block.result = RO730KE_Success;
  if (code == RO730_IOCTL_MAP_SHARED_BUFFER) {
    WriteSharedViewAnswer(block, reinterpret_cast<std::uintptr_t>(SharedBufferOf(card)), kSharedBufferSize);
  } else if (code == RO730_IOCTL_GET_MECH_PARAM) {
    const float params[5] = {kDefaultMaxSpeed, 2, 3, 4, 5};
    for (int k = 0; k < 5; ++k) block.answers[k] = std::bit_cast<std::int32_t>(params[k]);
  } else if (code == RO730_IOCTL_GET_CARD_INFO) {
    block.answers[kCardInfoDspVersionAnswer] = 0x1120 + card;
    block.answers[kCardInfoFpgaVersionAnswer] = 0x0200 + card;
  } else if (code == RO730_IOCTL_DONE_CHECK) {
    block.result = block.selector == kCheckPostNop ? RO730KE_Success : RO730KE_CommandDone;
  }
  return kStatusSuccess;
}

kernel::NtStatus Script::Answer(int card, std::uint32_t code, RequestBlock& block) {
  // Recorded before a handler runs, so seen holds the block as it was sent, and refused or failed
  // requests count too.
  seen.push_back(SeenRequest{card, code, block});
  auto row = rows_.find(code);
  if (row != rows_.end()) return row->second(card, block);
  return Default(card, code, block);
}

int Script::Count(std::uint32_t code) const {
  int count = 0;
  for (const SeenRequest& request : seen) count += request.code == code ? 1 : 0;
  return count;
}

Script& CurrentScript() {
  static Script script;
  return script;
}

// Masking keeps the index within the 16 buffers: card 17 would share buffer 1. ScriptedMachine
// does not clear them, so their contents carry over between machines.
std::uint8_t* SharedBufferOf(int card) { return g_buffers[card & 15]; }

// The hooks hold a raw pointer to this, and cards are added with raw pointers to the devices. The
// devices sit behind unique_ptr so that their addresses survive growth of the vector.
struct ScriptedMachine::State {
  std::vector<std::unique_ptr<QuietDevice>> devices;
  std::vector<Card*> cards;
};

ScriptedMachine::ScriptedMachine(std::vector<CardSpec> specs) : state_(std::make_unique<State>()) {
  // The library's own scan at load booted an empty machine: start over with these cards.
  os::ShutDownMachine();
  Specs() = std::move(specs);
  NextCard() = 0;
  OpenCount() = 0;
  CurrentScript() = Script{};
  State* state = state_.get();
  os::SetMachineHooks(os::MachineHooks{
      [state] {
        LoadDriver(kDriverName, Entry);
        for (std::size_t i = 0; i < Specs().size(); ++i) {
          state->devices.push_back(std::make_unique<QuietDevice>());
          NtStatus status;
          Card* card = AddCard(kDriverName, state->devices.back().get(), CardOptions{}, &status);
          if (card == nullptr) continue;
          StartCard(card);
          state->cards.push_back(card);
        }
      },
      [state] {
        for (Card* card : state->cards) RemoveCard(card);
        state->cards.clear();
      }});
}

ScriptedMachine::~ScriptedMachine() {
  // The removal hook uses the State, which still exists here. The hooks are then dropped because
  // they would outlive the State they point to.
  os::ShutDownMachine();
  os::SetMachineHooks({});
  kernel::ResetKernelForTests();
}

int ScriptedMachine::OpenHandles() const { return OpenCount(); }

}  // namespace ro730::library::testing
