// Boot and shut-down of the machine through the programs' first enumeration, with the test driver module and
// fake cards standing in for the driver and the card model.
#include "platform/machine/machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/pnp.h"
#include "platform/kernel/status.h"
#include "platform/kernel/user_boundary.h"
#include "platform/os/device_interface.h"
#include "platform/os/device_io.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "tests/platform/os/test_driver.h"
#include "tests/platform/os/test_folder.h"

namespace ro730::machine {
namespace {

using os::testing::FakeDevice;
using os::testing::kTestInterface;
using os::testing::kTestInterfaceClass;

// Each test starts with a machine that is installed but not booted. The default factory records
// the descriptions it is handed and keeps a shared reference to each device it makes, so a test
// can compare what the boot asked for with what enumeration shows.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = os::testing::ScratchFolder();
    // A value inherited from the environment would take the place of the built-in default that
    // some tests expect.
    unsetenv("RO730_MACHINE");
    InstallMachine();
    SetDriverModule("libro730_testdrv.so");
    SetCardFactory([this](const CardDescription& card) {
      described_.push_back(card);
      auto device = std::make_shared<FakeDevice>(card.switch_number);
      devices_.push_back(device);
      return device;
    });
  }
  void TearDown() override {
    // The machine goes down while its factory and kernel state are still in place. Clearing the
    // factory afterwards drops a lambda that holds a pointer to this fixture and must not outlive
    // it.
    os::ShutDownMachine();
    SetCardFactory({});
    unsetenv("RO730_MACHINE");
    kernel::ResetKernelForTests();
  }
  // Call this before the first enumeration of a boot: the description is taken up when the machine
  // boots, and later enumerations do not boot again.
  void UseDescription(const std::string& text) {
    std::string path = (folder_ / "machine.ini").string();
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the variable points to it.
    std::ofstream(path) << text;
    setenv("RO730_MACHINE", path.c_str(), 1);
  }
  // CardID of every enumerated interface (-1 where it cannot be read), in member order.
  std::vector<int> EnumeratedIds() {
    std::vector<int> ids;
    os::DeviceInfoSet* set = os::GetClassDevices(kTestInterfaceClass);
    os::DeviceInterface interface;
    for (std::uint32_t i = 0; os::EnumDeviceInterface(set, i, &interface); ++i) {
      os::RegKey key = os::OpenDeviceRegistryKey(set, interface);
      std::uint32_t value = 0;
      // A failed query adds -1 instead of skipping the card, so the cards after it keep their
      // positions in the list.
      ids.push_back(os::RegQueryDword(key, "CardID", &value) == 0 ? static_cast<int>(value) : -1);
      os::RegCloseKey(key);
    }
    os::DestroyDeviceInfoList(set);
    return ids;
  }

  std::filesystem::path folder_;
  std::vector<CardDescription> described_;
  std::vector<std::shared_ptr<FakeDevice>> devices_;
};

TEST_F(MachineTest, DefaultMachineBootsOneCardOnFirstEnumeration) {
  // SetUp only installs the machine; the enumeration on the next line is what boots it.
  EXPECT_FALSE(LastBootReport().booted);
  EXPECT_EQ(EnumeratedIds(), (std::vector<int>{0}));
  BootReport report = LastBootReport();
  EXPECT_TRUE(report.booted);
  EXPECT_EQ(report.source, "built-in default");
  EXPECT_EQ(report.cards_described, 1);
  EXPECT_EQ(report.cards_started, 1);
  EXPECT_TRUE(report.problems.empty());
  ASSERT_EQ(described_.size(), 1u);
  EXPECT_EQ(EnumeratedIds().size(), 1u);
  EXPECT_EQ(described_.size(), 1u);  // no second boot
}

TEST_F(MachineTest, SeveralCardsInBusOrder) {
  // The sections are out of order and two cards share switch number 3. The result {3, 9, 3} shows
  // that the order follows the section number, not the place in the file or the switch number, and
  // that equal switch numbers are not merged.
  UseDescription("[Card1]\nSwitchNumber=9\n[Card0]\nSwitchNumber=3\n[Card2]\nSwitchNumber=3\n");
  EXPECT_EQ(EnumeratedIds(), (std::vector<int>{3, 9, 3}));
  ASSERT_EQ(described_.size(), 3u);
  EXPECT_EQ(described_[0].bus_position, 0);
  EXPECT_EQ(described_[2].bus_position, 2);
  EXPECT_EQ(LastBootReport().cards_started, 3);
}

TEST_F(MachineTest, ShutDownRemovesEveryCardAndLetsDevicesGo) {
  UseDescription("[Card0]\nSwitchNumber=1\n[Card1]\nSwitchNumber=2\n");
  ASSERT_EQ(EnumeratedIds().size(), 2u);
  // Weak references watch the devices without keeping them alive. Once devices_ is cleared, the
  // test no longer holds any of them, so their expiry below shows that the machine has let go too.
  std::vector<std::weak_ptr<FakeDevice>> weak(devices_.begin(), devices_.end());
  devices_.clear();
  {
    // The inner block matters: this lock is a strong reference, and if it lived until the
    // shut-down, weak[0] could not expire.
    std::shared_ptr<FakeDevice> first = weak[0].lock();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->attached());
  }
  os::ShutDownMachine();
  EXPECT_TRUE(kernel::EnumerateInterfaces(kTestInterface).empty());
  EXPECT_TRUE(weak[0].expired());
  EXPECT_TRUE(weak[1].expired());
  EXPECT_FALSE(LastBootReport().booted);
}

TEST_F(MachineTest, NoFactoryBootsNothingAndSaysWhy) {
  // The empty factory replaces the fixture's before anything is enumerated, so the boot has
  // nothing to make cards with.
  SetCardFactory({});
  EXPECT_TRUE(EnumeratedIds().empty());
  BootReport report = LastBootReport();
  // This is an ASSERT because the next line indexes the first problem.
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("no card model"), std::string::npos) << report.problems[0];
}

TEST_F(MachineTest, MissingDriverModuleBootsNothingAndSaysWhy) {
  SetDriverModule("libro730_no_such_driver.so");
  EXPECT_TRUE(EnumeratedIds().empty());
  BootReport report = LastBootReport();
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("libro730_no_such_driver.so not loaded"), std::string::npos);
  // Either outcome passes: no description reached the factory, or some did but no card was
  // started. The test does not fix whether devices are made before the module load fails.
  EXPECT_TRUE(described_.empty() || report.cards_started == 0);
}

TEST_F(MachineTest, BadDescriptionBootsNothingAndSaysWhy) {
  UseDescription("[Card0]\nSwitchNumber=twelve\n");
  EXPECT_TRUE(EnumeratedIds().empty());
  BootReport report = LastBootReport();
  ASSERT_EQ(report.problems.size(), 1u);
  // The message must quote both the key and the rejected text. The factory is not called at all,
  // so the bad value stops the boot before any device is made.
  EXPECT_NE(report.problems[0].find("SwitchNumber = 'twelve'"), std::string::npos) << report.problems[0];
  EXPECT_TRUE(described_.empty());
}

TEST_F(MachineTest, RegistryFaultLeavesValueMissingUntilShutDown) {
  UseDescription("[Card0]\nSwitchNumber=4\nFaults=missing_cardid\n[Card1]\nSwitchNumber=5\n");
  // The faulty card is still enumerated and only its CardID cannot be read; the fault does not
  // spread to the second card, which reads 5.
  EXPECT_EQ(EnumeratedIds(), (std::vector<int>{-1, 5}));
  os::ShutDownMachine();
  // Without the variable the next boot uses the default machine, whose one card has id 0. A fault
  // left behind on that card would show as -1.
  unsetenv("RO730_MACHINE");
  EXPECT_EQ(EnumeratedIds(), (std::vector<int>{0}));  // faults cleared with the old machine
}

TEST_F(MachineTest, StartFailureIsReportedOtherCardsBoot) {
  // The test driver reads its card word from BAR0; a shifted start still starts. Interrupt-less starts are
  // accepted by this driver too, so a refused start comes from the bus here.
  SetCardFactory([this](const CardDescription& card) -> std::shared_ptr<kernel::PortDevice> {
    if (card.bus_position == 0) return nullptr;  // the card model cannot make this one
    auto device = std::make_shared<FakeDevice>(card.switch_number);
    devices_.push_back(device);
    return device;
  });
  UseDescription("[Card0]\nSwitchNumber=1\n[Card1]\nSwitchNumber=2\n");
  EXPECT_EQ(EnumeratedIds(), (std::vector<int>{2}));
  BootReport report = LastBootReport();
  EXPECT_EQ(report.cards_started, 1);
  ASSERT_EQ(report.problems.size(), 1u);
  // The message names the card by bus position and switch number: [Card0] with SwitchNumber=1
  // gives "card 0 (switch 1)".
  EXPECT_NE(report.problems[0].find("card 0 (switch 1)"), std::string::npos);
}

}  // namespace
}  // namespace ro730::machine

namespace ro730::machine {
namespace {

// The end of the program closes what is open and takes the machine down before the kernel's own state goes.
TEST_F(MachineTest, ProgramEndShutsDownCleanly) {
  // In this style the child process runs the test binary again up to the death test, instead of
  // going on from a bare fork, so it has its own SetUp and no half-copied threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs exit handlers and static destructors but not TearDown, so the open handle and
  // the running machine are left to the program's own end. A crash on that path ends in a signal
  // or another code and fails the test; the empty pattern accepts any error output.
  EXPECT_EXIT(
      {
        UseDescription("[Card0]\nSwitchNumber=1\n[Card1]\nSwitchNumber=2\n");
        os::DeviceInfoSet* set = os::GetClassDevices(kTestInterfaceClass);
        os::DeviceInterface interface;
        char path[260];
        if (!os::EnumDeviceInterface(set, 0, &interface) ||
            !os::GetDeviceInterfaceDetail(set, interface, path, sizeof path, nullptr)) {
          // Code 3 means no interface or path was found and code 4 below means the open failed, so
          // a broken setup cannot pass for the expected 0.
          std::exit(3);
        }
        os::DestroyDeviceInfoList(set);
        if (os::CreateDeviceFile(path) == os::kInvalidHandle) std::exit(4);
        devices_.clear();  // only the machine holds the devices now
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ro730::machine
