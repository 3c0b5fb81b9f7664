/*
 * Carries requests down a stack of devices and back up, runs deferred routines on a thread per
 * device, and looks after the links and lifetime of the devices. The request's `current` index
 * ties the first part together: CallDriver() lowers it and dispatches, CompleteRequest() raises it
 * and runs completion routines, and the Done event then releases WaitForCompletion(). Attaching,
 * detaching and walking a stack share one mutex, while a reference count in DeviceState decides
 * when device memory is freed.
 */
#include "platform/kernel/objects.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/kernel/internal.h"

namespace ro730::kernel {

// ---- Requests ----

Irp::Irp(int count) : stack_count(count), current(count), stack(static_cast<std::size_t>(count)) {}

// Counts below 1 become 1, so a request has at least one location and the cast to an unsigned size
// never sees a negative number.
std::unique_ptr<Irp> AllocateIrp(int stack_count) { return std::make_unique<Irp>(stack_count < 1 ? 1 : stack_count); }

IoStackLocation* CurrentStackLocation(Irp* irp) {
  // `current` equals stack_count before the first CallDriver() and after the walk has passed the
  // top, so null is an ordinary answer here and no fault is reported.
  if (irp->current < 0 || irp->current >= irp->stack_count) return nullptr;
  return &irp->stack[static_cast<std::size_t>(irp->current)];
}

IoStackLocation* NextStackLocation(Irp* irp) {
  // Locations are numbered from the bottom: with three of them `current` starts at 3, the top
  // driver gets location 2 and the lowest gets 0.
  int next = irp->current - 1;
  if (next < 0 || next >= irp->stack_count) {
    ReportKernelFault("request has no next stack location");
    return nullptr;
  }
  return &irp->stack[static_cast<std::size_t>(next)];
}

// Cancels the decrement of the following CallDriver(), so the lower driver reuses this location
// along with the completion routine already in it: 1 becomes 2 here and 1 again there.
void SkipCurrentStackLocation(Irp* irp) { ++irp->current; }

void CopyCurrentStackLocationToNext(Irp* irp) {
  IoStackLocation* current = CurrentStackLocation(irp);
  IoStackLocation* next = NextStackLocation(irp);
  if (current == nullptr || next == nullptr) return;
  *next = *current;
  // The copied routine belongs to the driver above. Left in place it would run twice, once for
  // each location. SetCompletionRoutine() must therefore come after the copy.
  next->completion = nullptr;
  next->completion_context = nullptr;
}

void SetCompletionRoutine(Irp* irp, CompletionRoutine routine, void* context) {
  IoStackLocation* next = NextStackLocation(irp);
  if (next == nullptr) return;
  next->completion = routine;
  next->completion_context = context;
}

void MarkIrpPending(Irp* irp) { irp->pending_returned = true; }

NtStatus CallDriver(DeviceObject* device, Irp* irp) {
  if (irp->current - 1 < 0) {
    ReportKernelFault("request sent below the last stack location");
    irp->io_status.status = kStatusInvalidParameter;
    // Completing the request even here wakes whoever waits for it.
    CompleteRequest(irp);
    return kStatusInvalidParameter;
  }
  --irp->current;
  IoStackLocation& location = irp->stack[static_cast<std::size_t>(irp->current)];
  // CompleteRequest() reads this back as the device argument for the completion routine stored one
  // location lower.
  location.device = device;
  DispatchRoutine routine = nullptr;
  if (device != nullptr && device->driver != nullptr && location.major < kMajorCount) {
    routine = device->driver->dispatch[location.major];
  }
  // Also reached when the driver left the slot for this major function empty.
  if (routine == nullptr) {
    irp->io_status.status = kStatusInvalidDeviceRequest;
    irp->io_status.information = 0;
    CompleteRequest(irp);
    return kStatusInvalidDeviceRequest;
  }
  // The request may be completed and freed inside the routine, so it is not touched afterwards.
  return routine(device, irp);
}

void CompleteRequest(Irp* irp) {
  if (IsCompleted(irp)) {
    ReportKernelFault("request completed twice");
    return;
  }
  while (irp->current < irp->stack_count) {
    IoStackLocation& location = irp->stack[static_cast<std::size_t>(irp->current)];
    // Raised before the routine runs, so the routine sees its own driver's location as current and
    // a later CompleteRequest() goes on from there.
    ++irp->current;
    CompletionRoutine routine = location.completion;
    void* context = location.completion_context;
    // Taken out once used, so a request sent down again from its completion routine does not meet
    // the old entry.
    location.completion = nullptr;
    if (routine == nullptr) continue;
    // Above the top location there is no device, and the routine gets null.
    DeviceObject* above =
        irp->current < irp->stack_count ? irp->stack[static_cast<std::size_t>(irp->current)].device : nullptr;
    // Leaves without touching the request, which the routine may have freed, as PowerRequestDone()
    // does.
    if (routine(above, irp, context) == kStatusMoreProcessingRequired) return;
  }
  // Stored before the event is set, so a woken waiter finds IsCompleted() true.
  irp->completed.store(true, std::memory_order_release);
  irp->done.Set();
}

bool WaitForCompletion(Irp* irp, const char* what) {
  // The limit is 30 seconds in nanoseconds. After false a driver may still hold the request, so
  // the caller must not free it.
  if (irp->done.Wait(30'000'000'000) == kStatusSuccess) return true;
  ReportKernelFault(std::string(what) + " request was never completed");
  return false;
}

// ---- DPCs ----

class DpcQueue {
 public:
  DpcQueue(DeviceObject* device, DpcRoutine routine) : device_(device), routine_(routine) {
    thread_ = std::thread([this] { Run(); });
  }
  ~DpcQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Changed under the mutex, so the worker cannot miss it between testing its condition and
      // going to sleep.
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) {
      ReportKernelFault("device deleted from its own DPC");
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  bool Request(Irp* irp, std::uintptr_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_ || stop_) return false;
    queued_ = true;
    irp_ = irp;
    value_ = value;
    // The worker and the Flush() callers sleep on the same condition variable; waking just one
    // could pick the wrong one.
    cv_.notify_all();
    return true;
  }

  // Called from the DPC routine itself this waits out the whole timeout, because running_ stays
  // true until the routine returns.
  bool Flush(std::int64_t timeout_ns) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::nanoseconds(timeout_ns), [&] { return !queued_ && !running_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return queued_ || stop_; });
      // Tested before the slot is read, so a DPC that was queued but not started is dropped on
      // stop.
      if (stop_) return;
      Irp* irp = irp_;
      std::uintptr_t value = value_;
      // The slot is freed before the routine runs. Three requests made during one run therefore
      // give one further run, with the first one's value.
      queued_ = false;
      running_ = true;
      // Unlocked so that the routine can call RequestDpc() for its own device.
      lock.unlock();
      routine_(device_, irp, value);
      lock.lock();
      running_ = false;
      cv_.notify_all();
    }
  }

  DeviceObject* const device_;
  const DpcRoutine routine_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool queued_ = false;
  bool running_ = false;
  bool stop_ = false;
  Irp* irp_ = nullptr;
  std::uintptr_t value_ = 0;
  std::thread thread_;
};

void InitializeDpcRequest(DeviceObject* device, DpcRoutine routine) {
  if (device->state->dpc != nullptr) {
    ReportKernelFault("DPC initialised twice");
    return;
  }
  device->state->dpc = new DpcQueue(device, routine);
}

bool RequestDpc(DeviceObject* device, Irp* irp, std::uintptr_t value) {
  DpcQueue* dpc = device->state->dpc;
  if (dpc == nullptr) {
    ReportKernelFault("DPC requested before it was initialised");
    return false;
  }
  return dpc->Request(irp, value);
}

bool FlushDpcs(DeviceObject* device, std::int64_t timeout_ns) {
  DpcQueue* dpc = device->state->dpc;
  // A device without a DPC has nothing to wait for.
  return dpc == nullptr || dpc->Flush(timeout_ns);
}

// ---- Devices ----

namespace {

std::mutex& StackMutex() {
  static std::mutex mutex;
  return mutex;
}

std::mutex g_fail_mutex;
NtStatus g_fail_create = kStatusSuccess;

}  // namespace

bool DeviceAccess::Allows(std::uint32_t user) const {
  if (everyone || user == owner || (allow_root && user == 0)) return true;
  return std::find(users.begin(), users.end(), user) != users.end();
}

void FailNextCreateDevice(NtStatus status) {
  std::lock_guard<std::mutex> lock(g_fail_mutex);
  g_fail_create = status;
}

NtStatus CreateDevice(DriverObject* driver, std::size_t extension_size, std::uint32_t type, DeviceObject** device) {
  *device = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_fail_mutex);
    // Works once: the armed status is cleared as it is handed out. Arming with kStatusSuccess
    // disarms it.
    if (g_fail_create != kStatusSuccess) {
      NtStatus status = g_fail_create;
      g_fail_create = kStatusSuccess;
      return status;
    }
  }
  return CreateBusDevice(driver, extension_size, type, device);
}

// Does not look at the armed failure, so AddCard() cannot use up one meant for the driver's own
// CreateDevice().
NtStatus CreateBusDevice(DriverObject* driver, std::size_t extension_size, std::uint32_t type,
                         DeviceObject** device) {
  *device = nullptr;
  auto* object = new DeviceObject;
  object->driver = driver;
  object->type = type;
  object->flags = kDoDeviceInitializing;
  object->access.owner = static_cast<std::uint32_t>(getuid());
  object->state = new DeviceState;
  if (extension_size > 0) {
    object->state->extension_memory = std::calloc(1, extension_size);
    object->extension = object->state->extension_memory;
  }
  *device = object;
  return kStatusSuccess;
}

void ReferenceDevice(DeviceObject* device) { device->state->references.fetch_add(1, std::memory_order_relaxed); }

void DereferenceDevice(DeviceObject* device) {
  // fetch_sub() answers the count before the decrement, so 1 means the last reference is gone.
  if (device->state->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::free(device->state->extension_memory);
  delete device->state;
  delete device;
}

void DeleteDevice(DeviceObject* device) {
  if (device == nullptr) return;
  if (device->state->deleted.exchange(true)) {
    ReportKernelFault("device deleted twice");
    return;
  }
  // Called from another thread, this waits for a running DPC routine to end before the device is
  // taken apart.
  delete device->state->dpc;
  device->state->dpc = nullptr;
  {
    std::lock_guard<std::mutex> lock(StackMutex());
    if (device->attached_to != nullptr) {
      ReportKernelFault("device deleted while still attached");
      device->attached_to->attached_above.store(nullptr);
      device->attached_to = nullptr;
    }
  }
  DereferenceDevice(device);
}

DeviceObject* AttachDeviceToStack(DeviceObject* device, DeviceObject* target) {
  std::lock_guard<std::mutex> lock(StackMutex());
  DeviceObject* top = target;
  while (DeviceObject* above = top->attached_above.load()) top = above;
  device->attached_to = top;
  // A bus device has size 1, the first device on it 2, the next 3; senders allocate that many
  // locations.
  device->stack_size = top->stack_size + 1;
  top->attached_above.store(device);
  return top;
}

// Takes the device underneath, the one AttachDeviceToStack() answered, and not the one being taken
// off.
void DetachDevice(DeviceObject* lower) {
  std::lock_guard<std::mutex> lock(StackMutex());
  DeviceObject* above = lower->attached_above.load();
  if (above == nullptr) {
    ReportKernelFault("detach of a device with nothing attached");
    return;
  }
  above->attached_to = nullptr;
  lower->attached_above.store(nullptr);
}

DeviceObject* BottomOfStack(DeviceObject* device) {
  std::lock_guard<std::mutex> lock(StackMutex());
  DeviceObject* bottom = device;
  while (bottom->attached_to != nullptr) bottom = bottom->attached_to;
  return bottom;
}

DeviceObject* TopOfStack(DeviceObject* device) {
  std::lock_guard<std::mutex> lock(StackMutex());
  DeviceObject* top = device;
  while (DeviceObject* above = top->attached_above.load()) top = above;
  return top;
}

}  // namespace ro730::kernel
