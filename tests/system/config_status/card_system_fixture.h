// The fixture of the configuration and status runs through every layer: the default machine (one simulated
// card, switch 0) booted through platform/machine under the library's scan, the real driver module, card 0
// opened through the public header. The card's model is kept (and its DSP started on the test's clock) so that the test can step its DSP, set its
// inputs and read its state through the card's test interface; time is virtual, so nothing waits.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "library/card_table.h"
#include "library/frame.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/dpram.h"
#include "platform/card/pci_card.h"
#include "platform/kernel/clock.h"
#include "platform/machine/card_models.h"
#include "platform/machine/machine.h"
#include "platform/os/process.h"
#include "ro730.h"

namespace ro730::system_testing {

class CardSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's own scan at load may have booted the machine already: start over, keeping the card.
    os::ShutDownMachine();
    library::ClearCardTable();
    unsetenv("RO730_MACHINE");
    machine::InstallMachine();
    machine::SetCardFactory([this](const machine::CardDescription& description) {
      std::shared_ptr<kernel::PortDevice> device = machine::MakeSimulatedCard(description);
      // The machine's card already runs; its periods follow the virtual clock.
      card_ = std::dynamic_pointer_cast<card::PciCard>(device);
      return device;
    });
    std::uint16_t count = 0;
    ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
    ASSERT_EQ(count, 1);
    ASSERT_NE(card_, nullptr);
    test_ = std::make_unique<card::CardTestInterface>(*card_);
    ASSERT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
  }

  void TearDown() override {
    ro730_close(0);
    os::ShutDownMachine();
    machine::SetCardFactory(machine::MakeSimulatedCard);
    test_.reset();
    card_.reset();
    library::ClearCardTable();
  }

  // Lets `periods` DSP periods pass, so the DSP publishes its state into the status area.
  void Periods(int periods = 1) { test_->Step(periods); }

  card::AxisState AxisOnCard(int axis) {
    card::AxisState copy;
    test_->WithDsp([&](card::Dsp& dsp) { copy = dsp.Axis(axis); });
    return copy;
  }

  // The DSP's result of the last executed command with `code` (-1 when it never ran).
  int LastResultOf(std::uint16_t code) {
    int found = -1;
    test_->WithDsp([&](card::Dsp& dsp) {
      for (const card::TraceEntry& e : dsp.Trace()) {
        if (e.code == code) found = e.result;
      }
    });
    return found;
  }

  kernel::VirtualClock clock_;
  kernel::ScopedClock scoped_{clock_};
  std::shared_ptr<card::PciCard> card_;
  std::unique_ptr<card::CardTestInterface> test_;
};

// The entries of the status snapshot as a DrramStatus holds them, by entry number: the inverse of the
// record's layout, written out field by field as the record lists them.
inline std::vector<std::uint32_t> EntriesOf(const DrramStatus& s) {
  std::vector<std::uint32_t> e(kSnapshotEntryCount);
  int n = 0;
  auto put = [&](std::uint32_t v) { e[static_cast<std::size_t>(n++)] = v; };
  for (std::uint16_t w : s.statusWords) put(w);
  for (std::uint8_t b : s.statusBytes) put(b);
  put(std::bit_cast<std::uint32_t>(s.statusValue));
  for (std::uint16_t w : s.extraWords) put(w);
  for (const DrramGroup& g : s.groups) {
    for (std::uint16_t w : g.words) put(w);
    for (std::int32_t v : g.values) put(static_cast<std::uint32_t>(v));
  }
  for (const auto& axis : s.axisValues) {
    for (float v : axis) put(std::bit_cast<std::uint32_t>(v));
  }
  for (const DrramAxisWords& a : s.axisWords) {
    put(static_cast<std::uint32_t>(a.value0));
    put(a.word1);
    put(a.word2);
    for (std::int32_t v : a.values3) put(static_cast<std::uint32_t>(v));
    for (std::uint16_t w : a.words6) put(w);
    put(static_cast<std::uint32_t>(a.value16));
    for (std::uint16_t w : a.words17) put(w);
  }
  for (std::uint16_t w : s.tailWords) put(w);
  put(static_cast<std::uint32_t>(s.lastInterruptCode));
  put(static_cast<std::uint32_t>(s.lastWord));
  for (const auto& slot : s.ring) {
    for (std::uint16_t w : slot) put(w);
  }
  return e;
}

// The snapshot entry read from DPRAM byte `address` (-1 when none is).
inline int EntryAt(int address) {
  for (int n = 0; n < kSnapshotEntryCount; ++n) {
    const SnapshotSource source = SnapshotEntrySource(n);
    if (source.width != SnapshotWidth::kDriverValue && source.address == address) return n;
  }
  return -1;
}

// The status word at `address` as ro730_read_DRRAM_status reports it.
inline std::uint16_t StatusWord(const DrramStatus& s, int address) {
  const int n = EntryAt(address);
  return n < 0 ? 0 : static_cast<std::uint16_t>(EntriesOf(s)[static_cast<std::size_t>(n)] & 0xFFFF);
}

inline DrramStatus ReadStatusArea() {
  DrramStatus s{};
  EXPECT_EQ(ro730_read_DRRAM_status(0, &s), SUCCESS_NO_ERROR);
  return s;
}

}  // namespace ro730::system_testing
