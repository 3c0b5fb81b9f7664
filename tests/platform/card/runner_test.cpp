#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <thread>

#include "platform/card/card_test_interface.h"
#include "platform/kernel/clock.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

TEST(Runner, StepsAsVirtualTimeAdvances) {
  kernel::VirtualClock clock;
  kernel::ScopedClock scoped(clock);
  auto card = MakeCard(CardConfig{});
  HostPort host(*card);
  card->StartRunner();
  const std::uint16_t alive = host.Word(addr::kAlive);
  clock.Advance(5'000'000);
  EXPECT_EQ(host.Word(addr::kAlive), static_cast<std::uint16_t>(alive + 20));  // one count per 250 us
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 5);
  clock.Advance(500'000);  // half a period: nothing yet
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 5);
  clock.Advance(500'000);
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 6);
  card->StopRunner();
  clock.Advance(5'000'000);
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 6);
}

TEST(Runner, TimeScaleRunsPeriodsFaster) {
  kernel::VirtualClock clock;
  kernel::ScopedClock scoped(clock);
  CardConfig config;
  config.time_scale = 4.0;
  auto card = MakeCard(config);
  HostPort host(*card);
  card->StartRunner();
  clock.Advance(2'000'000);
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 8);
}

TEST(Runner, ResetBootsAfterTwentyMillisecondsOfDspTime) {
  kernel::VirtualClock clock;
  kernel::ScopedClock scoped(clock);
  auto card = MakeCard(CardConfig{});
  HostPort host(*card);
  card->StartRunner();
  host.SetReg(reg::kDspReset, 0x80);
  clock.Advance(19'000'000);
  EXPECT_EQ(host.Reg(reg::kDspReady), 0);
  clock.Advance(1'000'000);
  EXPECT_EQ(host.Reg(reg::kDspReady), 0x80);
}

TEST(Runner, PeriodCounterWraps) {
  CardConfig config;
  config.period_counter_start = 65534;
  auto card = MakeCard(config);
  CardTestInterface test(*card);
  HostPort host(*card);
  test.Step(3);
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 1);
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

// The host's port accesses and the real-time runner share the card's state under its one lock.
TEST(Runner, HostAccessesInterleaveWithARealTimeRunner) {
  CardConfig config;
  config.time_scale = 20.0;  // many periods while the host works
  auto card = MakeCard(config);
  HostPort host(*card);
  card->StartRunner();
  std::atomic<bool> done{false};
  // A second thread polls registers (the page register belongs to the host's one synchronised path).
  std::thread reader([&] {
    while (!done.load()) {
      (void)card->PortRead16(0, reg::kDspReady);
      (void)card->PortRead16(0, reg::kIntStatus);
    }
  });
  int failures = 0;
  for (int i = 0; i < 300 && failures == 0; ++i) {
    const int slot = host.PostNext(0x1000, {static_cast<std::uint16_t>(i)});
    if (host.Flag(slot) != 0) ++failures;
  }
  EXPECT_EQ(failures, 0);
  done = true;
  reader.join();
  card->StopRunner();
  const std::uint16_t counter = host.Word(addr::kPeriodCounter);
  card->StopRunner();  // twice is harmless
  EXPECT_EQ(host.Word(addr::kPeriodCounter), counter);
}

// The alive word read in real time is brought up to date first, so it never depends on when the runner thread
// last woke. With a time scale of 1000, 50 microseconds of real time are 50 DSP periods.
TEST(Runner, AliveWordReadInRealTimeIsUpToDate) {
  CardConfig config;
  config.time_scale = 1000.0;
  auto card = MakeCard(config);
  HostPort host(*card);
  card->StartRunner();
  int unchanged = 0;
  for (int i = 0; i < 200; ++i) {  // far more than 1000 periods: the backlog rule must keep the DSP running
    const std::uint16_t before = host.Word(addr::kAlive);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    if (host.Word(addr::kAlive) == before) ++unchanged;
  }
  card->StopRunner();
  EXPECT_EQ(unchanged, 0);
}

// A card that falls more than 1000 periods behind real time (here at every runner wake: 1 ms of real time is
// 10000 periods) drops the backlog and goes on running from now.
TEST(Runner, ACardFarBehindRealTimeDropsTheBacklogAndKeepsRunning) {
  CardConfig config;
  config.time_scale = 10000.0;
  auto card = MakeCard(config);
  HostPort host(*card);
  card->StartRunner();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int changed = 0;
  for (int i = 0; i < 20; ++i) {
    const std::uint16_t before = host.Word(addr::kAlive);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    if (host.Word(addr::kAlive) != before) ++changed;
  }
  card->StopRunner();
  EXPECT_EQ(changed, 20);
}

}  // namespace
}  // namespace ro730::card
