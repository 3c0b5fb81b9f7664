/*
 * User-mode calls are turned into driver requests here: opening an interface sends a create, a
 * control call sends a device control, and closing sends cleanup followed by close. One mutex
 * guards the process and handle tables, and it is released before any request is sent, because a
 * request may block. Each handle has its own lock that control calls share and the close takes
 * exclusively, so a close waits for the calls holding it. A handle owns one device reference from
 * its opening until its close.
 */
#include "platform/kernel/user_boundary.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/kernel/internal.h"
#include "platform/kernel/objects.h"

namespace ro730::kernel {
namespace {

thread_local ProcessContext* t_process = nullptr;

// Handles are held by shared_ptr, so a call that has looked one up keeps it alive after it leaves
// the table. Requests carry a pointer to the embedded file object, which therefore has to stay at
// one address.
struct Handle {
  HandleId id = 0;
  ProcessContext* process = nullptr;
  DeviceObject* device = nullptr;  // referenced
  FileObject file;
  std::shared_mutex in_flight;     // shared by requests, exclusive by the close
};

struct Processes {
  std::mutex mutex;
  std::map<ProcessId, std::unique_ptr<ProcessContext>> by_id;
  std::map<HandleId, std::shared_ptr<Handle>> handles;
  ProcessId next_process = 1;
  HandleId next_handle = 1;
};

Processes& State() {
  static Processes state;
  return state;
}

// Sends a request of `major` for `file` down `device` in the file's process and answers its final status.
NtStatus SendFileRequest(DeviceObject* device, FileObject* file, std::uint8_t major, void* buffer,
                         std::uint32_t code, std::uint32_t in_length, std::uint32_t out_length,
                         std::uintptr_t* information) {
  // Driver code that runs on this thread sees the file's process as the current one; the previous
  // process is restored on every return.
  ScopedProcess in_process(file->process);
  auto irp = AllocateIrp(device->stack_size);
  irp->io_status.status = kStatusSuccess;
  irp->system_buffer = buffer;
  IoStackLocation* next = NextStackLocation(irp.get());
  next->major = major;
  next->file = file;
  next->device_control.code = code;
  next->device_control.input_length = in_length;
  next->device_control.output_length = out_length;
  // The immediate result is ignored because the driver may complete the request later; the final
  // status is read from the request after the wait.
  CallDriver(device, irp.get());
  if (!WaitForCompletion(irp.get(), "user")) {
    // The driver may still complete the request after the wait has given up, so ownership is let
    // go without freeing it.
    irp.release();
    return kStatusTimeout;
  }
  if (information != nullptr) *information = irp->io_status.information;
  return irp->io_status.status;
}

std::shared_ptr<Handle> FindHandle(HandleId id) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto it = State().handles.find(id);
  return it == State().handles.end() ? nullptr : it->second;
}

// The caller must already have removed the handle from the table, or never have added it, so that
// this runs once per handle.
void CloseTaken(const std::shared_ptr<Handle>& handle) {
  std::unique_lock<std::shared_mutex> exclusive(handle->in_flight);
  // A deleted device gets no further requests, but the handle's reference is still given back
  // below.
  if (!handle->device->state->deleted.load()) {
    SendFileRequest(handle->device, &handle->file, kMajorCleanup, nullptr, 0, 0, 0, nullptr);
    SendFileRequest(handle->device, &handle->file, kMajorClose, nullptr, 0, 0, 0, nullptr);
  }
  DereferenceDevice(handle->device);
}

}  // namespace

ProcessContext* CurrentProcess() { return t_process; }

// The previous value is kept so that scopes can nest; they must end in reverse order on the thread
// that began them.
ScopedProcess::ScopedProcess(ProcessContext* process) : previous_(t_process) { t_process = process; }
ScopedProcess::~ScopedProcess() { t_process = previous_; }

std::vector<InterfaceInfo> EnumerateInterfaces(const Guid& interface_class) {
  std::vector<InterfaceInfo> found;
  for (const auto& entry : EnabledInterfaces(interface_class)) found.push_back({entry.link, entry.key});
  return found;
}

ProcessId BeginProcess() { return BeginProcess(static_cast<std::uint32_t>(getuid())); }

ProcessId BeginProcess(std::uint32_t user_id) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto process = std::make_unique<ProcessContext>();
  // Ids count up from 1 and are not reused.
  process->id = State().next_process++;
  process->user = user_id;
  ProcessId id = process->id;
  State().by_id[id] = std::move(process);
  return id;
}

void EndProcess(ProcessId id) {
  std::unique_ptr<ProcessContext> process;
  std::vector<std::shared_ptr<Handle>> handles;
  {
    // The process and its handles are taken out under the lock and closed after it is released.
    // The context is held locally until the function returns, because the file objects still point
    // to it during cleanup and close. A second call for the same id finds nothing and returns.
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().by_id.find(id);
    if (it == State().by_id.end()) return;
    process = std::move(it->second);
    State().by_id.erase(it);
    for (auto h = State().handles.begin(); h != State().handles.end();) {
      if (h->second->process == process.get()) {
        handles.push_back(h->second);
        h = State().handles.erase(h);
      } else {
        ++h;
      }
    }
  }
  for (const auto& handle : handles) CloseTaken(handle);  // in opening order (ids ascend)
  RemoveProcessViews(process.get());
}

void EndAllProcessesForTests() {
  std::vector<ProcessId> ids;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The ids are copied first because EndProcess() locks the same mutex and erases from this map.
    for (const auto& [id, process] : State().by_id) ids.push_back(id);
  }
  for (ProcessId id : ids) EndProcess(id);
}

OpenResult OpenInterface(ProcessId process_id, const std::string& symbolic_path) {
  OpenResult result;
  ProcessContext* process;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().by_id.find(process_id);
    if (it == State().by_id.end()) {
      result.status = kStatusInvalidHandle;
      return result;
    }
    process = it->second.get();
  }
  DeviceObject* device = InterfaceDevice(symbolic_path);
  if (device == nullptr) {
    result.status = kStatusObjectNameNotFound;
    return result;
  }
  DeviceObject* bus = BottomOfStack(device);
  // Permission is read from the bottom device of the stack before the create is sent, so a refused
  // user's open never reaches the driver.
  if (!bus->access.Allows(process->user)) {
    DereferenceDevice(device);
    result.status = kStatusAccessDenied;
    return result;
  }
  auto handle = std::make_shared<Handle>();
  handle->process = process;
  handle->device = device;
  handle->file.device = device;
  handle->file.process = process;
  NtStatus status = SendFileRequest(device, &handle->file, kMajorCreate, nullptr, 0, 0, 0, nullptr);
  // kStatusTimeout (0x102) has success severity, so IsError() does not catch it and it needs its
  // own test. No close is sent for a failed create; only the device reference is dropped.
  if (IsError(status) || status == kStatusTimeout) {
    DereferenceDevice(device);
    result.status = status;
    return result;
  }
  {
    // The process check and the insertion share one hold of the lock, so EndProcess() cannot run
    // between them and leave a handle in the table that its sweep missed.
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().by_id.count(process_id) == 0) {
      // The process ended while the create ran.
      handle->id = 0;
    } else {
      handle->id = State().next_handle++;
      State().handles[handle->id] = handle;
    }
  }
  if (handle->id == 0) {
    CloseTaken(handle);
    result.status = kStatusInvalidHandle;
    return result;
  }
  result.status = status;
  result.handle = handle->id;
  return result;
}

ControlResult DeviceControl(HandleId id, std::uint32_t code, const void* in, std::uint32_t in_length, void* out,
                            std::uint32_t out_length) {
  ControlResult result;
  std::shared_ptr<Handle> handle = FindHandle(id);
  if (handle == nullptr) {
    result.status = kStatusInvalidHandle;
    return result;
  }
  // A null buffer is accepted only with length zero.
  if ((in == nullptr && in_length != 0) || (out == nullptr && out_length != 0)) {
    result.status = kStatusInvalidParameter;
    return result;
  }
  // Being shared, this lets several requests run on one handle at once, and it is held until the
  // output has been copied.
  std::shared_lock<std::shared_mutex> in_flight(handle->in_flight);
  if (handle->device->state->deleted.load()) {
    result.status = kStatusDeletePending;
    return result;
  }
  // One buffer serves both directions, sized for the larger. With 8 bytes in and 32 out it has 32
  // bytes: the first 8 from the caller, the rest zero.
  std::vector<std::uint8_t> system_buffer(std::max(in_length, out_length));
  if (in_length != 0) std::memcpy(system_buffer.data(), in, in_length);
  std::uintptr_t information = 0;
  result.status = SendFileRequest(handle->device, &handle->file, kMajorDeviceControl,
                                  system_buffer.empty() ? nullptr : system_buffer.data(), code, in_length,
                                  out_length, &information);
  if (!IsError(result.status)) {
    // The driver's count is capped at the caller's buffer: a reported 40 with room for 32 copies
    // 32. A timeout also gets here, but the count is then still 0 and nothing is copied.
    result.returned = static_cast<std::uint32_t>(std::min<std::uintptr_t>(information, out_length));
    if (result.returned != 0) std::memcpy(out, system_buffer.data(), result.returned);
  }
  return result;
}

NtStatus CloseHandle(HandleId id) {
  std::shared_ptr<Handle> handle;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().handles.find(id);
    if (it == State().handles.end()) return kStatusInvalidHandle;
    handle = it->second;
    // Erasing before the close makes a second close of the same id answer kStatusInvalidHandle.
    State().handles.erase(it);
  }
  CloseTaken(handle);
  return kStatusSuccess;
}

NtStatus ReadDeviceDword(const std::string& device_key, const std::string& name, std::uint32_t* value) {
  return Registry().ReadDword(device_key, name, value);
}

}  // namespace ro730::kernel
