// The feeder against the real driver on the simulated card: what happens when it cannot start, whose stop
// ends it, and the lines it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/conti_feeder.h"
#include "library/frame.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/machine/machine.h"
#include "ro730.h"
#include "tests/platform/machine/support/fast_card.h"

namespace ro730::library {
namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;

void Capture(const char* line) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_lines.emplace_back(line);
}

using Clock = std::chrono::steady_clock;

class FeederTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine::SetCardFactory(machine::testing::FastCardFactory());
    machine::InstallMachine();
    machine::ShutDown();
    machine::Boot();
  }
  void SetUp() override {
    const std::shared_ptr<card::PciCard> booted = machine::testing::LastFastCard();
    ASSERT_NE(booted, nullptr) << "no card booted";
    test = std::make_unique<card::CardTestInterface>(*booted);
    {
      std::lock_guard<std::mutex> lock(g_lock);
      g_lines.clear();
    }
    std::uint16_t count = 0;
    ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
    ASSERT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
    SetFeederConsole(Capture);
    ASSERT_TRUE(WaitIdle());
  }
  void TearDown() override {
    FailNextFeederStart(FeederStartFault::kNone);
    StopFeeders(0);
    EXPECT_EQ(ro730_close(0), SUCCESS_NO_ERROR);
    SetFeederConsole(nullptr);
  }
  bool WaitIdle(std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto end = Clock::now() + bound;
    while (Clock::now() < end) {
      if (test->ReadWord(900) == 0xFFFF && (test->ReadWord(782) & 1) == 0 && (test->ReadWord(780) & 1) == 0 &&
          FeederAxisMask(0) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void Queue(int segments, std::int32_t distance = 100) {
    ASSERT_EQ(ro730_conti_interp_config(0, 1, 0x01, 0, 0), SUCCESS_NO_ERROR);
    float values[6] = {static_cast<float>(distance)};
    for (int i = 0; i < segments; ++i) {
      ASSERT_EQ(ro730_lines_move(0, 0x01, 0x6565, 1000, 20000, 400000, 400000, values, 1), SUCCESS_NO_ERROR) << i;
    }
  }
  std::uint16_t Room() {
    std::uint16_t room = 0xFFFF;
    EXPECT_EQ(ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR);
    return room;
  }

  std::unique_ptr<card::CardTestInterface> test;
};

// A feeder that cannot start leaves neither a held group nor a group in continuous interpolation behind.
TEST_F(FeederTest, StartFailureReleasesTheHeldGroup) {
  for (FeederStartFault fault : {FeederStartFault::kNoMemory, FeederStartFault::kNoThread}) {
    Queue(5);
    FailNextFeederStart(fault);
    EXPECT_EQ(ro730_conti_interp_start_all(0, 1000, 0, 0), ERROR_CONTI_INTERP_START);
    EXPECT_EQ(FeederAxisMask(0), 0);
    EXPECT_TRUE(WaitIdle()) << static_cast<int>(fault);
    EXPECT_EQ(Room(), 1024);
  }
}

TEST_F(FeederTest, ConsoleLinesCountTheCallsAndNameTheEmptyList) {
  Queue(3);  // six nodes after the start flushed the last move, two posted by it: two feeds, then the empty list
  ASSERT_EQ(ro730_conti_interp_start_all(0, 1000, 0, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitFeedersEnded(0, std::chrono::seconds(20)));
  ASSERT_TRUE(WaitIdle());
  std::lock_guard<std::mutex> lock(g_lock);
  const std::vector<std::string> expected = {
      "call RO730_IOCTL_CONTINUE_START_NEXT times = 1\n",
      "call RO730_IOCTL_CONTINUE_START_NEXT times = 2\n",
      "call RO730_IOCTL_CONTINUE_START_NEXT times = 3\n",
      "call RO730_IOCTL_CONTINUE_START_NEXT error return = RO730KE_ContiInterpListEmpty(32826)\n",
  };
  EXPECT_EQ(g_lines, expected);
}

// The stop's part: the test and the clear of the mask happen together, and only for the card and axes of
// the feeder.
TEST_F(FeederTest, StopEndsTheFeederOnlyForItsCardAndAxes) {
  Queue(200, 200);
  ASSERT_EQ(ro730_conti_interp_start_all(0, 1000, 0, 5), SUCCESS_NO_ERROR);
  StopFeederOnAxis(1, 0x01);  // another card
  StopFeederOnAxis(0, 0x02);  // another axis
  const std::uint16_t still = FeederAxisMask(0);
  StopFeederOnAxis(0, 0x01);
  EXPECT_EQ(FeederAxisMask(0), 0);
  ASSERT_TRUE(WaitFeedersEnded(0, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(Room(), 1024);
  // The feeder had not ended by itself: 200 segments take far longer than the two calls above.
  EXPECT_EQ(still, 0x01);
  std::lock_guard<std::mutex> lock(g_lock);
  EXPECT_LT(g_lines.size(), 100u);
}

// A stop during a running chain, as the stop export carries it out: the feeder's part (its mask cleared for
// the stopped axis), then the stop request with its wait and finish notice. The card aborts the group, the
// DPC frees the host's queue and ends the group, and the feeder ends after its current cycle.
TEST_F(FeederTest, StopDuringAChainEndsItAndTheFeeder) {
  ASSERT_EQ(ro730_conti_interp_config(0, 1, 0x03, 0, 0), SUCCESS_NO_ERROR);
  constexpr int kSegments = 200;
  for (int i = 0; i < kSegments; ++i) {
    ASSERT_EQ(ro730_t_line2_move(0, 1, 2, 1000, 20000, 400000, 400000, 200, 100, 1), SUCCESS_NO_ERROR);
  }
  const float before = test->ReadF32(1104);
  ASSERT_EQ(ro730_conti_interp_start_all(0, 1000, 0, 10), SUCCESS_NO_ERROR);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (test->ReadF32(1104) - before < 500 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(test->ReadF32(1104) - before, 500);
  StopFeederOnAxis(0, 0x02);
  RequestBlock block{};
  block.params[0] = 0x02;
  block.params[1] = 1;
  const os::Handle handle = HandleOf(0);
  ASSERT_TRUE(SendRequest(handle, RO730_IOCTL_STOP_MOVE, block));
  ASSERT_EQ(block.result, RO730KE_Success);
  EXPECT_EQ(RTCDoneCheck(handle, static_cast<std::uint16_t>(block.answers[0].value()),
                         static_cast<std::uint16_t>(block.answers[1].value()), 0),
            RO730KE_CommandDone);
  EXPECT_EQ(RTCFinishConfig(handle, 0x02, 0x643), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitFeedersEnded(0, std::chrono::seconds(20)));
  ASSERT_TRUE(WaitIdle());
  EXPECT_LT(test->ReadF32(1104) - before, 200.0f * kSegments - 1);  // the chain did not run to its end
  EXPECT_EQ(Room(), 1024);
  const float stopped = test->ReadF32(1104);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(test->ReadF32(1104), stopped);
}

}  // namespace
}  // namespace ro730::library
