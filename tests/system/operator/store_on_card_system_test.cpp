// The operator's settings store and configuration file on the simulated card: a configuration saved to a
// file and loaded into a fresh store reaches the card, and the card reports the loaded values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "machine_setup.h"
#include "operator/config_file.h"
#include "operator/settings_store.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/dsp.h"
#include "platform/card/pci_card.h"
#include "tests/platform/machine/support/booted_card.h"
#include "platform/machine/machine.h"
#include "platform/os/message_box.h"

namespace ro730::op {
namespace {

std::shared_ptr<card::PciCard> g_card;

// The default machine; the test reads its card's state through the card's test interface.
const bool kMachine = testing::UseDefaultMachine();

std::filesystem::path Scratch(const char* name) {
  const char* base = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path folder = base != nullptr ? base : std::filesystem::temp_directory_path();
  return folder / name;
}

class StoreOnCardSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kMachine);
    const std::string problem = testing::StackProblem();
    ASSERT_TRUE(problem.empty()) << problem;
    g_card = machine::testing::BootedSimulatedCard();
    ASSERT_NE(g_card, nullptr);
    ASSERT_EQ(api_.ro730_scan(&count_, present_), SUCCESS_NO_ERROR);
    ASSERT_EQ(count_, 1);
    ASSERT_EQ(api_.ro730_open(0), SUCCESS_NO_ERROR);
  }
  void TearDown() override { api_.ro730_close(0); }

  card::AxisState AxisOnCard(int axis) {
    card::AxisState copy;
    card::CardTestInterface(*g_card).WithDsp([&](card::Dsp& dsp) { copy = dsp.Axis(axis); });
    return copy;
  }
  std::size_t TraceLength() {
    std::size_t n = 0;
    card::CardTestInterface(*g_card).WithDsp([&](card::Dsp& dsp) { n = dsp.Trace().size(); });
    return n;
  }
  // Commands the DSP carried out since trace position `from`, and how many of them it refused.
  std::pair<int, int> CommandsSince(std::size_t from) {
    int ran = 0, refused = 0;
    card::CardTestInterface(*g_card).WithDsp([&](card::Dsp& dsp) {
      const auto& trace = dsp.Trace();
      for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i].code == 0x1000) continue;  // the NOPs of the mailbox protocol
        ++ran;
        if (trace[i].result != 0) ++refused;
      }
    });
    return {ran, refused};
  }

  MotionApi& api_ = LibraryApi();
  std::uint16_t count_ = 0;
  std::uint8_t present_[16] = {};
  os::RecordingMessageBoxService boxes_;
  os::ScopedMessageBoxService scope_{boxes_};
};

TEST_F(StoreOnCardSystemTest, ASavedConfigurationLoadsIntoAFreshStoreAndReachesTheCard) {
  // Two axes with settings of their own; the rest keeps the defaults.
  struct Row {
    int axis, pulseMode, encoderMode;
    std::uint16_t cardPulseMode, cardEncoderMode;
  };
  const Row rows[] = {{0, 8, 0, 4, 4}, {3, 5, 2, 0, 2}};
  {
    SettingsStore store(api_);
    store.InitCards(count_, present_);
    for (const Row& row : rows) {
      AxisIoConfig io;
      ASSERT_TRUE(store.GetAxisConfig(0, 1 << row.axis, &io));
      io.pulseMode = row.pulseMode;
      io.encoderMode = row.encoderMode;
      io.limitLogic = 1;
      io.alarmEnable = 1;
      io.alarmLogic = 1;
      ASSERT_TRUE(store.SetAxisConfig(0, 1 << row.axis, io));
    }
    std::string error;
    ASSERT_TRUE(SaveConfig(store, Scratch("store_on_card.ini").string(), &error)) << error;
  }

  SettingsStore fresh(api_);
  fresh.InitCards(count_, present_);
  const std::size_t before = TraceLength();
  ASSERT_EQ(LoadConfig(fresh, Scratch("store_on_card.ini").string()), LoadResult::kLoaded);
  EXPECT_TRUE(boxes_.Requests().empty());
  const auto [ran, refused] = CommandsSince(before);
  EXPECT_EQ(refused, 0);
  // Every axis of the card is pushed, each with its whole sequence of configuration commands.
  EXPECT_GE(ran, 6 * 10);

  for (const Row& row : rows) {
    SCOPED_TRACE(row.axis);
    AxisIoConfig io;
    ASSERT_TRUE(fresh.GetAxisConfig(0, 1 << row.axis, &io));
    EXPECT_EQ(io.pulseMode, row.pulseMode);
    EXPECT_EQ(io.encoderMode, row.encoderMode);
    EXPECT_EQ(io.applied, 1);
    const card::AxisState on_card = AxisOnCard(row.axis);
    EXPECT_EQ(on_card.pulse_mode, row.cardPulseMode);
    EXPECT_EQ(on_card.enc_mode, row.cardEncoderMode);
  }
  // An axis the file left at the defaults reports the default pulse mode.
  EXPECT_EQ(AxisOnCard(1).pulse_mode, 1);
}

TEST_F(StoreOnCardSystemTest, OneAxisPushIsAboutTwentyEightDriverRequestsOnTheCard) {
  SettingsStore store(api_);
  store.InitCards(count_, present_);
  const std::size_t before = TraceLength();
  ASSERT_TRUE(store.ApplyAxisConfig(0, 1 << 1));  // the store takes axis masks
  const auto [ran, refused] = CommandsSince(before);
  EXPECT_EQ(refused, 0);
  // The push runs its fifteen library calls; most post one command, some two or three (28 in all today).
  EXPECT_GE(ran, 24) << ran;
  EXPECT_LE(ran, 32) << ran;
  RecordProperty("commands", ran);
}

}  // namespace
}  // namespace ro730::op
