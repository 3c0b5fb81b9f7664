/*
 * Turns the kernel's list of device interfaces into a snapshot that callers walk by index.
 * GetClassDevices makes the set, EnumDeviceInterface hands out records that hold just the class
 * and an index, and the detail and registry calls resolve such a record against the set again
 * through Member. The caller owns the set and ends it with DestroyDeviceInfoList.
 */
#include "platform/os/device_interface.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/kernel/status.h"
#include "platform/kernel/user_boundary.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"

namespace ro730::os {

struct DeviceInfoSet {
  Guid interface_class;
  std::vector<kernel::InterfaceInfo> interfaces;
};

namespace {

std::atomic<std::uint32_t> forced_failure{0};  // 0: none

// Null when the set is null, the class differs or the index is past the end. The result points
// into the set's vector and so dies with the set.
const kernel::InterfaceInfo* Member(DeviceInfoSet* set, const DeviceInterface& interface) {
  if (set == nullptr || !(interface.interface_class == set->interface_class) ||
      interface.member_index >= set->interfaces.size()) {
    return nullptr;
  }
  return &set->interfaces[interface.member_index];
}

}  // namespace

DeviceInfoSet* GetClassDevices(const Guid& interface_class) {
  EnsureMachineBooted();
  if (std::uint32_t error = forced_failure.load(); error != 0) {
    SetLastError(error);
    return nullptr;
  }
  auto* set = new DeviceInfoSet;
  set->interface_class = interface_class;
  set->interfaces = kernel::EnumerateInterfaces(
      kernel::Guid{interface_class.data1, interface_class.data2, interface_class.data3, interface_class.data4});
  return set;
}

bool EnumDeviceInterface(DeviceInfoSet* set, std::uint32_t member_index, DeviceInterface* out) {
  if (set == nullptr || out == nullptr) {
    SetLastError(kernel::kErrorInvalidParameter);
    return false;
  }
  if (member_index >= set->interfaces.size()) {
    SetLastError(kErrorNoMoreItems);
    return false;
  }
  *out = DeviceInterface{set->interface_class, member_index};
  return true;
}

bool GetDeviceInterfaceDetail(DeviceInfoSet* set, const DeviceInterface& interface, char* path,
                              std::uint32_t size, std::uint32_t* required) {
  const kernel::InterfaceInfo* info = Member(set, interface);
  if (info == nullptr) {
    SetLastError(kernel::kErrorInvalidParameter);
    return false;
  }
  // The size counts the NUL: a path of 40 characters needs 41 bytes, and a buffer of 40 is
  // refused. *required is set before the buffer is checked, so a first call with a null path still
  // learns the size.
  auto needed = static_cast<std::uint32_t>(info->symbolic_path.size() + 1);
  if (required != nullptr) *required = needed;
  if (path == nullptr || size < needed) {
    SetLastError(kernel::kErrorInsufficientBuffer);
    return false;
  }
  std::memcpy(path, info->symbolic_path.c_str(), needed);
  return true;
}

RegKey OpenDeviceRegistryKey(DeviceInfoSet* set, const DeviceInterface& interface) {
  const kernel::InterfaceInfo* info = Member(set, interface);
  if (info == nullptr || info->device_key.empty()) {
    SetLastError(kernel::kErrorInvalidParameter);
    return kInvalidRegKey;
  }
  RegKey key = kInvalidRegKey;
  std::int32_t result = RegOpenKey(kLocalMachine, info->device_key, RegAccess::kRead, &key);
  // The registry call returns its error as a number; it is stored so that callers find it where
  // the other failures here leave theirs.
  if (result != 0) {
    SetLastError(static_cast<std::uint32_t>(result));
    return kInvalidRegKey;
  }
  return key;
}

void DestroyDeviceInfoList(DeviceInfoSet* set) { delete set; }

// The exchange installs the new error and yields the one before in a single step. With 31 outside
// and 5 inside, the end of the inner scope brings back 31 and the end of the outer one 0.
ScopedClassDevicesFailure::ScopedClassDevicesFailure(std::uint32_t error) : previous_(forced_failure.exchange(error)) {}
ScopedClassDevicesFailure::~ScopedClassDevicesFailure() { forced_failure.store(previous_); }

}  // namespace ro730::os
