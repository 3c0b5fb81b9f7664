// The fixture of the library's card and frame tests: a scripted machine of cards, the library's card table
// cleared before and after, and a virtual clock so that the waits' sleeps cost nothing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/card_table.h"
#include "platform/kernel/clock.h"
#include "platform/os/device_interface.h"
#include "platform/os/registry.h"
#include "ro730.h"
#include "tests/library/spine/scripted_driver.h"

namespace ro730::library::testing {

class SpineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    machine_.reset();  // ends the process context: the kernel closes what the library left open
    ClearCardTable();
  }

  void Boot(std::vector<CardSpec> specs) {
    ClearCardTable();
    machine_ = std::make_unique<ScriptedMachine>(std::move(specs));
  }

  // Boots the cards, scans and opens card `card`.
  void BootAndOpen(std::vector<CardSpec> specs, std::uint8_t card) {
    Boot(std::move(specs));
    std::uint16_t count = 0;
    ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
    ASSERT_EQ(ro730_open(card), SUCCESS_NO_ERROR);
  }

  Script& script() { return CurrentScript(); }

  // Milliseconds the virtual clock moved.
  std::int64_t SleptMs() const { return clock_.Now() / 1'000'000; }

  // The registry path of the device key of the member-th interface of the card class.
  static std::string DeviceKeyOf(std::uint32_t member) {
    os::Guid guid;
    os::ParseGuid(kDeviceInterfaceClass, &guid);
    os::DeviceInfoSet* set = os::GetClassDevices(guid);
    os::DeviceInterface interface;
    std::string path;
    if (os::EnumDeviceInterface(set, member, &interface)) {
      os::RegKey key = os::OpenDeviceRegistryKey(set, interface);
      path = os::RegKeyPath(key);
      os::RegCloseKey(key);
    }
    os::DestroyDeviceInfoList(set);
    return path;
  }

  kernel::VirtualClock clock_;
  kernel::ScopedClock scopedClock_{clock_};
  std::unique_ptr<ScriptedMachine> machine_;
};

// A pointer into no mapped page.
template <typename T>
T* BadPointer() {
  return reinterpret_cast<T*>(std::uintptr_t{0x10});
}

}  // namespace ro730::library::testing
