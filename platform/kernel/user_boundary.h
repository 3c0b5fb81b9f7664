// The narrow boundary between user mode (platform/os) and the kernel layer: device interface enumeration,
// handles on devices within process contexts, buffered device control, registry reads and writes, and the
// loading of driver modules. Nothing else of the kernel layer is meant for user-mode code.
//
// Contract:
// - Every call is thread-safe. Requests run the driver's dispatch on the caller's thread.
// - A process context stands for one user-mode process. Every handle belongs to one. EndProcess() closes the
//   handles the process still holds (cleanup, then close, per handle, in the order they were opened) and
//   removes any user view the process still has mapped.
// - OpenInterface() checks the access setting of the device the interface belongs to (the card's bus device,
//   CardOptions::access in pnp.h) against the process's user, then runs the driver's create; a status the driver answers is handed back and no handle is made.
// - DeviceControl() has buffered semantics: the kernel allocates a system buffer of max(in, out) bytes, copies
//   `in` into it and hands it to the driver. When the driver completes with a status that is not an error,
//   min(information, out) bytes are copied back into `out` and `returned` is that count. On an error status
//   nothing is copied, `returned` is 0, and the caller maps the status with Win32ErrorFromStatus().
// - CloseHandle() runs the driver's cleanup, then its close, on the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/guid.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/status.h"

namespace ro730::kernel {

using ProcessId = std::uint32_t;
using HandleId = std::uint64_t;
constexpr HandleId kInvalidHandleId = 0;

// One enabled interface of a class, as user-mode enumeration shows it.
struct InterfaceInfo {
  std::string symbolic_path;  // opened with OpenInterface()
  std::string device_key;     // the device's registry key (Registry() path), read with ReadDeviceDword()
};

// The enabled interfaces of `interface_class`, in member-index order (the order of registration).
std::vector<InterfaceInfo> EnumerateInterfaces(const Guid& interface_class);

// Starts a process context for user `user_id` (the calling user by default). Ids are never reused.
ProcessId BeginProcess();
ProcessId BeginProcess(std::uint32_t user_id);
// Ends it: cleanup and close of its open handles, then removal of its leftover user views. Unknown ids are
// ignored.
void EndProcess(ProcessId process);

struct OpenResult {
  NtStatus status = kStatusUnsuccessful;
  HandleId handle = kInvalidHandleId;  // valid only when status is a success
};

// Opens the interface `symbolic_path` (case-insensitive) for `process`. A disabled or unknown interface gives
// kStatusObjectNameNotFound, a refused access kStatusAccessDenied, an unknown process kStatusInvalidHandle.
OpenResult OpenInterface(ProcessId process, const std::string& symbolic_path);

struct ControlResult {
  NtStatus status = kStatusUnsuccessful;
  std::uint32_t returned = 0;  // bytes copied back into `out`
};

// Sends device control `code` on `handle`. `in` may be null when in_length is 0, `out` when out_length is 0.
ControlResult DeviceControl(HandleId handle, std::uint32_t code, const void* in, std::uint32_t in_length,
                            void* out, std::uint32_t out_length);

// Cleanup, then close. kStatusInvalidHandle for an unknown or already closed handle.
NtStatus CloseHandle(HandleId handle);

// REG_DWORD `name` under the device key given by enumeration. kStatusObjectNameNotFound when the key or value
// is absent, kStatusInvalidParameter (mapped as a type mismatch) when it is not a DWORD.
NtStatus ReadDeviceDword(const std::string& device_key, const std::string& name, std::uint32_t* value);

// The registry store user mode writes and reads (for example the operator program's AppID keys) is
// Registry() from registry.h; device keys live in the same store.

// Driver modules. A module name without a slash is looked for in, in order: the folders of
// RO730_MODULE_PATH (colon-separated), the folder of the running binary, and build/bin under the current
// folder. FindModule() gives the full path or an empty string.
std::string FindModule(const std::string& file_name);

// Loads the driver module `file_name` (for example "libro730.so"), calls its entry symbol
// kDriverEntrySymbol and keeps the driver loaded. kStatusObjectNameNotFound when the module or the symbol is
// missing; otherwise the entry's status. A module already loaded is not loaded again (kStatusSuccess).
NtStatus LoadDriverModule(const std::string& file_name);

// The entry symbol every driver module exports: extern "C" NtStatus DriverEntry(DriverObject*).
inline constexpr const char kDriverEntrySymbol[] = "DriverEntry";

}  // namespace ro730::kernel
