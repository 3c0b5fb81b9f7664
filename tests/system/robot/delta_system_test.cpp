// The delta machine "custom1" on the simulated card, through every layer: set up and homed on its joint
// axes, then run along small XML paths of lines and arcs in path mode, plainly and while following, with
// the path records staged by the driver among the queued moves and run by the card's DSP.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "library/import/ro730_import.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/dsp.h"
#include "platform/card/pci_card.h"
#include "platform/machine/machine.h"

namespace ro730 {
namespace {

std::mutex g_card_lock;
std::shared_ptr<card::PciCard> g_card;

std::shared_ptr<kernel::PortDevice> MakeCard(const machine::CardDescription& description) {
  card::CardConfig config;
  config.switch_number = description.switch_number;
  config.dsp_version = description.dsp_version;
  config.time_scale = 8.0;
  auto device = std::make_shared<card::PciCard>(config);
  device->StartRunner();
  std::lock_guard<std::mutex> lock(g_card_lock);
  g_card = device;
  return device;
}

using Clock = std::chrono::steady_clock;

std::string Scratch(const std::string& name, const std::string& text) {
  const char* env = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path dir = env ? env : std::filesystem::temp_directory_path() / "ro730_delta_system";
  std::filesystem::create_directories(dir);
  const std::filesystem::path p = dir / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

constexpr std::int32_t kHome = -40699;
constexpr std::int32_t kZ = -676000;

class DeltaSystem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { machine::SetCardFactory(MakeCard); }

  void SetUp() override {
    ASSERT_TRUE(api.loaded()) << api.error();
    const float offsets[3] = {1500.0f, -2500.0f, 700.0f};
    ASSERT_EQ(api.ro730_delta_config_custom1(0, 0, -30.0f, 60.0f, offsets), SUCCESS_NO_ERROR);
    {
      std::lock_guard<std::mutex> lock(g_card_lock);
      test = std::make_unique<card::CardTestInterface>(*g_card);
    }
  }
  // Frees the robot slots the set-up took and closes the card, so that the next test sets the machine up anew.
  void TearDown() override {
    std::int32_t slot = 0;
    EXPECT_EQ(api.ro730_robot_init(0, 0, nullptr, &slot), SUCCESS_NO_ERROR);
    EXPECT_EQ(api.ro730_close(0), SUCCESS_NO_ERROR);
  }

  std::int32_t Encoder(std::uint16_t axis) {
    std::int32_t value = 0;
    EXPECT_EQ(api.ro730_get_enccounter(0, axis, &value), SUCCESS_NO_ERROR);
    return value;
  }
  float Command(int axis) { return test->ReadF32(1104 + 128 * axis); }
  bool Idle() {
    for (int a = 0; a < 3; ++a) {
      if (test->ReadWord(1804 + 40 * a) != 0) return false;
      if (test->ReadWord(900 + 24 * a) != 0xFFFF) return false;
    }
    return (test->ReadWord(782) & 0x07) == 0;
  }
  // Waits (bounded) until the joint axes stand still and their group left continuous interpolation.
  bool WaitIdle(std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto end = Clock::now() + bound;
    while (Clock::now() < end) {
      if (Idle()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void Home() {
    ASSERT_EQ(api.ro730_delta_home_custom1(0, 0), SUCCESS_NO_ERROR);
    ASSERT_TRUE(WaitIdle());
  }

  const Imports& api = Import();
  std::unique_ptr<card::CardTestInterface> test;
};

TEST_F(DeltaSystem, SetUpPutsTheArmsAtTheirOffsetsAndHomeBringsThemToTheHomeAngle) {
  EXPECT_EQ(Encoder(0x01), kHome + 1500);
  EXPECT_EQ(Encoder(0x02), kHome - 2500);
  EXPECT_EQ(Encoder(0x04), kHome + 700);
  Home();
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(Command(a), kHome, 1.0f) << a;
  // The encoders follow the commands within a few pulses once the plant settles.
  const auto end = Clock::now() + std::chrono::seconds(10);
  bool settled = false;
  while (!settled && Clock::now() < end) {
    settled = std::abs(Encoder(0x01) - kHome) <= 2 && std::abs(Encoder(0x02) - kHome) <= 2 &&
              std::abs(Encoder(0x04) - kHome) <= 2;
    if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(settled) << Encoder(0x01) << " " << Encoder(0x02) << " " << Encoder(0x04);
}

// Lines and an arc in path mode: the Cartesian command positions start at the pose of the home angles and
// end at the last point.
TEST_F(DeltaSystem, PathRunEndsAtItsLastPoint) {
  Home();
  const std::string file = Scratch("square.xml",
                                   "<Path>\n"
                                   "  <Point>Line 0 0 -676000 Null</Point>\n"
                                   "  <Point>Line 20000 0 -676000 Null</Point>\n"
                                   "  <Point>Arc 20000 20000 -676000 180</Point>\n"
                                   "  <Point>Line 0 20000 -676000 Null</Point>\n"
                                   "</Path>\n");
  ASSERT_EQ(api.ro730_delta_xml_load_move_custom1(0, 0, file.c_str(), 1000, 40000, 400000, 400000), SUCCESS_NO_ERROR);
  ASSERT_TRUE(WaitIdle());
  EXPECT_NEAR(Command(0), 0.0f, 2.0f);
  EXPECT_NEAR(Command(1), 20000.0f, 2.0f);
  EXPECT_NEAR(Command(2), kZ, 2.0f);
}

// The following run: the wait and following records ride in the queue with the moves, the segments are
// announced, and with no conveyor speed the path ends where the points say.
TEST_F(DeltaSystem, FollowingRunStagesItsRecordsAndEndsAtItsLastPoint) {
  Home();
  const std::string file = Scratch("follow.xml",
                                   "<Path><Point>Line 0 0 -676000 Null</Point><Point>Line 10000 0 -676000 Null</Point>"
                                   "<Point>Line 10000 10000 -676000 Null</Point><Point>Line 0 10000 -676000 Null</Point>"
                                   "<Point>Line 0 0 -676000 Null</Point></Path>");
  ::testing::internal::CaptureStdout();
  const std::int16_t result = api.ro730_delta_xml_load_following_move_custom1(
      0, 0, file.c_str(), 1000, 40000, 400000, 400000, 0, 0.0f, 0.0f, 0.0f, 5);
  const bool idle = WaitIdle();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, SUCCESS_NO_ERROR) << out;
  ASSERT_TRUE(idle);
  EXPECT_NE(out.find("Load Segment No. 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Load Segment No. 4\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error return: "), std::string::npos) << out;
  EXPECT_NEAR(Command(0), 0.0f, 2.0f);
  EXPECT_NEAR(Command(1), 0.0f, 2.0f);
  EXPECT_NEAR(Command(2), kZ, 2.0f);
  // Following was switched off by the last record.
  int following = 0;
  test->WithDsp([&](card::Dsp& d) {
    for (int g = 0; g < 6; ++g) following += d.Group(g).follow_member >= 0 ? 1 : 0;
  });
  EXPECT_EQ(following, 0);
}

// With a conveyor speed the second axis drifts with +0.8 of it along the first segment and -0.8 of it along
// the last: the records reached the card in their places among the moves.
TEST_F(DeltaSystem, FollowingRecordsActInTheirPlacesAlongThePath) {
  Home();
  const std::string file = Scratch("drift.xml",
                                   "<Path><Point>Line 0 0 -676000 Null</Point><Point>Line 10000 0 -676000 Null</Point>"
                                   "<Point>Line 20000 0 -676000 Null</Point><Point>Line 0 0 -676000 Null</Point>"
                                   "</Path>");
  ::testing::internal::CaptureStdout();
  const std::int16_t result = api.ro730_delta_xml_load_following_move_custom1(
      0, 0, file.c_str(), 1000, 40000, 400000, 400000, 0, 0.0f, 1000.0f, 0.0f, 0);
  const bool idle = WaitIdle();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, SUCCESS_NO_ERROR);
  ASSERT_TRUE(idle);
  // The last segment (20000 pulses, about half a second) runs against the conveyor, the first (793 pulses)
  // with it: the path ends short of y = 0 by about 800 * (0.6 - 0.05) pulses.
  EXPECT_NEAR(Command(0), 0.0f, 2.0f);
  EXPECT_LT(Command(1), -360.0f);
  EXPECT_GT(Command(1), -520.0f);
}

// A path with a point the reader cannot take is refused and nothing moves.
TEST_F(DeltaSystem, InvalidPointMovesNothing) {
  Home();
  const std::string file =
      Scratch("bad.xml", "<Path><Point>Line 5000 0 -676000 Null</Point><Point>Move 1 2 3 Null</Point></Path>");
  const float before[3] = {Command(0), Command(1), Command(2)};
  EXPECT_EQ(api.ro730_delta_xml_load_move_custom1(0, 0, file.c_str(), 1000, 40000, 400000, 400000),
            ERROR_INVALID_ROBOT_SETTING);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(Command(a), before[a]) << a;
}

}  // namespace
}  // namespace ro730
