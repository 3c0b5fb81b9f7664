// Driver objects, device objects with their extensions and stacks, file objects, and I/O requests with stack
// locations and completion routines.
//
// Contract:
// - A request (Irp) carries one stack location per device of the stack it is sent down. CallDriver() moves to
//   the next lower location, records the device there and runs that driver's dispatch routine for the
//   location's major function, on the caller's thread, and returns the routine's status.
// - SetCompletionRoutine() puts a routine into the next lower location. CompleteRequest() walks the locations
//   from the current one up; each completion routine runs with the device of the location above it. A routine
//   that answers kStatusMoreProcessingRequired stops the walk; the driver that owns the request then calls
//   CompleteRequest() again to go on from its own location.
// - A request is complete when the walk has passed the top location; IsCompleted() is then true and the
//   request's Done event is set.
// - CreateDevice() gives a zeroed extension of the size asked. DeleteDevice() unlinks the device; its memory
//   stays valid until the last request and handle on it are gone.
// - Devices, their stacks and links may be used from any thread; the stack is changed only by PnP calls.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/status.h"
#include "platform/kernel/sync.h"

namespace ro730::kernel {

struct DeviceObject;
struct DriverObject;
struct Irp;
struct ProcessContext;
struct ResourceList;

enum MajorFunction : std::uint8_t {
  kMajorCreate = 0,
  kMajorClose = 2,
  kMajorRead = 3,
  kMajorWrite = 4,
  kMajorDeviceControl = 14,
  kMajorCleanup = 18,
  kMajorPower = 22,
  kMajorSystemControl = 23,
  kMajorPnp = 27,
  kMajorCount = 28,
};

enum PnpMinor : std::uint8_t {
  kPnpStartDevice = 0x00,
  kPnpQueryRemoveDevice = 0x01,
  kPnpRemoveDevice = 0x02,
  kPnpCancelRemoveDevice = 0x03,
  kPnpStopDevice = 0x04,
  kPnpQueryStopDevice = 0x05,
  kPnpCancelStopDevice = 0x06,
  kPnpQueryDeviceRelations = 0x07,
  kPnpReadConfig = 0x0F,
  kPnpSurpriseRemoval = 0x17,
};

enum PowerMinor : std::uint8_t {
  kPowerWaitWake = 0x00,
  kPowerSequence = 0x01,
  kPowerSet = 0x02,
  kPowerQuery = 0x03,
};

enum class PowerType { kSystem, kDevice };
// System states S0 (working) .. S5 (off); device states D0 (on) .. D3 (off). 0 means unspecified.
enum SystemPowerState : int { kSystemUnspecified = 0, kSystemWorking = 1, kSystemSleeping1, kSystemSleeping2,
                              kSystemSleeping3, kSystemHibernate, kSystemShutdown };
enum DevicePowerState : int { kDeviceUnspecified = 0, kDeviceD0 = 1, kDeviceD1, kDeviceD2, kDeviceD3 };
enum class PowerAction { kNone, kReserved, kSleep, kHibernate, kShutdown, kShutdownReset, kShutdownOff, kWarmEject };

constexpr std::uint32_t kConfigSpaceWhich = 0;  // the PCI configuration space in a read-config request
constexpr std::uint32_t kDeviceTypeUnknown = 0x22;
constexpr std::uint32_t kDoDirectIo = 0x10;
constexpr std::uint32_t kDoPowerPagable = 0x2000;
constexpr std::uint32_t kDoDeviceInitializing = 0x80;

struct FileObject {
  DeviceObject* device = nullptr;       // the device the handle was opened on (top of the stack)
  ProcessContext* process = nullptr;    // the opening process
  void* driver_context = nullptr;       // free for the driver
};

struct IoStatusBlock {
  NtStatus status = kStatusSuccess;
  std::uintptr_t information = 0;
};

using CompletionRoutine = NtStatus (*)(DeviceObject* device, Irp* irp, void* context);

struct IoStackLocation {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  DeviceObject* device = nullptr;
  FileObject* file = nullptr;
  CompletionRoutine completion = nullptr;
  void* completion_context = nullptr;
  struct {
    std::uint32_t code = 0;
    std::uint32_t input_length = 0;
    std::uint32_t output_length = 0;
  } device_control;
  struct {
    const ResourceList* raw = nullptr;
    const ResourceList* translated = nullptr;
  } start;
  struct {
    std::uint32_t which_space = kConfigSpaceWhich;
    void* buffer = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  } read_config;
  struct {
    PowerType type = PowerType::kSystem;
    int state = 0;  // SystemPowerState or DevicePowerState after `type`
    PowerAction action = PowerAction::kNone;
  } power;
};

struct Irp {
  explicit Irp(int stack_count);
  Irp(const Irp&) = delete;
  Irp& operator=(const Irp&) = delete;

  IoStatusBlock io_status;
  void* system_buffer = nullptr;
  bool pending_returned = false;
  int stack_count;
  int current;  // index of the current location; stack_count before the first CallDriver
  std::vector<IoStackLocation> stack;
  KernelEvent done{EventType::kNotification, false};
  std::atomic<bool> completed{false};
};

std::unique_ptr<Irp> AllocateIrp(int stack_count);

IoStackLocation* CurrentStackLocation(Irp* irp);
IoStackLocation* NextStackLocation(Irp* irp);
void SkipCurrentStackLocation(Irp* irp);
void CopyCurrentStackLocationToNext(Irp* irp);
void SetCompletionRoutine(Irp* irp, CompletionRoutine routine, void* context);
void MarkIrpPending(Irp* irp);
NtStatus CallDriver(DeviceObject* device, Irp* irp);
void CompleteRequest(Irp* irp);
inline bool IsCompleted(const Irp* irp) { return irp->completed.load(std::memory_order_acquire); }

using DispatchRoutine = NtStatus (*)(DeviceObject* device, Irp* irp);
using AddDeviceRoutine = NtStatus (*)(DriverObject* driver, DeviceObject* physical_device);
using UnloadRoutine = void (*)(DriverObject* driver);

struct DriverObject {
  std::string name;
  std::array<DispatchRoutine, kMajorCount> dispatch{};
  AddDeviceRoutine add_device = nullptr;
  UnloadRoutine unload = nullptr;
  void* module = nullptr;  // the loaded module, owned by the kernel
};

// Who may open a device. The default allows the user that created it and root. With `everyone` set any user
// may open it; `users` lists further user ids. Opening an interface checks the setting of the device at the
// bottom of the stack (the card's bus device, set from CardOptions::access); request codes are not checked.
struct DeviceAccess {
  std::uint32_t owner = 0;
  bool allow_root = true;
  bool everyone = false;
  std::vector<std::uint32_t> users;

  bool Allows(std::uint32_t user) const;
};

class DpcQueue;
struct DeviceState;  // kernel book-keeping

using DpcRoutine = void (*)(DeviceObject* device, Irp* irp, std::uintptr_t value);

struct DeviceObject {
  DriverObject* driver = nullptr;
  void* extension = nullptr;
  std::uint32_t type = kDeviceTypeUnknown;
  std::uint32_t flags = 0;
  int stack_size = 1;
  std::atomic<DeviceObject*> attached_above{nullptr};  // the device attached on top of this one
  DeviceObject* attached_to = nullptr;                  // the device this one is attached on
  DeviceAccess access;
  DeviceState* state = nullptr;
};

// Creates a device with a zeroed extension of `extension_size` bytes, the caller's user as owner and
// kDoDeviceInitializing set. kStatusInsufficientResources when creation is made to fail (FailNextCreateDevice).
NtStatus CreateDevice(DriverObject* driver, std::size_t extension_size, std::uint32_t type, DeviceObject** device);
void DeleteDevice(DeviceObject* device);
// Attaches `device` on top of the stack that holds `target`; answers the device it was attached on.
DeviceObject* AttachDeviceToStack(DeviceObject* device, DeviceObject* target);
void DetachDevice(DeviceObject* lower);
// The top device of the stack that holds `device`.
DeviceObject* TopOfStack(DeviceObject* device);

// Test hook: the next CreateDevice() fails with `status`.
void FailNextCreateDevice(NtStatus status);

// The DPC of a device: IoRequestDpc semantics. RequestDpc() queues the routine with `value` unless it is
// already queued (the value is then dropped; answers false). It runs on the device's DPC thread, never
// concurrently with itself. InitializeDpcRequest() starts that thread; DeleteDevice() stops it.
void InitializeDpcRequest(DeviceObject* device, DpcRoutine routine);
bool RequestDpc(DeviceObject* device, Irp* irp, std::uintptr_t value);
// Waits (bounded by `timeout`) until no DPC of the device is queued or running; false on timeout.
bool FlushDpcs(DeviceObject* device, std::int64_t timeout_ns = 5'000'000'000);

}  // namespace ro730::kernel
