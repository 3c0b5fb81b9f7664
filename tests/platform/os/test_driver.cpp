/*
 * Implements a small plug-and-play function driver whose answers are fixed, so that tests can
 * check what crosses the device boundary. TestDriverEntry fills the dispatch table; AddDevice then
 * puts one device on top of each card's stack and registers its interface, which start enables and
 * stop or remove disables. Plug-and-play and power requests travel on to the lower device, while
 * create, cleanup, close and control are completed here. The event counts are shared by all cards.
 */
#include "tests/platform/os/test_driver.h"

#include <cstring>
#include <string>

#include "platform/kernel/objects.h"
#include "platform/kernel/pnp.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/resources.h"

namespace ro730::os::testing {
namespace {

using namespace ro730::kernel;

// Lives on the heap from AddDevice to the remove request. The device extension holds only a
// pointer to it, because CreateDevice is given a mere size and so cannot construct the string and
// the mutex.
struct CardState {
  DeviceObject* lower = nullptr;
  DeviceObject* pdo = nullptr;
  std::string link;
  std::mutex mutex;
  bool open = false;
};

CardState* StateOf(DeviceObject* device) { return *static_cast<CardState**>(device->extension); }

// The status is returned from the parameter, since the request must not be touched after
// CompleteRequest.
NtStatus Complete(Irp* irp, NtStatus status, std::uintptr_t information = 0) {
  irp->io_status.status = status;
  irp->io_status.information = information;
  CompleteRequest(irp);
  return status;
}

// Skipping hands this driver's own stack location to the lower device, so it sees the parameters
// unchanged. The request belongs to the lower device afterwards.
NtStatus PassDown(DeviceObject* device, Irp* irp) {
  SkipCurrentStackLocation(irp);
  return CallDriver(StateOf(device)->lower, irp);
}

NtStatus AddDevice(DriverObject* driver, DeviceObject* pdo) {
  DeviceObject* fdo = nullptr;
  NtStatus status = CreateDevice(driver, sizeof(CardState*), kDeviceTypeUnknown, &fdo);
  if (!IsSuccess(status)) return status;
  auto* state = new CardState;
  *static_cast<CardState**>(fdo->extension) = state;
  state->pdo = pdo;
  state->lower = AttachDeviceToStack(fdo, pdo);
  // Each driver in the stack needs a stack location of its own: above a device of size 1 this one
  // needs 2.
  fdo->stack_size = state->lower->stack_size + 1;
  status = RegisterDeviceInterface(pdo, kTestInterface, &state->link);
  if (!IsSuccess(status)) {
    // Undone in reverse order. The lower pointer is read from state, so the detach must come
    // before the delete.
    DetachDevice(state->lower);
    delete state;
    DeleteDevice(fdo);
    return status;
  }
  // Cleared last, once the stack and the interface are in place.
  fdo->flags &= ~kDoDeviceInitializing;
  return kStatusSuccess;
}

NtStatus Pnp(DeviceObject* device, Irp* irp) {
  CardState* state = StateOf(device);
  IoStackLocation* location = CurrentStackLocation(irp);
  switch (location->minor) {
    case kPnpStartDevice: {
      const ResourceList* resources = location->start.translated;
      // The start goes down first, and the port is read only after the lower device has reported
      // success. The lower device completes the request, so this branch only returns the status.
      CopyCurrentStackLocationToNext(irp);
      NtStatus status = CallDriver(state->lower, irp);
      if (!IsSuccess(status)) return status;
      std::uint64_t base = 0;
      if (resources != nullptr) {
        for (const auto& d : resources->descriptors) {
          // Takes the first port range and ignores later ones.
          if (d.type == ResourceType::kPort) {
            base = d.start;
            break;
          }
        }
      }
      std::string key;
      if (IsSuccess(OpenDeviceRegistryKey(state->pdo, &key))) {
        // Keeps the low four bits: a register value of 0x0012 is published as CardID 2.
        Registry().SetDword(key, "CardID", ReadPortUshort(base) & 0xF);
        Registry().SetDword(key, "PCBVer", 0x00010002);
        // Stored as a string beside two dwords, so a reader asking for a dword meets the wrong
        // type.
        Registry().SetString(key, "Label", "not a dword");
      }
      // Enabled after the registry values are written, so whoever finds the interface can already
      // read them. A key that cannot be opened does not fail the start.
      SetDeviceInterfaceState(state->link, true);
      ++Counters().starts;
      return status;
    }
    case kPnpRemoveDevice: {
      // The order matters: the interface goes away first, then the request goes down through
      // state->lower, and only then may the detach, the state and the device follow.
      SetDeviceInterfaceState(state->link, false);
      NtStatus status = PassDown(device, irp);
      DetachDevice(state->lower);
      delete state;
      DeleteDevice(device);
      ++Counters().removes;
      return status;
    }
    // Keeps the state and the attachment, so a later start can enable the same interface again.
    case kPnpStopDevice:
      SetDeviceInterfaceState(state->link, false);
      return PassDown(device, irp);
    default:
      return PassDown(device, irp);
  }
}

NtStatus Power(DeviceObject* device, Irp* irp) {
  // Must come before the stack location is skipped and the request handed on.
  StartNextPowerIrp(irp);
  SkipCurrentStackLocation(irp);
  return PowerCallDriver(StateOf(device)->lower, irp);
}

NtStatus Create(DeviceObject* device, Irp* irp) {
  CardState* state = StateOf(device);
  std::lock_guard<std::mutex> lock(state->mutex);
  // A second open is refused while the first lasts, and it is not counted in creates.
  if (state->open) return Complete(irp, kStatusAccessDenied);
  state->open = true;
  ++Counters().creates;
  return Complete(irp, kStatusSuccess);
}

// Does not free the card: only Close clears the open flag, so a new open is still refused between
// the two.
NtStatus Cleanup(DeviceObject*, Irp* irp) {
  ++Counters().cleanups;
  return Complete(irp, kStatusSuccess);
}

NtStatus Close(DeviceObject* device, Irp* irp) {
  CardState* state = StateOf(device);
  {
    // The flag is cleared before the request completes, so an open that follows the finished close
    // finds the card free.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->open = false;
  }
  ++Counters().closes;
  return Complete(irp, kStatusSuccess);
}

// Input and output share one system buffer, so an answer overwrites the input. The information
// value is the byte count reported to the caller.
NtStatus Control(DeviceObject*, Irp* irp) {
  IoStackLocation* location = CurrentStackLocation(irp);
  auto* buffer = static_cast<std::uint8_t*>(irp->system_buffer);
  std::uint32_t in = location->device_control.input_length;
  std::uint32_t out = location->device_control.output_length;
  switch (location->device_control.code) {
    case kControlEcho:
      // Changes only the bytes that fit both lengths but reports the input length: in 4 and out 2
      // raise two bytes and report 4. A byte of 0xFF wraps to 0.
      for (std::uint32_t i = 0; i < in && i < out; ++i) buffer[i] = static_cast<std::uint8_t>(buffer[i] + 1);
      return Complete(irp, kStatusSuccess, in);
    case kControlFail:
      // Writes a mark although the request fails, so a test can see whether the output of a failed
      // request reaches the caller.
      if (buffer != nullptr && out != 0) buffer[0] = 0xEE;
      return Complete(irp, kStatusInvalidDeviceState, out);
    case kControlWarn:
      if (out >= 2) {
        buffer[0] = 0xAB;
        buffer[1] = 0xCD;
      }
      return Complete(irp, kStatusDeviceBusy, out >= 2 ? 2 : 0);
    case kControlOverlong:
      if (out != 0) std::memset(buffer, 0x5A, out);
      // The count is fixed, so it exceeds the output length whenever that is below 4096.
      return Complete(irp, kStatusSuccess, 4096);
    default:
      return Complete(irp, kStatusInvalidDeviceRequest);
  }
}

}  // namespace

DriverCounters& Counters() {
  // One set for the process, never reset here, so the counts add up over cards and tests.
  static DriverCounters counters;
  return counters;
}

NtStatus TestDriverEntry(DriverObject* driver) {
  driver->add_device = AddDevice;
  driver->dispatch[kMajorPnp] = Pnp;
  driver->dispatch[kMajorPower] = Power;
  driver->dispatch[kMajorCreate] = Create;
  driver->dispatch[kMajorCleanup] = Cleanup;
  driver->dispatch[kMajorClose] = Close;
  driver->dispatch[kMajorDeviceControl] = Control;
  return kStatusSuccess;
}

}  // namespace ro730::os::testing

// The module form of the driver (for the machine's boot tests).
extern "C" __attribute__((visibility("default"))) ro730::kernel::NtStatus DriverEntry(
    ro730::kernel::DriverObject* driver) {
  return ro730::os::testing::TestDriverEntry(driver);
}
