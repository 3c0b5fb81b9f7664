// Interpolated moves and chains of continuous segments on the simulated card, through every layer: the
// program's import of the library, the library's feeder thread, the driver with its interrupt and DPC, and
// the card's DSP, which runs in real time (faster by its time scale). Paths are checked on the card.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/import/ro730_import.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/machine/machine.h"
#include "tests/platform/machine/support/fast_card.h"

namespace ro730 {
namespace {

using Clock = std::chrono::steady_clock;

class ContiSystem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { machine::SetCardFactory(machine::testing::FastCardFactory()); }

  void SetUp() override {
    ASSERT_TRUE(api.loaded()) << api.error();
    std::uint16_t count = 0;
    ASSERT_EQ(api.ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(api.ro730_open(0), SUCCESS_NO_ERROR);
    const std::shared_ptr<card::PciCard> booted = machine::testing::LastFastCard();
    ASSERT_NE(booted, nullptr) << "no card booted";
    test = std::make_unique<card::CardTestInterface>(*booted);
    // Every axis starts at 0 with no group in continuous interpolation.
    ASSERT_TRUE(WaitIdle(0x3F));
    for (int a = 0; a < 6; ++a) origin[a] = Counter(a);
  }
  void TearDown() override {
    if (open) {
      EXPECT_EQ(api.ro730_close(0), SUCCESS_NO_ERROR);
    }
  }
  std::uint16_t Room() {
    std::uint16_t room = 0xFFFF;
    EXPECT_EQ(api.ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR);
    return room;
  }
  void Queue(int segments, std::int32_t distance) {
    ASSERT_EQ(api.ro730_conti_interp_config(0, 1, 0x01, 0, 0), SUCCESS_NO_ERROR);
    float values[6] = {static_cast<float>(distance)};
    for (int i = 0; i < segments; ++i) {
      ASSERT_EQ(api.ro730_lines_move(0, 0x01, 0x6565, 1000, 20000, 400000, 400000, values, 1), SUCCESS_NO_ERROR) << i;
    }
  }
  bool open = true;

  float Counter(int axis) { return test->ReadF32(1104 + 128 * axis); }
  // The moved distances of two axes at one DSP tick (read again when a tick came between the reads).
  bool Sample(int a, int b, std::pair<float, float>* out) {
    const std::uint16_t before = test->ReadWord(772);
    const float x = Moved(a), y = Moved(b);
    if (test->ReadWord(772) != before) return false;
    *out = {x, y};
    return true;
  }
  float Moved(int axis) { return Counter(axis) - origin[axis]; }
  bool Idle(std::uint16_t mask) {
    for (int a = 0; a < 6; ++a) {
      if ((mask & (1u << a)) && test->ReadWord(1804 + 40 * a) != 0) return false;
    }
    for (int g = 0; g < 6; ++g) {
      if ((mask & (1u << g)) && test->ReadWord(900 + 24 * g) != 0xFFFF) return false;
    }
    return (test->ReadWord(782) & mask) == 0;
  }
  // Waits (bounded) until the axes of `mask` stand still and no group of them runs continuous interpolation.
  bool WaitIdle(std::uint16_t mask, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto end = Clock::now() + bound;
    while (Clock::now() < end) {
      if (Idle(mask)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  const Imports& api = Import();
  std::unique_ptr<card::CardTestInterface> test;
  float origin[6] = {};
};

constexpr std::uint16_t kX = 0x01, kY = 0x02, kZ = 0x04;

TEST_F(ContiSystem, TwoAndThreeAxisLinesReachTheirEndpoints) {
  ASSERT_EQ(api.ro730_t_line2_move(0, kY, kX, 100, 40000, 400000, 400000, 3000, -1200, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x03));
  EXPECT_NEAR(Moved(1), 3000, 1.0);
  EXPECT_NEAR(Moved(0), -1200, 1.0);
  ASSERT_EQ(api.ro730_s_line3_move(0, kX, kY, kZ, 100, 40000, 400000, 400000, 500, 600, -700, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x07));
  EXPECT_NEAR(Moved(0), -700, 1.0);
  EXPECT_NEAR(Moved(1), 3600, 1.0);
  EXPECT_NEAR(Moved(2), -700, 1.0);
  // Absolute: to (origin + 0) on every axis means back to the start frame's values.
  ASSERT_EQ(api.ro730_abs_t_line3_move(0, kX, kY, kZ, 100, 40000, 400000, 400000, static_cast<int>(origin[0]) + 100,
                                       static_cast<int>(origin[1]) + 200, static_cast<int>(origin[2]) + 300, 0),
            SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x07));
  EXPECT_NEAR(Moved(0), 100, 1.0);
  EXPECT_NEAR(Moved(1), 200, 1.0);
  EXPECT_NEAR(Moved(2), 300, 1.0);
}

TEST_F(ContiSystem, LineIsStraightWithinOnePulse) {
  // Sample the path while it runs: every point lies on the line from the start to the end.
  std::atomic<bool> done{false};
  std::vector<std::pair<float, float>> samples;
  std::thread sampler([&] {
    while (!done.load()) {
      std::pair<float, float> p;
      if (Sample(0, 1, &p)) samples.push_back(p);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const std::int16_t r = api.ro730_t_line2_move(0, kX, kY, 100, 20000, 200000, 200000, 4000, 3000, 0);
  const bool idle = WaitIdle(0x03);
  done = true;
  sampler.join();
  ASSERT_EQ(r, SUCCESS_NO_ERROR);
  ASSERT_TRUE(idle);
  ASSERT_GT(samples.size(), 10u);
  for (auto [x, y] : samples) EXPECT_LE(std::fabs(3000 * x - 4000 * y) / 5000, 1.0) << x << " " << y;
  EXPECT_NEAR(Moved(0), 4000, 1.0);
  EXPECT_NEAR(Moved(1), 3000, 1.0);
}

TEST_F(ContiSystem, MultiAxisLinesRelativeAndAbsolute) {
  const float values[6] = {100, -200, 300, -400, 500, -600};
  ASSERT_EQ(api.ro730_lines_move(0, 0x3F, 0x6565, 100, 40000, 400000, 400000, values, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x3F));
  for (int a = 0; a < 6; ++a) EXPECT_NEAR(Moved(a), values[a], 1.0) << a;
  float targets[6];
  for (int a = 0; a < 6; ++a) targets[a] = origin[a] + 10.0f * static_cast<float>(a + 1);
  ASSERT_EQ(api.ro730_abs_lines_move(0, 0x3F, 0x6666, 100, 40000, 400000, 400000, targets, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x3F));
  for (int a = 0; a < 6; ++a) EXPECT_NEAR(Moved(a), 10.0f * static_cast<float>(a + 1), 1.0) << a;
}

TEST_F(ContiSystem, ArcKeepsItsRadiusAndEndsAtItsEndPoint) {
  std::atomic<bool> done{false};
  std::vector<std::pair<float, float>> samples;
  std::thread sampler([&] {
    while (!done.load()) {
      std::pair<float, float> p;
      if (Sample(0, 1, &p)) samples.push_back(p);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // A half circle counter-clockwise around (1000, 0) from the start to (2000, 0).
  const std::int16_t r = api.ro730_t_arc2_move(0, kX, kY, 100, 20000, 200000, 1, 1000, 0, 2000, 0, 0);
  const bool idle = WaitIdle(0x03);
  done = true;
  sampler.join();
  ASSERT_EQ(r, SUCCESS_NO_ERROR);
  ASSERT_TRUE(idle);
  ASSERT_GT(samples.size(), 10u);
  for (auto [x, y] : samples) EXPECT_NEAR(std::hypot(x - 1000, y), 1000, 1.0) << x << " " << y;
  EXPECT_NEAR(Moved(0), 2000, 1.0);
  EXPECT_NEAR(Moved(1), 0, 1.0);
}

TEST_F(ContiSystem, HelixTurnsInThePlaneAndRisesAlongTheThirdAxis) {
  HelicalParams helix{};
  helix.mode = 0;
  helix.values[0] = 500;   // centre of the first axis
  helix.values[1] = 0;     // centre of the second axis
  helix.values[2] = 800;   // the third axis's distance
  helix.values[5] = 1.0f;  // counter-clockwise
  helix.values[6] = 360;   // one full turn
  ASSERT_EQ(api.ro730_t_helical_move(0, kX, kY, kZ, 100, 20000, 200000, helix, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x07));
  EXPECT_NEAR(Moved(0), 0, 1.0);
  EXPECT_NEAR(Moved(1), 0, 1.0);
  EXPECT_NEAR(Moved(2), 800, 1.0);
  // A quarter turn clockwise about the same centre ends a radius away on the second axis: the plane turns.
  helix.values[5] = -1.0f;
  helix.values[6] = 90;
  helix.values[2] = -200;
  ASSERT_EQ(api.ro730_t_helical_move(0, kX, kY, kZ, 100, 20000, 200000, helix, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x07));
  EXPECT_NEAR(Moved(0), 500, 1.0);
  EXPECT_NEAR(Moved(1), 500, 1.0);
  EXPECT_NEAR(Moved(2), 600, 1.0);
  helix.mode = 1;
  EXPECT_EQ(api.ro730_t_helical_move(0, kX, kY, kZ, 100, 20000, 200000, helix, 0), ERROR_INVALID_HELICAL_MODE);
}

// Hundreds of segments queued, started with the feeder, run back to back: the group's motion never rests
// between two segments, and the chain ends with every segment done.
TEST_F(ContiSystem, FeederRunsAChainOfHundredsOfSegmentsBackToBack) {
  constexpr int kSegments = 300;
  ASSERT_EQ(api.ro730_conti_interp_config(0, 1, 0x03, 0, 0), SUCCESS_NO_ERROR);
  double x = 0, y = 0;
  for (int i = 0; i < kSegments; ++i) {
    const int dx = 40 + (i % 7) * 10;
    const int dy = (i % 2 == 0) ? 30 : -20;
    ASSERT_EQ(api.ro730_t_line2_move(0, kX, kY, 2000, 60000, 2000000, 2000000, dx, dy, 1), SUCCESS_NO_ERROR) << i;
    x += dx;
    y += dy;
  }
  std::uint16_t room = 0;
  ASSERT_EQ(api.ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR);
  EXPECT_EQ(room, (2048 - 2 * (kSegments - 1)) / 2);
  std::atomic<bool> done{false};
  std::atomic<int> rests{0};
  std::atomic<bool> moving{false};
  std::thread watcher([&] {
    while (!done.load()) {
      const bool running = test->ReadWord(900) != 0xFFFF;
      const float speed = std::fabs(test->ReadF32(1040)) + std::fabs(test->ReadF32(1040 + 128));
      if (moving && running && speed == 0.0f && (test->ReadWord(780) & 1) == 0) ++rests;
      if (speed > 0) moving = true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  ASSERT_EQ(api.ro730_conti_interp_start_all(0, 2000, 0, 0), SUCCESS_NO_ERROR);
  const bool idle = WaitIdle(0x03, std::chrono::seconds(60));
  done = true;
  watcher.join();
  ASSERT_TRUE(idle);
  EXPECT_TRUE(moving.load());
  EXPECT_EQ(rests.load(), 0);
  EXPECT_NEAR(Moved(0), x, 1.0);
  EXPECT_NEAR(Moved(1), y, 1.0);
  ASSERT_EQ(api.ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR);
  EXPECT_EQ(room, 1024);
}

TEST_F(ContiSystem, StopDuringAChainEndsItAndTheFeeder) {
  ASSERT_EQ(api.ro730_conti_interp_config(0, 1, 0x03, 0, 0), SUCCESS_NO_ERROR);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(api.ro730_t_line2_move(0, kX, kY, 1000, 20000, 400000, 400000, 200, 100, 1), SUCCESS_NO_ERROR);
  }
  ASSERT_EQ(api.ro730_conti_interp_start_all(0, 1000, 0, 10), SUCCESS_NO_ERROR);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (std::fabs(Moved(0)) < 500 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(std::fabs(Moved(0)), 500);
  ASSERT_EQ(api.ro730_stop_move(0, kY, 1), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x03));
  EXPECT_LT(Moved(0), 200.0f * 200 - 1);  // the chain did not run to its end
  std::uint16_t room = 0;
  ASSERT_EQ(api.ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR);
  EXPECT_EQ(room, 1024);
}

TEST_F(ContiSystem, GroupEventOfTheCardEndsAChain) {
  constexpr int kSegments = 300;
  ASSERT_EQ(api.ro730_conti_interp_config(0, 1, 0x01, 0, 0), SUCCESS_NO_ERROR);
  for (int i = 0; i < kSegments; ++i) {
    ASSERT_EQ(api.ro730_t_line2_move(0, kX, kX, 1000, 20000, 400000, 400000, 0, 100, 1), SUCCESS_NO_ERROR);
  }
  // Started once: the driver posts the first segments and the feeder the rest, while the group runs. The
  // card takes each pair slowly, so the host's queue still holds most of the chain when the event comes.
  test->SetMailboxLatency(20'000'000);
  ASSERT_EQ(api.ro730_conti_interp_start(0, 0x01, 1000), SUCCESS_NO_ERROR);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (std::fabs(Moved(0)) < 150 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The card reports the chain as aborted: the DPC frees the host's queue and ends the group, the feeder
  // finds nothing more to post, and the chain stops after what the card had taken.
  test->InjectGroupEvent(0, 0x01);
  const bool idle = WaitIdle(0x01);
  test->SetMailboxLatency(0);
  ASSERT_TRUE(idle);
  std::uint16_t room = 0;
  ASSERT_EQ(api.ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR);
  EXPECT_EQ(room, 1024);
  EXPECT_LT(Moved(0), 100.0f * kSegments - 1);
  const float stopped = Moved(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Moved(0), stopped);
}

// A chain started once runs every queued segment: the feeder posts what the start did not.
TEST_F(ContiSystem, StartedOnceTheWholeChainRuns) {
  constexpr int kSegments = 120;
  ASSERT_EQ(api.ro730_conti_interp_config(0, 1, 0x03, 0, 0), SUCCESS_NO_ERROR);
  for (int i = 0; i < kSegments; ++i) {
    ASSERT_EQ(api.ro730_t_line2_move(0, kX, kY, 2000, 60000, 2000000, 2000000, 30, -10, 1), SUCCESS_NO_ERROR);
  }
  ASSERT_EQ(api.ro730_conti_interp_start(0, 0x03, 2000), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x03, std::chrono::seconds(30)));
  EXPECT_NEAR(Moved(0), 30.0 * kSegments, 1.0);
  EXPECT_NEAR(Moved(1), -10.0 * kSegments, 1.0);
}

// With cycle count 0 the group is held until the chain ends; a fed segment the DSP refuses ends the chain and
// still starts the group, so it is not held for ever.
TEST_F(ContiSystem, RefusedSegmentWithCountZeroStartsTheGroup) {
  ASSERT_EQ(api.ro730_conti_interp_config(0, 1, 0x03, 0, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(api.ro730_t_line2_move(0, kX, kY, 1000, 20000, 400000, 400000, 100, 0, 1), SUCCESS_NO_ERROR);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(api.ro730_t_arc2_move(0, kX, kY, 1000, 20000, 400000, 1, 100, 0, 200, 0, 1), SUCCESS_NO_ERROR);
  }
  test->RefuseCode(0x109D, 1, 0xFC17);  // the first fed arc: -1001
  ASSERT_EQ(api.ro730_conti_interp_start_all(0, 1000, 0, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle(0x03));
  const auto end = Clock::now() + std::chrono::seconds(10);
  while ((test->ReadWord(780) & 1) != 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(test->ReadWord(780) & 1, 0);  // not held
  EXPECT_NEAR(Moved(0), 100, 1.0);         // the line before the refused arc ran
}

// Closing the card while its feeder runs stops and joins the feeder before the handle goes.
TEST_F(ContiSystem, CloseStopsAndJoinsTheFeeder) {
  Queue(300, 200);
  ASSERT_EQ(api.ro730_conti_interp_start_all(0, 1000, 0, 3), SUCCESS_NO_ERROR);
  EXPECT_EQ(api.ro730_close(0), SUCCESS_NO_ERROR);
  open = false;
  ASSERT_TRUE(WaitIdle(0x01));
  ASSERT_EQ(api.ro730_open(0), SUCCESS_NO_ERROR);
  open = true;
  EXPECT_EQ(Room(), 1024);
}

// A queue counter at or above the queue's size reports no room, never a wrapped large number.
TEST_F(ContiSystem, RoomNeverExceedsWhatIsLeft) {
  Queue(11, 100);
  EXPECT_EQ(Room(), (2048 - 20) / 2);
  float values[6] = {1};
  for (int i = 0; i < 1100; ++i) {
    ASSERT_EQ(api.ro730_lines_move(0, 0x01, 0x6565, 1000, 20000, 400000, 400000, values, 1), SUCCESS_NO_ERROR) << i;
  }
  EXPECT_EQ(Room(), 0);
  ASSERT_EQ(api.ro730_conti_interp_config(0, 0, 0x01, 0, 0), SUCCESS_NO_ERROR);
  EXPECT_EQ(Room(), 1024);
  EXPECT_TRUE(WaitIdle(0x01));
}

TEST_F(ContiSystem, ArgumentChecks) {
  EXPECT_EQ(api.ro730_conti_interp_start_all(0, 1000, 0, 3001), ERROR_CONTI_INTERP_COUNT_EXCEEDED);
  EXPECT_EQ(api.ro730_conti_interp_config(0, 1, 0x03, 0x06, 0), ERROR_GROUP_ASSIGNED);
  EXPECT_EQ(api.ro730_conti_interp_config(0, 2, 0x03, 0, 0), ERROR_INVALID_INTERP_CONFIG_ENABLE);
  EXPECT_EQ(api.ro730_conti_interp_config(0, 1, 0x40, 0, 0), ERROR_GROUP_OUT_RANGE);
  EXPECT_EQ(api.ro730_t_move_batch_3steps(0, 0, 1, 100, 100, 100, 1000, 1000, 1000, 1, 2, 3),
            ERROR_NO_VALID_AXIS_ASSIGNED);
  EXPECT_EQ(api.ro730_get_conti_interp_buffer(0, 0, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(api.ro730_get_conti_interp_buffer(16, 0, nullptr), ERROR_INVALID_CARD_ID);
  const float values[6] = {};
  EXPECT_EQ(api.ro730_lines_move(0, 0x01, 0x6567, 100, 100, 1000, 1000, values, 0), ERROR_INVALID_ACC_DEC_MODE);
  EXPECT_EQ(api.ro730_lines_move(0, 0x01, 0x6565, 100, 100, 1000, 1000, nullptr, 0), ERROR_ACCESS_VIOLATION_DATA_COPY);
  HelicalParams helix{};
  EXPECT_EQ(api.ro730_t_helical_move(0, kX, kY, kZ, 100, 100, 1000, helix, 2), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
}

TEST_F(ContiSystem, BatchOfThreeRunsItsSegments) {
  ASSERT_EQ(api.ro730_t_move_batch_3steps(0, 0x01, 1, 20000, 20000, 20000, 400000, 400000, 400000, 300, 400, -100),
            SUCCESS_NO_ERROR);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (std::fabs(Moved(0) - 600) > 1.0f && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(WaitIdle(0x01));
  EXPECT_NEAR(Moved(0), 600, 1.0);
}

// The feeder, the driver's interrupt service and DPC, and requests of another thread all at once: a chain
// runs while another axis moves and reads the queue's room, and the card raises group events of an idle
// group, second-source interrupts and NOP requests. The chain still ends where its segments lead.
TEST_F(ContiSystem, FeederInterruptsAndRequestsTogether) {
  constexpr int kSegments = 200;
  ASSERT_EQ(api.ro730_conti_interp_config(0, 1, 0x03, 0, 0), SUCCESS_NO_ERROR);
  for (int i = 0; i < kSegments; ++i) {
    ASSERT_EQ(api.ro730_t_line2_move(0, kX, kY, 2000, 40000, 2000000, 2000000, 50, 20, 1), SUCCESS_NO_ERROR) << i;
  }
  ASSERT_EQ(api.ro730_conti_interp_start_all(0, 2000, 0, 2), SUCCESS_NO_ERROR);
  std::atomic<bool> done{false};
  std::atomic<int> requests{0};
  std::thread caller([&] {
    int sign = 1;
    while (!done.load()) {
      std::uint16_t room = 0;
      EXPECT_EQ(api.ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR);
      EXPECT_LE(room, 1024);
      const float none[6] = {0, 0, 0, 0, 0, static_cast<float>(100 * sign)};
      if (api.ro730_lines_move(0, 0x20, 0x6565, 1000, 40000, 2000000, 2000000, none, 0) == SUCCESS_NO_ERROR) {
        sign = -sign;
      }
      ++requests;
    }
  });
  std::thread raiser([&] {
    while (!done.load()) {
      test->RaiseSecondSource();
      test->InjectGroupEvent(4, 0);
      test->RequestNop();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const bool idle = WaitIdle(0x03, std::chrono::seconds(60));
  done = true;
  caller.join();
  raiser.join();
  ASSERT_TRUE(idle);
  EXPECT_GT(requests.load(), 0);
  EXPECT_NEAR(Moved(0), 50.0 * kSegments, 1.0);
  EXPECT_NEAR(Moved(1), 20.0 * kSegments, 1.0);
  ASSERT_TRUE(WaitIdle(0x20));
}

}  // namespace
}  // namespace ro730
