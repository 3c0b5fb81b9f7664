/*
 * Puts a user-mode face on the kernel's open, control and close calls. Arguments are checked here
 * first, then the request goes to the kernel, and a status that is not a success becomes a false
 * or invalid result with its error number in the thread's last error. A handle is the kernel's own
 * id under another type, so no table of handles is kept here.
 */
#include "platform/os/device_io.h"

#include "platform/kernel/status.h"
#include "platform/kernel/user_boundary.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"

namespace ro730::os {
namespace {

void SetStatusError(kernel::NtStatus status) { SetLastError(kernel::Win32ErrorFromStatus(status)); }

}  // namespace

Handle CreateDeviceFile(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    SetLastError(kernel::kErrorFileNotFound);
    return kInvalidHandle;
  }
  kernel::OpenResult result = kernel::OpenInterface(CurrentProcess(), path);
  if (!kernel::IsSuccess(result.status) || result.handle == kernel::kInvalidHandleId) {
    // A warning still makes a handle in the kernel; an open that did not succeed must not leave one behind.
    if (result.handle != kernel::kInvalidHandleId) kernel::CloseHandle(result.handle);
    // A success status that came without a handle is still a failed open, so the general
    // unsuccessful status is translated in its place.
    SetStatusError(kernel::IsSuccess(result.status) ? kernel::kStatusUnsuccessful : result.status);
    return kInvalidHandle;
  }
  ArmProgramEnd();
  return static_cast<Handle>(result.handle);
}

bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t in_length, void* out,
                     std::uint32_t out_length, std::uint32_t* returned) {
  // Cleared first so that the early returns below also leave a defined count.
  if (returned != nullptr) *returned = 0;
  if (handle == kInvalidHandle || handle == 0) {
    SetLastError(kernel::kErrorInvalidHandle);
    return false;
  }
  // A null buffer is accepted with length 0, for requests that carry no data in that direction.
  if ((in == nullptr && in_length != 0) || (out == nullptr && out_length != 0)) {
    SetLastError(kernel::kErrorInvalidParameter);
    return false;
  }
  kernel::ControlResult result =
      kernel::DeviceControl(static_cast<kernel::HandleId>(handle), code, in, in_length, out, out_length);
  // Stored before the status is tested: a warning makes this function return false although data
  // was copied, and the caller needs its length.
  if (returned != nullptr) *returned = result.returned;  // the kernel reports 0 for an error status
  if (!kernel::IsSuccess(result.status)) {
    SetStatusError(result.status);
    return false;
  }
  return true;
}

bool CloseHandle(Handle handle) {
  if (handle == kInvalidHandle || handle == 0) {
    SetLastError(kernel::kErrorInvalidHandle);
    return false;
  }
  kernel::NtStatus status = kernel::CloseHandle(static_cast<kernel::HandleId>(handle));
  if (!kernel::IsSuccess(status)) {
    SetStatusError(status);
    return false;
  }
  return true;
}

}  // namespace ro730::os
