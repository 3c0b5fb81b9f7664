// A function driver for the fake device, built as a module and loaded through the kernel's PnP manager.
#include "test_driver.h"

#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/pnp.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/resources.h"

namespace ro730::kernel::testing {
namespace {

TestExtension* Ext(DeviceObject* device) { return static_cast<TestExtension*>(device->extension); }

// Returns the status from the parameter rather than from the request, so the request is not
// touched again after CompleteRequest.
NtStatus Complete(Irp* irp, NtStatus status, std::uintptr_t information = 0) {
  irp->io_status.status = status;
  irp->io_status.information = information;
  CompleteRequest(irp);
  return status;
}

// Returning kStatusMoreProcessingRequired stops the completion here and leaves the request with
// this driver, so ForwardAndWait can still read its result and DispatchPnp must complete it a
// second time.
NtStatus SignalOnCompletion(DeviceObject*, Irp*, void* context) {
  static_cast<KernelEvent*>(context)->Set();
  return kStatusMoreProcessingRequired;
}

// Passes the request down and waits for the lower driver to complete it.
NtStatus ForwardAndWait(TestExtension* ext, Irp* irp) {
  KernelEvent done(EventType::kNotification, false);
  // The stack location is copied, not skipped as in PassDown, because a completion routine needs a
  // next location of its own to be stored in. The copy comes first, then the routine is set.
  CopyCurrentStackLocationToNext(irp);
  SetCompletionRoutine(irp, SignalOnCompletion, &done);
  NtStatus status = CallDriver(ext->lower, irp);
  if (status == kStatusPending || !done.IsSet()) done.Wait(5'000'000'000);
  // The result comes from the request, since CallDriver may have returned only kStatusPending.
  return irp->io_status.status;
}

// Hands this driver's own stack location to the lower driver, with no completion routine. Callers
// set any status they want before the call, because afterwards the request belongs to the drivers
// below.
NtStatus PassDown(TestExtension* ext, Irp* irp) {
  SkipCurrentStackLocation(irp);
  return CallDriver(ext->lower, irp);
}

// Sends a separate PnP request down the stack and leaves the 256 configuration bytes in
// ext->config, where StartHardware looks up the base addresses and the vendor number.
NtStatus ReadConfig(TestExtension* ext) {
  auto irp = AllocateIrp(ext->lower->stack_size);
  // PnP requests start as not supported. If no lower driver handles the read, this value survives
  // and the start fails instead of using an unfilled buffer.
  irp->io_status.status = kStatusNotSupported;
  KernelEvent done(EventType::kNotification, false);
  IoStackLocation* next = NextStackLocation(irp.get());
  next->major = kMajorPnp;
  next->minor = kPnpReadConfig;
  next->read_config.buffer = ext->config;
  next->read_config.length = 256;
  CallDriver(ext->lower, irp.get());
  irp->done.Wait(5'000'000'000);
  return irp->io_status.status;
}

// Runs when the line fires and returns false when the interrupt is not this device's: either bar0
// + 4 is zero, as StopHardware leaves it, or bit 0 of bar0 is clear. Otherwise it reads the code
// from bar0 + 6 and passes it to Dpc as the request's value. isr_calls also counts the calls that
// return false.
bool Isr(InterruptObject*, void* context) {
  auto* ext = static_cast<TestExtension*>(context);
  ext->isr_calls.fetch_add(1);
  ext->isr_thread_hash.store(std::hash<std::thread::id>()(std::this_thread::get_id()));
  if ((ReadPortUshort(ext->bar0 + 4) & 0xFF) == 0) return false;
  if ((ReadPortUshort(ext->bar0) & 1) == 0) return false;
  std::uint16_t code = ReadPortUshort(ext->bar0 + 6);
  WritePortUshort(ext->bar0 + 2, 1);
  RequestDpc(ext->self, nullptr, code);
  return true;
}

// Stores the code sent by Isr. The count keeps rising after the array is full: after 20 calls
// dpc_count is 20, but dpc_values holds only the first 16, so a reader must limit its index to
// kMaxDpcValues. The lock keeps value and count in step.
void Dpc(DeviceObject* device, Irp*, std::uintptr_t value) {
  TestExtension* ext = Ext(device);
  ext->values_lock.Acquire();
  if (ext->dpc_count < kMaxDpcValues) ext->dpc_values[ext->dpc_count] = value;
  ++ext->dpc_count;
  ext->values_lock.Release();
}

// Undoes StartHardware in reverse: the device is switched off first, then its handler is
// disconnected. The started flag makes repeated calls harmless, which matters because a removal
// may follow a stop or a surprise removal that already did this.
void StopHardware(TestExtension* ext) {
  if (!ext->started) return;
  WritePortUshort(ext->bar0 + 4, 0);
  DisconnectInterrupt(ext->interrupt);
  ext->interrupt = nullptr;
  ext->started = false;
}

// Needs the lower drivers to have started the device already, because it reads the configuration
// space through them. It then finds the two port ranges and the interrupt, connects Isr, enables
// the device, and only at the end announces the interface.
NtStatus StartHardware(TestExtension* ext, Irp* irp) {
  NtStatus status = ReadConfig(ext);
  if (!IsSuccess(status)) return status;
  IoStackLocation* location = CurrentStackLocation(irp);
  const ResourceList* raw = location->start.raw;
  const ResourceList* translated = location->start.translated;
  bool have_interrupt = false;
  InterruptConnection connection;
  for (std::size_t i = 0; i < raw->descriptors.size(); ++i) {
    const ResourceDescriptor& r = raw->descriptors[i];
    if (r.type == ResourceType::kPort) {
      for (int bar = 0; bar < 2; ++bar) {
        std::uint32_t value;
        std::memcpy(&value, ext->config + 0x10 + 4 * bar, 4);
        // The resource list does not say which range belongs to which base address, so each start
        // is compared with the registers at 0x10 and 0x14. The low two bits of a port base
        // register are flags: a register of 0xE001 masks to 0xE000 and matches a range starting
        // there.
        if ((value & ~3u) == static_cast<std::uint32_t>(r.start)) (bar == 0 ? ext->bar0 : ext->bar1) = r.start;
      }
    } else if (r.type == ResourceType::kInterrupt) {
      // Raw and translated lists run in parallel, so index i means the same resource in both. The
      // vector, level and affinity for connecting come from the translated entry, the latched flag
      // from the raw one.
      const ResourceDescriptor& t = translated->descriptors[i];
      have_interrupt = true;
      connection.vector = t.vector;
      connection.irql = static_cast<std::uint8_t>(t.level);
      connection.synchronize_irql = connection.irql;
      connection.mode = r.flags == kInterruptLatched ? InterruptMode::kLatched : InterruptMode::kLevelSensitive;
      connection.affinity = t.affinity;
    }
  }
  // Zero means no port range matched that base register.
  if (ext->bar0 == 0 || ext->bar1 == 0) return kStatusInsufficientResources;
  if (!have_interrupt) return kStatusIoDeviceError;
  connection.service = Isr;
  connection.context = ext;
  status = ConnectInterrupt(connection, &ext->interrupt);
  if (!IsSuccess(status)) {
    ErrorLogEntry entry;
    entry.device = ext->self;
    entry.major_function = kMajorPnp;
    entry.error_code = 0xC0DE0004;
    WriteErrorLogEntry(entry);
    return kStatusIoDeviceError;
  }
  // Enabled only once Isr is connected, so the device cannot raise an interrupt that nobody
  // handles.
  WritePortUshort(ext->bar0 + 4, 1);
  ext->started = true;
  std::string key;
  // The registry values are a by-product: if the key cannot be opened, the start still succeeds.
  // Configuration bytes FE FF are read in little-endian order as vendor 0xFFFE.
  if (IsSuccess(OpenDeviceRegistryKey(ext->pdo, &key))) {
    std::uint16_t vendor;
    std::memcpy(&vendor, ext->config, 2);
    Registry().SetDword(key, "Vendor", vendor);
    Registry().SetDword(key, "Started", 1);
  }
  SetDeviceInterfaceState(*ext->link, true);
  return kStatusSuccess;
}

// Starting works from the bottom up, so the request goes down first and the hardware is set up
// afterwards. Stopping and removal work from the top down, so the hardware is silenced before the
// request is passed on.
NtStatus DispatchPnp(DeviceObject* device, Irp* irp) {
  TestExtension* ext = Ext(device);
  switch (CurrentStackLocation(irp)->minor) {
    case kPnpStartDevice: {
      NtStatus status = ForwardAndWait(ext, irp);
      if (IsSuccess(status)) status = StartHardware(ext, irp);
      return Complete(irp, status);
    }
    case kPnpStopDevice:
      StopHardware(ext);
      irp->io_status.status = kStatusSuccess;
      return PassDown(ext, irp);
    case kPnpSurpriseRemoval:
      StopHardware(ext);
      SetDeviceInterfaceState(*ext->link, false);
      irp->io_status.status = kStatusSuccess;
      return PassDown(ext, irp);
    case kPnpRemoveDevice: {
      StopHardware(ext);
      SetDeviceInterfaceState(*ext->link, false);
      irp->io_status.status = kStatusSuccess;
      // The order matters from here on: ext->lower is needed to pass the request down and to
      // detach, the MDL goes before the buffer it describes, and the extension is destroyed before
      // DeleteDevice releases the memory it lives in. The status is kept in a local for the same
      // reason.
      NtStatus status = PassDown(ext, irp);
      DetachDevice(ext->lower);
      FreeMdl(ext->mdl);
      FreeContiguousMemory(ext->buffer);
      delete ext->link;
      ext->~TestExtension();
      DeleteDevice(device);
      return status;
    }
    case kPnpQueryStopDevice:
    case kPnpQueryRemoveDevice:
    case kPnpCancelStopDevice:
    case kPnpCancelRemoveDevice:
      irp->io_status.status = kStatusSuccess;
      return PassDown(ext, irp);
    default:
      // The status is left as it came, so an unknown request is not reported as handled by this
      // driver.
      return PassDown(ext, irp);
  }
}

NtStatus DispatchPower(DeviceObject* device, Irp* irp) {
  TestExtension* ext = Ext(device);
  IoStackLocation* location = CurrentStackLocation(irp);
  if (location->minor == kPowerSet && location->power.type == PowerType::kDevice) {
    SetPowerState(device, static_cast<DevicePowerState>(location->power.state));
  }
  // Must come before the skip, while the current stack location is still this driver's.
  StartNextPowerIrp(irp);
  SkipCurrentStackLocation(irp);
  return PowerCallDriver(ext->lower, irp);
}

NtStatus DispatchSystemControl(DeviceObject* device, Irp* irp) { return PassDown(Ext(device), irp); }

// The exchange from 0 to 1 lets one open through at a time. A refused open leaves the count
// unchanged, and DispatchClose brings it back to 0.
NtStatus DispatchCreate(DeviceObject* device, Irp* irp) {
  int expected = 0;
  if (!Ext(device)->open_count.compare_exchange_strong(expected, 1)) {
    return Complete(irp, kStatusInsufficientResources);
  }
  return Complete(irp, kStatusSuccess);
}

// Removes a mapping the caller left behind, so the next opener can map the buffer again.
NtStatus DispatchCleanup(DeviceObject* device, Irp* irp) {
  TestExtension* ext = Ext(device);
  if (ext->view != 0) {
    UnmapLockedPagesUser(ext->view, ext->mdl);
    ext->view = 0;
  }
  return Complete(irp, kStatusSuccess);
}

NtStatus DispatchClose(DeviceObject* device, Irp* irp) {
  Ext(device)->open_count.fetch_sub(1);
  return Complete(irp, kStatusSuccess);
}

struct SectionProbe {
  TestExtension* ext;
  std::uint64_t count_inside;
  bool seen_waiting;
};

// Runs under the interrupt's lock. It raises the interrupt, then spins until the interrupt thread
// is blocked on that lock, so the service count is read while Isr is still held out. The
// five-second bound turns a missing interrupt into seen_waiting = false instead of a hang.
bool RaiseInSection(void* context) {
  auto* probe = static_cast<SectionProbe*>(context);
  WritePortUshort(probe->ext->bar0 + 6, 0x77);
  Nanoseconds until = RealClock().Now() + 5'000'000'000;
  while (!LineWaitingForLock(probe->ext->interrupt) && RealClock().Now() < until) std::this_thread::yield();
  probe->seen_waiting = LineWaitingForLock(probe->ext->interrupt);
  probe->count_inside = ServiceCount(probe->ext->interrupt);
  return true;
}

NtStatus DispatchDeviceControl(DeviceObject* device, Irp* irp) {
  TestExtension* ext = Ext(device);
  IoStackLocation* location = CurrentStackLocation(irp);
  auto* buffer = static_cast<std::uint8_t*>(irp->system_buffer);
  std::uint32_t in = location->device_control.input_length;
  std::uint32_t out = location->device_control.output_length;
  // Input and output share one system buffer, sized for the longer of the two. Each code must
  // therefore read its input before writing its answer.
  std::uint32_t size = in > out ? in : out;
  switch (location->device_control.code) {
    case kCodeFill: {
      if (in < 4) return Complete(irp, kStatusBufferTooSmall);
      std::uint32_t information;
      std::memcpy(&information, buffer, 4);
      for (std::uint32_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(0xA0 + i);
      return Complete(irp, kStatusSuccess, information);
    }
    case kCodeFail: {
      if (in < 4) return Complete(irp, kStatusBufferTooSmall);
      NtStatus status;
      std::memcpy(&status, buffer, 4);
      std::memset(buffer, 0xEE, size);
      return Complete(irp, status, size);
    }
    case kCodeMap: {
      if (out < 12) return Complete(irp, kStatusBufferTooSmall);
      // Only one view exists at a time. A null MDL, left when AddDevice could not allocate one, is
      // also answered as busy.
      if (ext->view != 0 || ext->mdl == nullptr) return Complete(irp, kStatusDeviceBusy, 0);
      std::uint64_t view = MapLockedPagesUser(ext->mdl);
      if (view == 0) return Complete(irp, kStatusInsufficientResources);
      ext->view = view;
      std::uint32_t bytes = static_cast<std::uint32_t>(ext->buffer_size);
      std::memcpy(buffer, &view, 8);
      std::memcpy(buffer + 8, &bytes, 4);
      return Complete(irp, kStatusSuccess, 12);
    }
    case kCodeUnmap:
      if (ext->view != 0) UnmapLockedPagesUser(ext->view, ext->mdl);
      ext->view = 0;
      return Complete(irp, kStatusSuccess);
    case kCodeRaiseInSection: {
      // Nine bytes hold the 8-byte count and the 1-byte flag. The interrupt is null before a start
      // and after a stop.
      if (out < 9 || ext->interrupt == nullptr) return Complete(irp, kStatusInvalidDeviceRequest);
      SectionProbe probe{ext, 0, false};
      SynchronizeExecution(ext->interrupt, RaiseInSection, &probe);
      std::memcpy(buffer, &probe.count_inside, 8);
      buffer[8] = probe.seen_waiting ? 1 : 0;
      return Complete(irp, kStatusSuccess, 9);
    }
    default:
      return Complete(irp, kStatusInvalidDeviceRequest);
  }
}

NtStatus AddDevice(DriverObject* driver, DeviceObject* pdo) {
  DeviceObject* device;
  NtStatus status = CreateDevice(driver, sizeof(TestExtension), kDeviceTypeUnknown, &device);
  if (!IsSuccess(status)) return status;
  // The empty parentheses zero the members first; the later tests for a null buffer, a zero base
  // address and a zero view depend on it. The object lives inside the device's memory, so it is
  // ended by an explicit destructor call, never by delete.
  auto* ext = new (device->extension) TestExtension();
  ext->self = device;
  ext->pdo = pdo;
  // Like a card driver: try a large buffer, then smaller ones.
  for (std::size_t pages = 16; pages >= 4 && ext->buffer == nullptr; --pages) {
    ext->buffer = AllocateContiguousMemory(pages * kPageSize, 0x8000000);
    if (ext->buffer != nullptr) ext->buffer_size = pages * kPageSize;
  }
  if (ext->buffer == nullptr) {
    ext->~TestExtension();
    DeleteDevice(device);
    return kStatusInsufficientResources;
  }
  std::memset(ext->buffer, 0, ext->buffer_size);
  ext->link = new std::string;
  status = RegisterDeviceInterface(pdo, kTestInterface, ext->link);
  if (!IsSuccess(status)) {
    FreeContiguousMemory(ext->buffer);
    delete ext->link;
    ext->~TestExtension();
    DeleteDevice(device);
    return status;
  }
  // Attached only after the last step that can fail, so no error path has to detach.
  ext->lower = AttachDeviceToStack(device, pdo);
  ext->mdl = AllocateMdl(ext->buffer, ext->buffer_size);
  if (ext->mdl != nullptr) BuildMdlForNonPagedPool(ext->mdl);
  InitializeDpcRequest(device, Dpc);
  device->flags |= kDoDirectIo;
  // Cleared last, because a device still marked as initializing is not open to requests from
  // above.
  device->flags &= ~kDoDeviceInitializing;
  DebugPrint("TEST: device added\n");
  return kStatusSuccess;
}

}  // namespace
}  // namespace ro730::kernel::testing

// C linkage keeps the name unmangled so that it can be looked up in the module. Only the tables
// are filled here; devices come later, through AddDevice.
extern "C" ro730::kernel::NtStatus DriverEntry(ro730::kernel::DriverObject* driver) {
  using namespace ro730::kernel;
  using namespace ro730::kernel::testing;
  driver->dispatch[kMajorCreate] = DispatchCreate;
  driver->dispatch[kMajorCleanup] = DispatchCleanup;
  driver->dispatch[kMajorClose] = DispatchClose;
  driver->dispatch[kMajorDeviceControl] = DispatchDeviceControl;
  driver->dispatch[kMajorPnp] = DispatchPnp;
  driver->dispatch[kMajorPower] = DispatchPower;
  driver->dispatch[kMajorSystemControl] = DispatchSystemControl;
  driver->add_device = AddDevice;
  return kStatusSuccess;
}
