// The entry points of an opened card: create (one handle per card), cleanup (which removes the caller's view
// of the shared buffer, in the process that mapped it), close, read and write (refused), and device control,
// the frame around the dispatcher table.
#include "platform/kernel/memory.h"
#include "sources/driver/device_extension.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/request_block.h"

namespace ro730::driver {
namespace {

using kernel::NtStatus;

// Map and unmap of the shared buffer for one request, in the process of the handle it came on.
class FrameViews final : public SharedBufferViews {
 public:
  FrameViews(DeviceExtension* ext, kernel::ProcessContext* process) : ext_(ext), process_(process) {}

  void Map(Answer* answer) override {
    if (ext_->view != 0 || ext_->mdl == nullptr) return;
    const std::uint64_t view = kernel::MapLockedPagesUser(ext_->mdl);
    if (view == 0) return;
    ext_->view = view;
    ext_->view_owner = process_;
    answer->values[0] = static_cast<std::int32_t>(view & 0xFFFFFFFFu);
    answer->values[1] = static_cast<std::int32_t>(ext_->buffer_size);
    answer->values[2] = static_cast<std::int32_t>(view >> 32);
    answer->count = 3;
  }

  void Unmap() override { UnmapIfOwner(ext_, process_); }

  static void UnmapIfOwner(DeviceExtension* ext, kernel::ProcessContext* process) {
    if (ext->view == 0 || ext->mdl == nullptr || ext->view_owner != process) return;
    kernel::UnmapLockedPagesUser(ext->view, ext->mdl);
    ext->view = 0;
    ext->view_owner = nullptr;
  }

 private:
  DeviceExtension* ext_;
  kernel::ProcessContext* process_;
};

kernel::ProcessContext* ProcessOf(kernel::Irp* irp) {
  kernel::FileObject* file = kernel::CurrentStackLocation(irp)->file;
  return file == nullptr ? nullptr : file->process;
}

}  // namespace

NtStatus CompleteIrp(kernel::Irp* irp, NtStatus status, std::uintptr_t information) {
  irp->io_status.status = status;
  irp->io_status.information = information;
  kernel::CompleteRequest(irp);
  return status;
}

NtStatus DispatchCreate(kernel::DeviceObject* device, kernel::Irp* irp) {
  DeviceExtension* ext = Extension(device);
  std::int32_t closed = 0;
  if (ext == nullptr || !ext->open_count.compare_exchange_strong(closed, 1)) {
    return CompleteIrp(irp, kernel::kStatusInsufficientResources);
  }
  return CompleteIrp(irp, kernel::kStatusSuccess);
}

NtStatus DispatchCleanup(kernel::DeviceObject* device, kernel::Irp* irp) {
  DeviceExtension* ext = Extension(device);
  // Cleanup runs in the process that closes its handle; the view is removed there, under the request mutex
  // so that no MAP or snapshot of another request runs beside it.
  ext->request_mutex.Acquire();
  FrameViews::UnmapIfOwner(ext, ProcessOf(irp));
  ext->request_mutex.Release();
  return CompleteIrp(irp, kernel::kStatusSuccess);
}

NtStatus DispatchClose(kernel::DeviceObject* device, kernel::Irp* irp) {
  DeviceExtension* ext = Extension(device);
  std::int32_t open = ext->open_count.load();
  while (open > 0 && !ext->open_count.compare_exchange_weak(open, open - 1)) {
  }
  if (open <= 0) return CompleteIrp(irp, kernel::kStatusDeviceNotReady);
  return CompleteIrp(irp, kernel::kStatusSuccess);
}

NtStatus DispatchReadWrite(kernel::DeviceObject*, kernel::Irp* irp) {
  return CompleteIrp(irp, kernel::kStatusNotImplemented);
}

NtStatus DispatchDeviceControl(kernel::DeviceObject* device, kernel::Irp* irp) {
  DeviceExtension* ext = Extension(device);
  kernel::IoStackLocation* location = kernel::CurrentStackLocation(irp);
  auto* block = static_cast<std::uint8_t*>(irp->system_buffer);
  // The block is read and written in place: both buffers must hold all of it.
  if (block == nullptr || location->device_control.input_length < kRequestBlockBytes ||
      location->device_control.output_length < kRequestBlockBytes) {
    return CompleteIrp(irp, kernel::kStatusInvalidParameter);
  }
  ext->request_mutex.Acquire();
  if (!IoIncrement(ext)) {
    ext->request_mutex.Release();
    return CompleteIrp(irp, kernel::kStatusDeletePending);
  }
  NtStatus status = kernel::kStatusSuccess;
  std::uintptr_t information = kRequestBlockBytes;
  if (!ext->started) {
    // A stopped card has no interrupt to synchronise its DPRAM accesses with.
    status = kernel::kStatusDeviceNotReady;
    information = 0;
  } else {
    FrameViews views(ext, ProcessOf(irp));
    if (!RunRequest(ext->card, &views, location->device_control.code, block)) {
      status = kernel::kStatusInvalidDeviceRequest;
    }
  }
  IoDecrement(ext);
  ext->request_mutex.Release();
  return CompleteIrp(irp, status, information);
}

}  // namespace ro730::driver
