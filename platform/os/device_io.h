// Handles on devices: open by interface path, buffered device control, close.
//
// Contract:
// - CreateDeviceFile opens an existing device interface (a path from GetDeviceInterfaceDetail) for reading and
//   writing in the current process context (process.h); whether a second handle is allowed is the driver's
//   choice. Failure: kInvalidHandle, last error from the kernel's status table.
// - DeviceIoControl sends one control request and blocks until the driver completes it. Buffered: the input
//   is copied in, and on a status that is not an error min(driver's count, out_length) bytes are copied back
//   into `out` and *returned (when given) is that count. It returns true for a success status; for a warning
//   status false with the data copied; for an error status false with nothing copied and *returned 0; on
//   false the last error comes from the kernel's status table.
// - CloseHandle runs the driver's cleanup and close. An unknown or closed handle: false, kErrorInvalidHandle.
// - Handles may be used from any thread; calls on one handle are serialised by the driver, not here.
#pragma once

#include <cstdint>

namespace ro730::os {

using Handle = std::uint64_t;
inline constexpr Handle kInvalidHandle = ~Handle{0};

Handle CreateDeviceFile(const char* path);
bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t in_length, void* out,
                     std::uint32_t out_length, std::uint32_t* returned);
bool CloseHandle(Handle handle);

}  // namespace ro730::os
