// The module's entry and the creation of a card's device: dispatch table, device extension, shared status
// buffer, device interface, attachment to the card's stack.
#include <cstring>
#include <new>

#include "platform/kernel/guid.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/pnp.h"
#include "ro730/request.h"
#include "sources/driver/device_extension.h"

namespace ro730::driver {

std::atomic<std::int32_t> g_started_cards{0};

namespace {

using kernel::NtStatus;

constexpr int kMostBufferPages = 256;
constexpr int kFewestBufferPages = 61;
constexpr std::uint64_t kBufferHighestAddress = 0x8000000;

// Skipping the stack location lets the lower driver see the same parameters; the request is not
// completed here.
NtStatus PassDownUnchanged(kernel::DeviceObject* device, kernel::Irp* irp) {
  kernel::SkipCurrentStackLocation(irp);
  return kernel::CallDriver(Extension(device)->lower, irp);
}

// Frees nothing, but as in WDM a driver must register an unload routine to be unloadable.
void Unload(kernel::DriverObject*) {}

// The largest physically contiguous buffer below the limit, from 256 pages down to 61; zeroed, since it is
// mapped into a user process whole.
void AllocateSharedBuffer(DeviceExtension* ext) {
  // Takes the first size that succeeds. If even 61 pages fail, ext->buffer is not set, and
  // AddDevice fails on a null buffer.
  for (int pages = kMostBufferPages; pages >= kFewestBufferPages; --pages) {
    const std::size_t bytes = static_cast<std::size_t>(pages) * kernel::kPageSize;
    void* memory = kernel::AllocateContiguousMemory(bytes, kBufferHighestAddress);
    if (memory != nullptr) {
      std::memset(memory, 0, bytes);
      ext->buffer = memory;
      ext->buffer_size = static_cast<std::uint32_t>(bytes);
      return;
    }
  }
}

void FreeSharedBuffer(DeviceExtension* ext) {
  // The MDL describes the buffer's pages, so it goes first. Clearing the pointers makes a second
  // call free nothing and withdraws the card's copy of the address.
  if (ext->mdl != nullptr) kernel::FreeMdl(ext->mdl);
  if (ext->buffer != nullptr) kernel::FreeContiguousMemory(ext->buffer);
  ext->mdl = nullptr;
  ext->buffer = nullptr;
  ext->buffer_size = 0;
  ext->card.shared_buffer = nullptr;
  ext->card.shared_buffer_size = 0;
}

// Adapts InitCard to the callback stored in the card context; the context pointer is the extension
// set in AddDevice.
void Reinitialise(void* context) { InitCard(static_cast<DeviceExtension*>(context)); }

// Creates one card's device. Each step whose failure ends the call comes before the attachment, so
// the error paths undo only the buffer, the extension and the device, in reverse order, and need
// no detach.
NtStatus AddDevice(kernel::DriverObject* driver, kernel::DeviceObject* pdo) {
  kernel::DeviceObject* fdo = nullptr;
  NtStatus status = kernel::CreateDevice(driver, sizeof(DeviceExtension), kernel::kDeviceTypeUnknown, &fdo);
  if (!kernel::IsSuccess(status)) return status;
  // The extension's memory belongs to the device object, so it is constructed in place and its
  // destructor must be called by hand before DeleteDevice.
  auto* ext = new (fdo->extension) DeviceExtension();
  ext->self = fdo;
  ext->pdo = pdo;
  ext->card.reinitialise = Reinitialise;
  ext->card.reinitialise_context = ext;

  AllocateSharedBuffer(ext);
  if (ext->buffer == nullptr) {
    ext->~DeviceExtension();
    kernel::DeleteDevice(fdo);
    return kernel::kStatusInsufficientResources;
  }
  kernel::Guid interface_class;
  kernel::ParseGuid(kDeviceInterfaceClass, &interface_class);
  status = kernel::RegisterDeviceInterface(pdo, interface_class, &ext->interface_link);
  if (!kernel::IsSuccess(status)) {
    FreeSharedBuffer(ext);
    ext->~DeviceExtension();
    kernel::DeleteDevice(fdo);
    return status;
  }
  ext->lower = kernel::AttachDeviceToStack(fdo, pdo);
  ext->mdl = kernel::AllocateMdl(ext->buffer, ext->buffer_size);
  // Not fatal, unlike a missing buffer: card.shared_buffer is set only with an MDL, and mapping
  // does nothing while mdl is null.
  if (ext->mdl == nullptr) {
    FreeSharedBuffer(ext);  // the card runs without a shared buffer
  } else {
    kernel::BuildMdlForNonPagedPool(ext->mdl);
    ext->card.shared_buffer = static_cast<std::uint8_t*>(ext->buffer);
    ext->card.shared_buffer_size = ext->buffer_size;
  }
  ext->power_state = kernel::kDeviceD0;
  kernel::SetPowerState(fdo, kernel::kDeviceD0);
  kernel::InitializeDpcRequest(fdo, DpcForIsr);
  fdo->flags |= kernel::kDoDirectIo;
  // Cleared at the end because the I/O manager refuses opens of the device while this flag is set.
  fdo->flags &= ~kernel::kDoDeviceInitializing;
  return kernel::kStatusSuccess;
}

}  // namespace

bool IoIncrement(DeviceExtension* ext) {
  // Count first, then test: in the other order a removal could begin and find no outstanding
  // request before this one was counted.
  ext->outstanding.fetch_add(1);
  if (ext->removing.load()) {
    IoDecrement(ext);
    return false;
  }
  return true;
}

void IoDecrement(DeviceExtension* ext) {
  // fetch_sub returns the previous count, so 1 means this call brought it to zero and must set the
  // event.
  if (ext->outstanding.fetch_sub(1) == 1) ext->remove_event.Set();
}

void FreeCardResources(DeviceExtension* ext) { FreeSharedBuffer(ext); }

}  // namespace ro730::driver

extern "C" __attribute__((visibility("default"))) ro730::kernel::NtStatus DriverEntry(
    ro730::kernel::DriverObject* driver) {
  using namespace ro730;
  driver->dispatch[kernel::kMajorCreate] = driver::DispatchCreate;
  driver->dispatch[kernel::kMajorClose] = driver::DispatchClose;
  driver->dispatch[kernel::kMajorCleanup] = driver::DispatchCleanup;
  driver->dispatch[kernel::kMajorRead] = driver::DispatchReadWrite;
  driver->dispatch[kernel::kMajorWrite] = driver::DispatchReadWrite;
  driver->dispatch[kernel::kMajorDeviceControl] = driver::DispatchDeviceControl;
  driver->dispatch[kernel::kMajorPnp] = driver::DispatchPnp;
  driver->dispatch[kernel::kMajorPower] = driver::DispatchPower;
  // System control (WMI) requests are not handled here, so they go down the stack.
  driver->dispatch[kernel::kMajorSystemControl] = driver::PassDownUnchanged;
  driver->unload = driver::Unload;
  driver->add_device = driver::AddDevice;
  driver::g_started_cards = 0;
  return kernel::kStatusSuccess;
}
