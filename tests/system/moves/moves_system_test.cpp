// Single-axis motion end to end: a program binds the library by ordinal, the library's scan boots the machine
// (the real driver module on the simulated card), and each move, stop, hold, change, homing run and hand-wheel
// set-up really moves the card's axis. Time is virtual: the test advances it and the card's DSP steps with it,
// so a move of seconds runs in milliseconds and every run is the same.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/import/ro730_import.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/kernel/clock.h"
#include "platform/machine/card_models.h"
#include "platform/machine/machine.h"

namespace ro730 {
namespace {

constexpr std::uint8_t kCard = 0;
constexpr kernel::Nanoseconds kMs = 1'000'000;

// The process's machine: a virtual clock installed before anything waits and never taken away (the machine
// shuts down at the very end of the program), and the simulated card the default factory made, stepped by
// that clock.
struct Bench {
  kernel::VirtualClock clock;
  std::unique_ptr<kernel::ScopedClock> scoped;
  std::shared_ptr<card::PciCard> card;
  std::unique_ptr<card::CardTestInterface> test;
  const Imports* api = nullptr;
  std::string problem;
};

Bench& TheBench() {
  static Bench* bench = [] {
    auto* b = new Bench;
    b->scoped = std::make_unique<kernel::ScopedClock>(b->clock);
    machine::SetCardFactory([b](const machine::CardDescription& description) {
      std::shared_ptr<kernel::PortDevice> device = machine::MakeSimulatedCard(description);
      auto sim = std::dynamic_pointer_cast<card::PciCard>(device);
      if (sim != nullptr && b->card == nullptr) {
        b->card = sim;
        b->test = std::make_unique<card::CardTestInterface>(*sim);
      }
      return device;
    });
    b->api = &Import();
    std::uint16_t count = 0;
    if (!b->api->loaded()) {
      b->problem = "library not loaded: " + b->api->error();
    } else if (b->api->ro730_scan(&count, nullptr) != SUCCESS_NO_ERROR || count != 1) {
      b->problem = "scan found no card";
    } else if (std::int16_t rc = b->api->ro730_open(kCard); rc != SUCCESS_NO_ERROR) {
      b->problem = "open failed: " + std::to_string(rc);
    } else if (b->card == nullptr) {
      b->problem = "the machine did not make a simulated card";
    }
    return b;
  }();
  return *bench;
}

class MovesSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    Bench& bench = TheBench();
    ASSERT_TRUE(bench.problem.empty()) << bench.problem;
    api_ = bench.api;
  }

  // Leaves no axis moving or in hand-wheel mode for the next test, and no emergency stop.
  void TearDown() override {
    Bench& bench = TheBench();
    if (!bench.problem.empty()) return;
    bench.test->SetEmergencyStop(false);
    for (int a = 0; a < 6; ++a) {
      api_->ro730_stop_move(kCard, Bit(a), 1);
      api_->ro730_set_mpg(kCard, Bit(a), 0, 0, 0, 0.0f);
    }
    Advance(20);
  }

  static std::uint16_t Bit(int axis) { return static_cast<std::uint16_t>(1u << axis); }
  static void Advance(int ms) { TheBench().clock.Advance(ms * kMs); }
  card::CardTestInterface& Card() { return *TheBench().test; }

  bool Done(std::uint16_t axis, std::uint16_t* status = nullptr) {
    std::uint8_t done = 0;
    std::uint16_t finish = 0;
    EXPECT_EQ(api_->ro730_motion_done(kCard, axis, &done, &finish), SUCCESS_NO_ERROR);
    if (status != nullptr) *status = finish;
    return done == 1;
  }

  // Advances the clock in steps of 5 ms until the axis has finished; false when `boundMs` ran out first.
  bool WaitDone(std::uint16_t axis, int boundMs = 20000, std::uint16_t* status = nullptr) {
    for (int t = 0; t <= boundMs; t += 5) {
      if (Done(axis, status)) return true;
      Advance(5);
    }
    return false;
  }

  std::int32_t Command(std::uint16_t axis) {
    std::int32_t value = 0;
    EXPECT_EQ(api_->ro730_get_cmdcounter(kCard, axis, &value), SUCCESS_NO_ERROR);
    return value;
  }
  std::int32_t Speed(std::uint16_t axis) {
    std::int32_t value = 0;
    EXPECT_EQ(api_->ro730_get_speed(kCard, axis, &value), SUCCESS_NO_ERROR);
    return value;
  }

  const Imports* api_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Point-to-point moves: each travels, is seen moving on the way, and ends exactly at its target.

struct MoveCase {
  const char* name;
  std::function<std::int16_t(const Imports&, std::uint16_t axis)> start;
  bool absolute;
  std::int32_t value;  // distance or target
};

TEST_F(MovesSystem, EachMoveTravelsToItsTarget) {
  const std::vector<MoveCase> cases = {
      {"const", [](const Imports& a, std::uint16_t x) { return a.ro730_const_move(kCard, x, 20000, 3000); }, false,
       3000},
      {"abs const", [](const Imports& a, std::uint16_t x) { return a.ro730_abs_const_move(kCard, x, 20000, -2500); },
       true, -2500},
      {"t", [](const Imports& a, std::uint16_t x) { return a.ro730_t_move(kCard, x, 500, 30000, 100000, 150000, 12000); },
       false, 12000},
      {"abs t",
       [](const Imports& a, std::uint16_t x) { return a.ro730_abs_t_move(kCard, x, 500, 30000, 100000, 100000, 4321); },
       true, 4321},
      {"s", [](const Imports& a, std::uint16_t x) { return a.ro730_s_move(kCard, x, 500, 30000, 200000, 200000, -9000); },
       false, -9000},
      {"abs s",
       [](const Imports& a, std::uint16_t x) { return a.ro730_abs_s_move(kCard, x, 500, 30000, 200000, 200000, 0); },
       true, 0},
  };
  const std::uint16_t axis = Bit(1);
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t from = Command(axis);
    const std::int32_t target = c.absolute ? c.value : from + c.value;
    ASSERT_EQ(c.start(*api_, axis), SUCCESS_NO_ERROR);
    Advance(50);
    ASSERT_FALSE(Done(axis));
    const std::int32_t midway = Command(axis);
    EXPECT_NE(midway, from);
    EXPECT_TRUE(target > from ? (midway > from && midway < target) : (midway < from && midway > target)) << midway;
    EXPECT_GT(std::abs(Speed(axis)), 0);
    // A second move on the busy axis is refused by the driver.
    EXPECT_EQ(api_->ro730_t_move(kCard, axis, 10, 100, 1000, 1000, 5), ERROR_MOTION_NOT_COMPLETE);
    ASSERT_TRUE(WaitDone(axis));
    EXPECT_EQ(Command(axis), target);
    Advance(100);
    EXPECT_EQ(Speed(axis), 0);
    // The drive followed: the encoder has settled at the target too.
    std::int32_t encoder = 0;
    ASSERT_EQ(api_->ro730_get_enccounter(kCard, axis, &encoder), SUCCESS_NO_ERROR);
    EXPECT_NEAR(encoder, target, 3);
  }
}

TEST_F(MovesSystem, AZeroDistanceMoveIsAcceptedAndEndsAtOnce) {
  const std::uint16_t axis = Bit(2);
  const std::int32_t from = Command(axis);
  ASSERT_EQ(api_->ro730_t_move(kCard, axis, 10, 1000, 10000, 10000, 0), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitDone(axis, 100));
  EXPECT_EQ(Command(axis), from);
}

// ---------------------------------------------------------------------------------------------
// Velocity moves and stops

TEST_F(MovesSystem, AVelocityMoveRunsUntilStoppedInEitherDirection) {
  const struct {
    std::uint8_t direction;
    int sign;
  } rows[] = {{1, +1}, {0, -1}};
  const std::uint16_t axis = Bit(3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.direction);
    const std::int32_t from = Command(axis);
    ASSERT_EQ(api_->ro730_velocity_move(kCard, axis, 100, 10000, 100000, row.direction), SUCCESS_NO_ERROR);
    Advance(1000);
    EXPECT_FALSE(Done(axis));
    EXPECT_EQ(Speed(axis), row.sign * 10000);
    EXPECT_GT(row.sign * (Command(axis) - from), 9000);
    ASSERT_EQ(api_->ro730_stop_move(kCard, axis, 0), SUCCESS_NO_ERROR);
    ASSERT_TRUE(WaitDone(axis, 1000));
    const std::int32_t stopped = Command(axis);
    Advance(200);
    EXPECT_EQ(Command(axis), stopped) << "the axis stands after the stop";
  }
}

TEST_F(MovesSystem, ADeceleratingStopRunsOnWhereAnImmediateStopDoesNot) {
  // Two identical runs at 20000 pulses/s with a deceleration of 20000 pulses/s^2: the decelerating stop needs
  // about a second and 10000 pulses, the immediate one stands at once.
  const struct {
    std::uint16_t mode;
    std::int32_t minRunOn, maxRunOn;
  } rows[] = {{0, 8000, 12000}, {1, 0, 100}};
  const std::uint16_t axis = Bit(4);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    ASSERT_EQ(api_->ro730_t_move(kCard, axis, 100, 20000, 400000, 20000, 1000000), SUCCESS_NO_ERROR);
    Advance(500);
    ASSERT_EQ(Speed(axis), 20000);
    const std::int32_t atStop = Command(axis);
    ASSERT_EQ(api_->ro730_stop_move(kCard, axis, row.mode), SUCCESS_NO_ERROR);
    if (row.mode == 0) {
      Advance(100);
      EXPECT_FALSE(Done(axis)) << "still decelerating";
    }
    ASSERT_TRUE(WaitDone(axis, 3000));
    const std::int32_t runOn = Command(axis) - atStop;
    EXPECT_GE(runOn, row.minRunOn);
    EXPECT_LE(runOn, row.maxRunOn);
  }
}

// ---------------------------------------------------------------------------------------------
// Hold and restart; changes on the fly

TEST_F(MovesSystem, AHeldMoveStandsAndFinishesAfterTheRestart) {
  const std::uint16_t axis = Bit(0);
  const std::int32_t target = Command(axis) + 30000;
  ASSERT_EQ(api_->ro730_t_move(kCard, axis, 100, 20000, 200000, 200000, 30000), SUCCESS_NO_ERROR);
  Advance(300);
  ASSERT_EQ(api_->ro730_drv_hold(kCard, axis), SUCCESS_NO_ERROR);
  Advance(300);
  const std::int32_t held = Command(axis);
  EXPECT_LT(held, target);
  Advance(1000);
  EXPECT_EQ(Command(axis), held) << "a held axis stands";
  EXPECT_EQ(Speed(axis), 0);
  EXPECT_FALSE(Done(axis)) << "its motion is still pending";
  ASSERT_EQ(api_->ro730_drv_start(kCard, axis), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitDone(axis));
  EXPECT_EQ(Command(axis), target);
}

TEST_F(MovesSystem, TheDrivingSpeedChangesOnTheFly) {
  const std::uint16_t axis = Bit(5);
  const std::int32_t target = Command(axis) + 40000;
  ASSERT_EQ(api_->ro730_t_move(kCard, axis, 100, 5000, 100000, 100000, 40000), SUCCESS_NO_ERROR);
  Advance(200);
  ASSERT_EQ(Speed(axis), 5000);
  ASSERT_EQ(api_->ro730_t_change_v(kCard, axis, 20000, 0), SUCCESS_NO_ERROR);
  Advance(500);
  EXPECT_EQ(Speed(axis), 20000);
  ASSERT_TRUE(WaitDone(axis));
  EXPECT_EQ(Command(axis), target) << "the changed move still ends at its target";
  // A finished axis has nothing to change.
  EXPECT_EQ(api_->ro730_t_change_v(kCard, axis, 1000, 0), ERROR_MOTION_IS_COMPLETED);
  EXPECT_EQ(api_->ro730_change_p(kCard, axis, 5, 0), ERROR_MOTION_IS_COMPLETED);
}

TEST_F(MovesSystem, TheTargetChangesOnTheFlyAheadAndBehind) {
  const struct {
    const char* name;
    std::uint16_t mode;
    std::int32_t newValue;  // mode 0: absolute target; mode 1: distance from the move's start
    bool fromStart;
  } rows[] = {
      {"absolute target further on", 0, 25000, false},
      {"distance shorter than travelled", 1, 1000, true},
  };
  const std::uint16_t axis = Bit(2);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(api_->ro730_abs_t_move(kCard, axis, 100, 10000, 100000, 100000, 0), SUCCESS_NO_ERROR);
    ASSERT_TRUE(WaitDone(axis));
    ASSERT_EQ(Command(axis), 0);
    ASSERT_EQ(api_->ro730_t_move(kCard, axis, 100, 10000, 100000, 100000, 15000), SUCCESS_NO_ERROR);
    Advance(400);
    ASSERT_GT(Command(axis), row.newValue > 15000 ? 0 : row.newValue) << "the axis is past where it is sent back";
    ASSERT_EQ(api_->ro730_change_p(kCard, axis, row.newValue, row.mode), SUCCESS_NO_ERROR);
    ASSERT_TRUE(WaitDone(axis));
    EXPECT_EQ(Command(axis), row.newValue);
  }
}

// ---------------------------------------------------------------------------------------------
// Homing

TEST_F(MovesSystem, HomingFindsTheHomeSwitchAndZeroesTheAxis) {
  // The default machine has the home switch 10000 pulses below the power-up position of every axis.
  const struct {
    const char* name;
    std::uint16_t mode;
    std::int32_t offset;
    std::int32_t expected;  // command counter after homing; offset move: exactly the offset
  } rows[] = {
      {"home search with offset move", 0x44, 500, 500},
      {"near home, home, offset move", 0x45, -200, -200},
  };
  const std::uint16_t axis = Bit(3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Start well above the near-home window.
    ASSERT_EQ(api_->ro730_abs_t_move(kCard, axis, 100, 40000, 200000, 200000, Command(axis) + 8000), SUCCESS_NO_ERROR);
    ASSERT_TRUE(WaitDone(axis));
    ASSERT_EQ(api_->ro730_set_home_cfg(kCard, axis, 0, 0, 0, row.mode, row.offset), SUCCESS_NO_ERROR);
    ASSERT_EQ(api_->ro730_home_start(kCard, axis, 100, 200000, 200000, 40000, 5000, 0), SUCCESS_NO_ERROR);
    Advance(20);
    EXPECT_FALSE(Done(axis)) << "homing runs";
    std::uint16_t finish = 0;
    ASSERT_TRUE(WaitDone(axis, 20000, &finish));
    EXPECT_EQ(Command(axis), row.expected);
    EXPECT_NE(finish & 0x100, 0) << "finished by homing";
    // The axis stands where the zero point plus the offset lies, the same for every run.
    const float mechanical = Card().ReadF32(1108 + 128 * 3);
    EXPECT_NEAR(mechanical, -10000.0f + static_cast<float>(row.offset), 150.0f);
  }
}

// ---------------------------------------------------------------------------------------------
// The hand wheel

TEST_F(MovesSystem, AConfiguredHandWheelMovesTheAxesItSelects) {
  // Axes 1 and 4 go into MPG mode; the configuration decides which of them the wheel moves, and by how much:
  // gain (external 1, or the configured value) times the pulse ratio 2 per wheel pulse.
  const struct {
    const char* name;
    std::uint16_t axisSource, gainSource, axisMask, gainValue;
    std::int32_t perPulse1, perPulse4;
    std::uint32_t speed;  // the wheel's axes follow at most this fast
  } rows[] = {
      {"axes in MPG mode, external gain", 8, 2, 0, 0, 2, 2, 20000},
      {"configured axes, configured gain, slow", 4, 1, 0x10, 3, 0, 6, 2000},
  };
  const std::uint16_t axes = Bit(1) | Bit(4);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Not configured (or left again): the driver refuses the mode.
    EXPECT_EQ(api_->ro730_set_mpg(kCard, axes, 1, 20000, 0, 2.0f), ERROR_CONFIG_IS_NEEDED);

    ASSERT_EQ(api_->ro730_mpg_config(kCard, 0, row.axisSource, row.gainSource, row.axisMask, row.gainValue),
              SUCCESS_NO_ERROR);
    ASSERT_EQ(api_->ro730_set_mpg(kCard, axes, 1, row.speed, 0, 2.0f), SUCCESS_NO_ERROR);
    const std::int32_t from1 = Command(Bit(1));
    const std::int32_t from4 = Command(Bit(4));
    const std::int32_t other = Command(Bit(0));
    Card().HandWheelPulses(150);
    Advance(50);
    // 900 pulses at 2000 pulses/s take 450 ms; 300 at 20000 pulses/s are there after 15 ms.
    const std::int32_t after50 = Command(Bit(4)) - from4;
    EXPECT_LE(after50, static_cast<std::int32_t>(row.speed / 20) + 2);
    EXPECT_GT(after50, 0);
    Advance(600);
    EXPECT_EQ(Command(Bit(1)), from1 + 150 * row.perPulse1);
    EXPECT_EQ(Command(Bit(4)), from4 + 150 * row.perPulse4);
    EXPECT_EQ(Command(Bit(0)), other) << "an axis not in MPG mode stays";
    // A move is refused while the axis follows the wheel.
    EXPECT_NE(api_->ro730_t_move(kCard, Bit(4), 10, 100, 1000, 1000, 5), SUCCESS_NO_ERROR);

    ASSERT_EQ(api_->ro730_set_mpg(kCard, axes, 0, 0, 0, 0.0f), SUCCESS_NO_ERROR);
    Card().HandWheelPulses(150);
    Advance(200);
    EXPECT_EQ(Command(Bit(4)), from4 + 150 * row.perPulse4) << "out of MPG mode the wheel no longer moves it";
    EXPECT_EQ(api_->ro730_t_move(kCard, Bit(4), 10, 100, 1000, 1000, 5), SUCCESS_NO_ERROR);
    ASSERT_TRUE(WaitDone(Bit(4)));
  }
}

// ---------------------------------------------------------------------------------------------
// Refusals through every layer

TEST_F(MovesSystem, RefusalsReachTheCallerWithTheirCodes) {
  const std::uint16_t axis = Bit(0);
  // The driver sees the emergency stop once the card has published it, and refuses before posting.
  Card().SetEmergencyStop(true);
  Advance(2);
  EXPECT_EQ(api_->ro730_t_move(kCard, axis, 10, 100, 1000, 1000, 5), ERROR_EMG_ACTIVE);
  EXPECT_EQ(api_->ro730_velocity_move(kCard, axis, 10, 100, 1000, 1), ERROR_EMG_ACTIVE);
  EXPECT_EQ(api_->ro730_drv_start(kCard, axis), ERROR_EMG_ACTIVE);
  Card().SetEmergencyStop(false);
  Advance(2);

  const struct {
    const char* what;
    std::function<std::int16_t(const Imports&)> call;
    std::int16_t expected;
  } rows[] = {
      {"axis argument without axis",
       [](const Imports& a) { return a.ro730_t_move(kCard, 0x80, 1, 10, 10, 10, 5); },
       static_cast<std::int16_t>(0x8005)},  // the driver's invalid-axis word, untranslated
      {"hold of no axis", [](const Imports& a) { return a.ro730_drv_hold(kCard, 0); }, ERROR_CONFIG_IS_NEEDED},
      {"start above the card's maximum speed",
       [](const Imports& a) { return a.ro730_t_move(kCard, 0x01, 1, 20000000, 10, 10, 5); }, ERROR_INVALID_DRIVING_SPEED},
      {"closed card", [](const Imports& a) { return a.ro730_const_move(1, 0x01, 10, 5); }, ERROR_INVALID_CARD_ID},
      {"change of a standing axis", [](const Imports& a) { return a.ro730_change_p(kCard, 0x01, 5, 0); },
       ERROR_MOTION_IS_COMPLETED},
      {"position change of a velocity move, refused by the DSP",
       [](const Imports& a) {
         if (a.ro730_velocity_move(kCard, 0x20, 100, 1000, 10000, 1) != SUCCESS_NO_ERROR) return std::int16_t{1};
         const std::int16_t rc = a.ro730_change_p(kCard, 0x20, 5000, 0);
         a.ro730_stop_move(kCard, 0x20, 1);
         return rc;
       },
       ERROR_DSP_CMD_NOT_ALLOWED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.call(*api_), row.expected);
  }
}

}  // namespace
}  // namespace ro730
