// A machine of one simulated card behind the real driver module, reached through the motion library. The card
// runs one DSP period per millisecond of virtual time (the library's and the driver's sleeps advance it), and
// the test steps it further by hand through the card's test interface.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "library/card_table.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/pnp.h"
#include "platform/machine/card_models.h"
#include "platform/machine/machine.h"
#include "platform/os/process.h"
#include "ro730.h"

namespace ro730::system_testing {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's load may have booted the machine already, with the default card and the real clock.
    os::ShutDownMachine();
    kernel::ResetKernelForTests();
    library::ClearCardTable();
    unsetenv("RO730_MACHINE");
    machine::InstallMachine();
    machine::SetDriverModule("libro730.so");
    machine::SetCardFactory([this](const machine::CardDescription& description) {
      card::CardConfig config = machine::CardConfigFromDescription(description);
      Configure(&config);
      sim_ = std::shared_ptr<card::PciCard>(card::MakeCard(config));
      test_ = std::make_unique<card::CardTestInterface>(*sim_);
      return std::static_pointer_cast<kernel::PortDevice>(sim_);
    });
    listener_ = clock_.AddListener([this](kernel::Nanoseconds now) {
      const kernel::Nanoseconds periods = (now - stepped_) / kPeriod;
      if (periods <= 0 || test_ == nullptr) return;
      stepped_ += periods * kPeriod;
      test_->Step(static_cast<int>(periods));
    });
    std::uint16_t count = 0;
    ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
  }

  void TearDown() override {
    ro730_close(0);
    os::ShutDownMachine();
    machine::SetCardFactory({});
    clock_.RemoveListener(listener_);
    test_.reset();
    sim_.reset();
    kernel::ResetKernelForTests();
    library::ClearCardTable();
  }

  // Changes the card's configuration before it is made.
  virtual void Configure(card::CardConfig*) {}

  card::CardTestInterface& card() { return *test_; }

  kernel::VirtualClock clock_;
  kernel::ScopedClock scoped_{clock_};
  std::shared_ptr<card::PciCard> sim_;
  std::unique_ptr<card::CardTestInterface> test_;
  static constexpr kernel::Nanoseconds kPeriod = 1'000'000;
  kernel::Nanoseconds stepped_ = 0;
  int listener_ = 0;
};

}  // namespace ro730::system_testing
