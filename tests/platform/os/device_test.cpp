// Enumeration, open, control and close through the kernel boundary, with the test driver and fake cards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/pnp.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/status.h"
#include "platform/os/device_interface.h"
#include "platform/os/device_io.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "tests/platform/os/test_driver.h"

namespace ro730::os {
namespace {

using testing::Counters;
using testing::FakeDevice;
using testing::kTestInterfaceClass;

// Stands in for the machine: the hooks load the test driver and start two fake cards, and count
// their calls, so tests can see exactly when the layer under test boots or shuts down.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both hooks capture this fixture, so TearDown has to replace them before it is destroyed.
    SetMachineHooks(MachineHooks{[this] { Boot(); }, [this] { ShutDown(); }});
  }
  void TearDown() override {
    // The shut-down must come before the hooks are cleared, because it is the hook that removes
    // the cards from the kernel.
    ShutDownMachine();
    SetMachineHooks({});
    kernel::ResetKernelForTests();
  }
  // A failed ASSERT returns from this function only. Cards pushed to cards_ by then are still
  // removed by ShutDown.
  void Boot() {
    ++boots_;
    ASSERT_EQ(kernel::LoadDriver("testdrv", testing::TestDriverEntry), kernel::kStatusSuccess);
    // These ids come back as CardID in the same order, which the enumeration test checks as {3,
    // 9}.
    for (std::uint16_t id : {3, 9}) {
      // The kernel is given a raw pointer, so each device lives in its own allocation and keeps
      // its address when the vector grows.
      devices_.push_back(std::make_unique<FakeDevice>(id));
      kernel::NtStatus status;
      kernel::Card* card = kernel::AddCard("testdrv", devices_.back().get(), kernel::CardOptions{}, &status);
      ASSERT_NE(card, nullptr) << status;
      ASSERT_EQ(kernel::StartCard(card), kernel::kStatusSuccess);
      cards_.push_back(card);
    }
  }
  void ShutDown() {
    ++shutdowns_;
    // The devices are not released here; they have to outlive the removal of the cards that were
    // built on them.
    for (kernel::Card* card : cards_) kernel::RemoveCard(card);
    cards_.clear();
  }

  // The paths of the enumerated interfaces.
  std::vector<std::string> Paths() {
    // Getting the device set boots the machine if it is not running, so some tests call this for
    // that effect as much as for the paths.
    std::vector<std::string> paths;
    DeviceInfoSet* set = GetClassDevices(kTestInterfaceClass);
    DeviceInterface interface;
    for (std::uint32_t i = 0; EnumDeviceInterface(set, i, &interface); ++i) {
      char path[260];
      EXPECT_TRUE(GetDeviceInterfaceDetail(set, interface, path, sizeof path, nullptr));
      paths.push_back(path);
    }
    DestroyDeviceInfoList(set);
    return paths;
  }

  int boots_ = 0;
  int shutdowns_ = 0;
  std::vector<std::unique_ptr<FakeDevice>> devices_;
  std::vector<kernel::Card*> cards_;
};

TEST_F(DeviceTest, EnumerationBootsOnceAndWalksMembersInOrder) {
  EXPECT_EQ(boots_, 0);
  DeviceInfoSet* set = GetClassDevices(kTestInterfaceClass);
  ASSERT_NE(set, nullptr);
  // Asking for the set is already enough to boot; no member has been enumerated yet.
  EXPECT_EQ(boots_, 1);
  std::vector<std::uint32_t> ids;
  DeviceInterface interface;
  std::uint32_t index = 0;
  for (; EnumDeviceInterface(set, index, &interface); ++index) {
    std::uint32_t required = 0;
    EXPECT_FALSE(GetDeviceInterfaceDetail(set, interface, nullptr, 0, &required));  // size query
    EXPECT_EQ(GetLastError(), kernel::kErrorInsufficientBuffer);
    ASSERT_GT(required, 1u);
    std::vector<char> path(required);
    // One byte less than the reported size is refused and the exact size on the next line is
    // accepted, so the reported size is the true minimum.
    EXPECT_FALSE(GetDeviceInterfaceDetail(set, interface, path.data(), required - 1, nullptr));
    ASSERT_TRUE(GetDeviceInterfaceDetail(set, interface, path.data(), required, nullptr));
    // The required size counts the terminating null, so the string is one shorter.
    EXPECT_EQ(std::string(path.data()).size(), required - 1);

    RegKey key = OpenDeviceRegistryKey(set, interface);
    ASSERT_NE(key, kInvalidRegKey);
    std::uint32_t value = 0;
    ASSERT_EQ(RegQueryDword(key, "cardid", &value), 0);  // names compare without case
    ids.push_back(value);
    EXPECT_EQ(RegQueryDword(key, "PCBVer", &value), 0);
    EXPECT_EQ(value, 0x00010002u);
    // Registry calls hand back their error as the return value. Here a value that is not found and
    // one that cannot be read as a number give different codes.
    EXPECT_EQ(RegQueryDword(key, "PLDVer", &value), static_cast<std::int32_t>(kernel::kErrorFileNotFound));
    EXPECT_EQ(RegQueryDword(key, "Label", &value), static_cast<std::int32_t>(kernel::kErrorInvalidParameter));
    EXPECT_EQ(RegSetDword(key, "CardID", 5), static_cast<std::int32_t>(kernel::kErrorAccessDenied));  // read-only
    EXPECT_EQ(RegCloseKey(key), 0);
  }
  // The loop stops at the first index past the end, so index equals the number of members.
  EXPECT_EQ(index, 2u);
  // The last error is read before the set is destroyed, since a further call might replace it.
  EXPECT_EQ(GetLastError(), kErrorNoMoreItems);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 9}));
  DestroyDeviceInfoList(set);

  DestroyDeviceInfoList(GetClassDevices(kTestInterfaceClass));
  EXPECT_EQ(boots_, 1);  // once only
}

TEST_F(DeviceTest, OtherClassIsEmpty) {
  Guid other = kTestInterfaceClass;
  // Flipping one bit gives a class that no card registers. The answer is a valid but empty set,
  // not a null one, and it still has to be destroyed.
  other.data1 ^= 1;
  DeviceInfoSet* set = GetClassDevices(other);
  ASSERT_NE(set, nullptr);
  DeviceInterface interface;
  EXPECT_FALSE(EnumDeviceInterface(set, 0, &interface));
  DestroyDeviceInfoList(set);
}

TEST_F(DeviceTest, ForcedEnumerationFailure) {
  {
    // The failure is in force only until the end of this block, so the enumeration after it
    // succeeds with the cards that were booted during the failed call.
    ScopedClassDevicesFailure failure(kErrorGenFailure);
    EXPECT_EQ(GetClassDevices(kTestInterfaceClass), nullptr);
    EXPECT_EQ(GetLastError(), kErrorGenFailure);
    EXPECT_EQ(boots_, 1);  // the boot still ran
  }
  EXPECT_EQ(Paths().size(), 2u);
}

TEST_F(DeviceTest, OpenControlClose) {
  std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 2u);
  Handle handle = CreateDeviceFile(paths[0].c_str());
  ASSERT_NE(handle, kInvalidHandle);
  // The fixture does not reset the driver's counters, so they are compared with a value taken just
  // before instead of with fixed numbers.
  int creates = Counters().creates;

  // The driver admits one handle per card.
  EXPECT_EQ(CreateDeviceFile(paths[0].c_str()), kInvalidHandle);
  EXPECT_EQ(GetLastError(), kernel::kErrorAccessDenied);
  // The refused open leaves the count as it was.
  EXPECT_EQ(Counters().creates, creates);

  std::uint8_t block[4] = {1, 2, 3, 4};
  std::uint32_t returned = 99;
  // Input and output share one buffer, and each byte comes back one higher: 1, 2, 3, 4 becomes 2,
  // 3, 4, 5.
  ASSERT_TRUE(DeviceIoControl(handle, testing::kControlEcho, block, 4, block, 4, &returned));
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[3], 5);

  // An error status: false, nothing copied, last error from the status table.
  std::uint8_t out[4] = {0, 0, 0, 0};
  EXPECT_FALSE(DeviceIoControl(handle, testing::kControlFail, nullptr, 0, out, 4, &returned));
  EXPECT_EQ(GetLastError(), kernel::Win32ErrorFromStatus(kernel::kStatusInvalidDeviceState));
  // The variable still held 4 from the echo, so 0 shows that the failed call wrote it.
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(out[0], 0);

  // A warning: false, but the data comes back.
  EXPECT_FALSE(DeviceIoControl(handle, testing::kControlWarn, nullptr, 0, out, 4, &returned));
  EXPECT_EQ(GetLastError(), kernel::kErrorBusy);
  EXPECT_EQ(returned, 2u);
  EXPECT_EQ(out[0], 0xAB);

  // The driver's count is bounded by the caller's buffer.
  std::uint8_t small[3] = {};
  ASSERT_TRUE(DeviceIoControl(handle, testing::kControlOverlong, nullptr, 0, small, 3, &returned));
  EXPECT_EQ(returned, 3u);

  // A null input with a length of 4 is a caller's error and is refused as an invalid parameter.
  EXPECT_FALSE(DeviceIoControl(handle, testing::kControlEcho, nullptr, 4, nullptr, 0, &returned));
  EXPECT_EQ(GetLastError(), kernel::kErrorInvalidParameter);

  // Closing the handle must reach the driver as one cleanup and one close.
  int cleanups = Counters().cleanups, closes = Counters().closes;
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(Counters().cleanups, cleanups + 1);
  EXPECT_EQ(Counters().closes, closes + 1);
  // A closed handle value stays invalid: neither a second close nor a control call may reach the
  // card through it.
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), kernel::kErrorInvalidHandle);
  EXPECT_FALSE(DeviceIoControl(handle, testing::kControlEcho, block, 4, block, 4, &returned));
  EXPECT_EQ(GetLastError(), kernel::kErrorInvalidHandle);
  EXPECT_FALSE(CloseHandle(kInvalidHandle));

  // Closed: the card can be opened again.
  handle = CreateDeviceFile(paths[0].c_str());
  ASSERT_NE(handle, kInvalidHandle);
  EXPECT_TRUE(CloseHandle(handle));
}

TEST_F(DeviceTest, UnknownPathIsNotFound) {
  // Called only to boot the machine, so that the path is looked up among running cards.
  Paths();
  EXPECT_EQ(CreateDeviceFile("\\\\?\\PCI#NOTHING#0#{x}"), kInvalidHandle);
  EXPECT_EQ(GetLastError(), kernel::kErrorFileNotFound);
  EXPECT_EQ(CreateDeviceFile(nullptr), kInvalidHandle);
  EXPECT_EQ(CreateDeviceFile(""), kInvalidHandle);
}

TEST_F(DeviceTest, ProcessEndRunsCleanupAndClose) {
  std::vector<std::string> paths = Paths();
  int cleanups = Counters().cleanups, closes = Counters().closes;
  {
    ScopedProcess other;
    // The handle is dropped on purpose. Nothing closes it explicitly, so the cleanup and close
    // counted below come from the end of the scoped process.
    ASSERT_NE(CreateDeviceFile(paths[1].c_str()), kInvalidHandle);
    // The card is taken while the other process holds it.
  }
  EXPECT_EQ(Counters().cleanups, cleanups + 1);
  EXPECT_EQ(Counters().closes, closes + 1);

  // The driver admits one handle per card, so this open would be refused if the other process's
  // handle had survived.
  Handle mine = CreateDeviceFile(paths[1].c_str());
  ASSERT_NE(mine, kInvalidHandle);
  EndCurrentProcess();
  // One close came from the scoped process and one from ending this process context, hence two
  // above the baseline.
  EXPECT_EQ(Counters().closes, closes + 2);
  EXPECT_FALSE(CloseHandle(mine));  // ended with its process
  Handle again = CreateDeviceFile(paths[1].c_str());  // a new context begins
  ASSERT_NE(again, kInvalidHandle);
  EXPECT_TRUE(CloseHandle(again));
}

TEST_F(DeviceTest, ShutDownClosesHandlesThenRemovesCardsAndNextEnumerationBootsAgain) {
  std::vector<std::string> paths = Paths();
  ASSERT_NE(CreateDeviceFile(paths[0].c_str()), kInvalidHandle);
  int closes = Counters().closes;
  int removes = Counters().removes;
  ShutDownMachine();
  EXPECT_EQ(Counters().closes, closes + 1);  // the handle was closed before the cards went
  // One removal for each of the two cards.
  EXPECT_EQ(Counters().removes, removes + 2);
  EXPECT_EQ(shutdowns_, 1);
  ShutDownMachine();  // not booted: nothing more
  EXPECT_EQ(shutdowns_, 1);
  // The old devices can go now that their cards are removed; the next boot makes new ones.
  devices_.clear();
  EXPECT_EQ(Paths().size(), 2u);
  EXPECT_EQ(boots_, 2);
}

TEST(RegistryTest, AppIdKeysWrittenAndRemovedBelowClassesRoot) {
  const std::string app = "AppID\\{98F00EBE-729C-4491-B80F-1C1122B19194}";
  const std::string exe = "AppID\\RO730_MotionDemo.EXE";
  RegKey key = kInvalidRegKey;
  ASSERT_EQ(RegCreateKey(kClassesRoot, app, &key), 0);
  EXPECT_EQ(RegSetString(key, "", "RO730_MotionDemo"), 0);
  // The classes root is a view of SOFTWARE\Classes, so a key created below it reports the full
  // path, and the kernel registry is asked for it by that path further down.
  EXPECT_EQ(RegKeyPath(key), "SOFTWARE\\Classes\\" + app);
  EXPECT_EQ(RegCloseKey(key), 0);
  // The handle is used up by the first close, so a second one must report an error.
  EXPECT_NE(RegCloseKey(key), 0);
  ASSERT_EQ(RegCreateKey(kClassesRoot, exe, &key), 0);
  EXPECT_EQ(RegSetString(key, "AppID", "{98F00EBE-729C-4491-B80F-1C1122B19194}"), 0);
  RegCloseKey(key);

  // The key was written as RO730_MotionDemo.EXE and is opened in lower case, so key names, like
  // the value name queried next, compare without case.
  ASSERT_EQ(RegOpenKey(kClassesRoot, "appid\\ro730_motiondemo.exe", RegAccess::kRead, &key), 0);
  std::string value;
  EXPECT_EQ(RegQueryString(key, "appid", &value), 0);
  EXPECT_EQ(value, "{98F00EBE-729C-4491-B80F-1C1122B19194}");
  RegCloseKey(key);
  EXPECT_TRUE(kernel::Registry().KeyExists("SOFTWARE\\Classes\\AppID\\RO730_MotionDemo.EXE"));

  EXPECT_EQ(RegDeleteKey(kClassesRoot, app), 0);
  EXPECT_EQ(RegDeleteKey(kClassesRoot, exe), 0);
  EXPECT_EQ(RegDeleteKey(kClassesRoot, exe), static_cast<std::int32_t>(kernel::kErrorFileNotFound));
  EXPECT_TRUE(kernel::Registry().KeyExists("SOFTWARE\\Classes\\AppID"));  // the parent stays
  EXPECT_EQ(RegOpenKey(kClassesRoot, app, RegAccess::kRead, &key), static_cast<std::int32_t>(kernel::kErrorFileNotFound));
  // An empty subkey would mean the root itself, which may not be deleted.
  EXPECT_EQ(RegDeleteKey(kClassesRoot, ""), static_cast<std::int32_t>(kernel::kErrorAccessDenied));
}

TEST(RegistryTest, RefusedWriteAndBadKeys) {
  RegKey key = kInvalidRegKey;
  ASSERT_EQ(RegCreateKey(kLocalMachine, "SOFTWARE\\Test", &key), 0);
  // The refusal is planted in the kernel registry for this one value. The same write succeeds once
  // faults are cleared, so the error came from the planted fault and not from how the key was
  // opened.
  kernel::Registry().FailWrites("SOFTWARE\\Test", "v", kernel::kStatusAccessDenied);
  EXPECT_EQ(RegSetDword(key, "v", 1), static_cast<std::int32_t>(kernel::kErrorAccessDenied));
  kernel::Registry().ClearFaults();
  EXPECT_EQ(RegSetDword(key, "v", 1), 0);
  RegCloseKey(key);
  std::uint32_t value;
  // 12345 was not returned by any open, so both the query and the open must reject it without
  // using it as a key.
  EXPECT_EQ(RegQueryDword(12345, "v", &value), static_cast<std::int32_t>(kernel::kErrorInvalidHandle));
  EXPECT_EQ(RegOpenKey(12345, "x", RegAccess::kRead, &key), static_cast<std::int32_t>(kernel::kErrorInvalidHandle));
  // These tests have no fixture to reset the kernel, so the key is cleared here to keep it from
  // later tests.
  kernel::Registry().Clear();
}

}  // namespace
}  // namespace ro730::os
