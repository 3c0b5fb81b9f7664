// Book-keeping shared by the kernel's own sources. Not for drivers or user mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/guid.h"
#include "platform/kernel/objects.h"

namespace ro730::kernel {

class DpcQueue;
struct Card;

struct ProcessContext {
  std::uint32_t id = 0;
  std::uint32_t user = 0;
};

// The process of the request being dispatched on this thread (nullptr outside a request).
ProcessContext* CurrentProcess();
class ScopedProcess {
 public:
  explicit ScopedProcess(ProcessContext* process);
  ~ScopedProcess();

 private:
  ProcessContext* previous_;
};

struct DeviceState {
  std::atomic<int> references{1};
  std::atomic<bool> deleted{false};
  std::atomic<int> power{kDeviceD0};
  DpcQueue* dpc = nullptr;
  Card* card = nullptr;  // set on bus devices
  void* extension_memory = nullptr;
};

// CreateDevice() without the injected failure (the bus's own devices).
NtStatus CreateBusDevice(DriverObject* driver, std::size_t extension_size, std::uint32_t type,
                         DeviceObject** device);

// The lowest device of the stack that holds `device`.
DeviceObject* BottomOfStack(DeviceObject* device);

void ReferenceDevice(DeviceObject* device);
void DereferenceDevice(DeviceObject* device);

// Removes the views a process left behind (memory.cpp).
void RemoveProcessViews(ProcessContext* process);

// Waits for a request sent down to complete; false (and a kernel fault) when it does not within the bound.
bool WaitForCompletion(Irp* irp, const char* what);

}  // namespace ro730::kernel

#include <condition_variable>
#include <thread>

#include "platform/kernel/hardware.h"

namespace ro730::kernel {

// One card's interrupt line with its interrupt thread (interrupt.cpp).
class InterruptLine final : public InterruptSink {
 public:
  explicit InterruptLine(std::uint32_t vector);
  ~InterruptLine() override;
  void SetLevel(bool asserted) override;
  // Wakes the thread without changing the level.
  void SetLevelWake();
  std::uint32_t vector() const { return vector_; }

 private:
  void Run();

  const std::uint32_t vector_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool level_ = false;
  bool stop_ = false;
  std::uint64_t generation_ = 0;
  std::thread thread_;
};

// Wakes every line so that a new connection sees a pending level.
void WakeInterruptLines();

}  // namespace ro730::kernel

namespace ro730::kernel {

struct InterfaceInfoInternal {
  std::string link;
  std::string key;
  DeviceObject* pdo;
};
// Enabled interfaces of a class, in registration order (pnp.cpp).
std::vector<InterfaceInfoInternal> EnabledInterfaces(const Guid& interface_class);
// The referenced top of the stack of the enabled interface `symbolic_link`, or nullptr (pnp.cpp).
DeviceObject* InterfaceDevice(const std::string& symbolic_link);

}  // namespace ro730::kernel
