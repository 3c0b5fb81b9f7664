// Finding devices by interface class, in the manner the library scans for its cards: a set of the present
// interfaces of a class, walked by member index, each with its path and its device's registry key.
//
// Contract:
// - GetClassDevices boots the machine the first time (process.h), then takes a snapshot of the enabled
//   interfaces of the class in member-index order. It fails (null, last error set) only when no set can be
//   made; an empty class gives an empty set.
// - EnumDeviceInterface fails with kErrorNoMoreItems past the last member.
// - GetDeviceInterfaceDetail copies the path NUL-terminated and sets *required (when given) to its size with
//   the NUL; a null or too small buffer fails with kErrorInsufficientBuffer, so the caller can ask for the
//   size first and then fetch.
// - OpenDeviceRegistryKey opens the device's key read-only (registry.h); kInvalidRegKey on failure.
// - A set lives until DestroyDeviceInfoList; interface records are valid only with their set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/guid.h"
#include "platform/os/registry.h"

namespace ro730::os {

struct DeviceInfoSet;

struct DeviceInterface {
  Guid interface_class;
  std::uint32_t member_index = 0;
};

DeviceInfoSet* GetClassDevices(const Guid& interface_class);
bool EnumDeviceInterface(DeviceInfoSet* set, std::uint32_t member_index, DeviceInterface* out);
bool GetDeviceInterfaceDetail(DeviceInfoSet* set, const DeviceInterface& interface, char* path,
                              std::uint32_t size, std::uint32_t* required);
RegKey OpenDeviceRegistryKey(DeviceInfoSet* set, const DeviceInterface& interface);
void DestroyDeviceInfoList(DeviceInfoSet* set);

// For tests of the callers' failure paths: while it lives, GetClassDevices fails with `error` (after the boot,
// which still runs). Process-wide; scopes nest.
class ScopedClassDevicesFailure {
 public:
  explicit ScopedClassDevicesFailure(std::uint32_t error);
  ~ScopedClassDevicesFailure();
  ScopedClassDevicesFailure(const ScopedClassDevicesFailure&) = delete;
  ScopedClassDevicesFailure& operator=(const ScopedClassDevicesFailure&) = delete;

 private:
  std::uint32_t previous_;
};

}  // namespace ro730::os
