// The device extension of one card: the kernel objects of the frame (device links, removal count, power
// state, BARs, interface, request mutex, interrupt, shared buffer and its user view) around the card context
// the routines work on.
//
// Contract: built by AddDevice with placement new in the zeroed extension. The removal gives back what it holds
// on the heap but leaves the object in place, since handles opened before may still reach it (they are
// refused); its memory belongs to the kernel's device object. `started` is true from a successful start to
// the next stop; the stop runs once per start and a second one does nothing. The request mutex is held for a
// whole device-control request; the start and stop take it while they change the interrupt object.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/kernel/memory.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/sync.h"
#include "sources/driver/card_context.h"
#include "sources/driver/kernel_ports.h"

namespace ro730::driver {

struct BarEntry {
  void* mapped = nullptr;   // memory BARs only
  std::uint64_t address = 0;
  std::uint32_t length = 0;
  bool is_io = false;
};

struct DeviceExtension {
  DeviceExtension() : card(&ports) {}

  kernel::DeviceObject* self = nullptr;
  kernel::DeviceObject* lower = nullptr;
  kernel::DeviceObject* pdo = nullptr;

  // Removal: outstanding requests (1 at creation), signalled when it reaches 0.
  std::atomic<std::int32_t> outstanding{1};
  kernel::KernelEvent remove_event{kernel::EventType::kNotification, false};
  std::atomic<bool> removing{false};

  std::atomic<int> power_state{kernel::kDeviceD0};

  BarEntry bars[6];
  std::string interface_link;
  kernel::FastMutex request_mutex;
  std::atomic<bool> started{false};
  bool counted = false;  // counted in the started-card count

  std::atomic<std::int32_t> open_count{0};

  // Shared buffer and the one user view of it, with the process that mapped it.
  kernel::Mdl* mdl = nullptr;
  void* buffer = nullptr;
  std::uint32_t buffer_size = 0;
  std::uint64_t view = 0;
  kernel::ProcessContext* view_owner = nullptr;

  KernelPorts ports;
  CardContext card;
};

inline DeviceExtension* Extension(kernel::DeviceObject* device) {
  return static_cast<DeviceExtension*>(device->extension);
}

// Frame operations shared by the frame's files.
bool IoIncrement(DeviceExtension* ext);
void IoDecrement(DeviceExtension* ext);
void LogError(DeviceExtension* ext, std::uint32_t code);
kernel::NtStatus InitCard(DeviceExtension* ext);
void StopDevice(DeviceExtension* ext);
// Frees the shared buffer and its MDL (removal).
void FreeCardResources(DeviceExtension* ext);
// Interrupt service routine and DPC.
bool InterruptService(kernel::InterruptObject* interrupt, void* context);
void DpcForIsr(kernel::DeviceObject* device, kernel::Irp* irp, std::uintptr_t value);

kernel::NtStatus DispatchCreate(kernel::DeviceObject* device, kernel::Irp* irp);
kernel::NtStatus DispatchClose(kernel::DeviceObject* device, kernel::Irp* irp);
kernel::NtStatus DispatchCleanup(kernel::DeviceObject* device, kernel::Irp* irp);
kernel::NtStatus DispatchReadWrite(kernel::DeviceObject* device, kernel::Irp* irp);
kernel::NtStatus DispatchDeviceControl(kernel::DeviceObject* device, kernel::Irp* irp);
kernel::NtStatus DispatchPnp(kernel::DeviceObject* device, kernel::Irp* irp);
kernel::NtStatus DispatchPower(kernel::DeviceObject* device, kernel::Irp* irp);

// Completes `irp` with `status` and `information`; answers the status.
kernel::NtStatus CompleteIrp(kernel::Irp* irp, kernel::NtStatus status, std::uintptr_t information = 0);

// Started cards of the driver.
extern std::atomic<std::int32_t> g_started_cards;

}  // namespace ro730::driver
