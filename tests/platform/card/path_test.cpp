// Continuous interpolation: segments fed two slots at a time run back to back; running dry, END and aborts.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

class Path : public ::testing::Test {
 protected:
  Path() : card_(MakeCard(CardConfig{})), test_(*card_), host_(*card_) { card_->AttachInterrupt(nullptr); }

  std::uint16_t Feed(float distance, float vs, float ve) {
    const auto p1 = HostPort::MoveWords(0, 0x6565, {vs, 4000.0f, ve, 40000.0f, 40000.0f, distance});
    return host_.Flag(host_.PostPair(0x1095, p1, 0x1096, {}));
  }
  std::uint16_t Post(std::uint16_t code, std::vector<std::uint16_t> words) {
    return host_.Flag(host_.PostNext(code, std::move(words)));
  }
  std::uint16_t G(int offset) { return host_.Word(addr::Group(0, offset)); }
  float Command() { return host_.Float(addr::AxisDword(0, 20)); }
  void Ack() { host_.SetWord(addr::kIntCause, 0); }
  int RunWhile(std::uint16_t motion_word, int limit) {
    int n = 0;
    while (G(20) == motion_word && n < limit) {
      test_.Step();
      ++n;
    }
    return n;
  }

  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Path, SegmentsRunBackToBackThenRunDry) {
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  EXPECT_EQ(host_.Word(addr::kBusyGroups), 1);
  EXPECT_EQ(G(18) & 1, 1);
  ASSERT_EQ(Feed(2000, 0, 2000), 0);
  ASSERT_EQ(Feed(2000, 2000, 2000), 0);
  ASSERT_EQ(Feed(2000, 2000, 0), 0);
  EXPECT_EQ(G(16), 2);   // buffered behind the running one
  EXPECT_EQ(G(20), 6);
  float lowest_inner_speed = 1e9f;
  for (int n = 0; n < 5000 && G(20) == 6; ++n) {
    test_.Step();
    const float c = Command();
    if (c > 500 && c < 5500) lowest_inner_speed = std::min(lowest_inner_speed, host_.Float(addr::AxisDword(0, 4)));
  }
  EXPECT_GE(lowest_inner_speed, 2000 - 1);  // never below the joint speed between segments
  EXPECT_EQ(Command(), 6000.0f);
  EXPECT_EQ(G(20), 0xFFFF);
  // Ran dry without END: both status words flag it and a group event is raised.
  EXPECT_EQ(G(12) & 1, 1);
  EXPECT_EQ(G(14), 0x0001);
  EXPECT_EQ(host_.Word(addr::kIntCause), 1);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 2), 1);
  EXPECT_EQ(host_.Word(addr::kBusyGroups), 1);  // still in the mode
  Ack();
  // A new segment clears the words and the path resumes from rest.
  ASSERT_EQ(Feed(500, 0, 0), 0);
  EXPECT_EQ(G(12), 0);
  EXPECT_EQ(G(14), 0);
  RunWhile(6, 5000);
  EXPECT_EQ(Command(), 6500.0f);
  ASSERT_EQ(Post(0x10E8, {1}), 0);
  EXPECT_EQ(host_.Word(addr::kBusyGroups), 0);
  EXPECT_EQ(G(18), 0);
}

TEST_F(Path, HeldPathCollectsAndRunsToItsEndAfterDriveStart) {
  ASSERT_EQ(Post(0x10E2, {1}), 0);
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  ASSERT_EQ(Feed(1000, 0, 1000), 0);
  ASSERT_EQ(Feed(1000, 1000, 0), 0);
  ASSERT_EQ(Post(0x10E8, {1}), 0);  // END keeps what is buffered
  EXPECT_EQ(G(20), 9);
  EXPECT_EQ(G(16), 2);
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 1);
  test_.Step(50);
  EXPECT_EQ(Command(), 0.0f);
  ASSERT_EQ(Post(0x10E3, {1}), 0);
  EXPECT_EQ(G(20), 6);
  RunWhile(6, 5000);
  EXPECT_EQ(Command(), 2000.0f);
  EXPECT_EQ(host_.Word(addr::kBusyGroups), 0);  // left the mode after END and the last segment
  EXPECT_EQ(G(20), 0xFFFF);
}

TEST_F(Path, StopAbortsThePathAndLaterFeedsAreDropped) {
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  ASSERT_EQ(Feed(3000, 0, 3000), 0);
  ASSERT_EQ(Feed(3000, 3000, 0), 0);
  test_.Step(300);
  ASSERT_EQ(Post(0x10E5, {1}), 0);
  EXPECT_EQ(G(20), 0xFFFF);
  EXPECT_EQ(G(14), 0x0101);
  EXPECT_EQ(G(18) & 4, 4);
  EXPECT_EQ(host_.Word(addr::kIntCause), 1);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 4), 0x01);
  const float stood = Command();
  ASSERT_EQ(Feed(1000, 0, 0), 0);  // accepted and dropped
  test_.Step(100);
  EXPECT_EQ(Command(), stood);
  ASSERT_EQ(Post(0x10E8, {1}), 0);
  EXPECT_EQ(host_.Word(addr::kBusyGroups), 0);
  EXPECT_EQ(G(14), 0);
}

TEST_F(Path, EmergencyStopAbortsWithItsReason) {
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  ASSERT_EQ(Feed(3000, 0, 0), 0);
  test_.Step(100);
  test_.SetEmergencyStop(true);
  test_.Step();
  EXPECT_EQ(G(14), 0x0201);
  EXPECT_EQ(G(20), 0xFFFF);
}

TEST_F(Path, ConfigurationRefusesAMovingGroupAndEndOutsideTheModeIsHarmless) {
  ASSERT_EQ(Post(0x10E8, {1}), 0);
  ASSERT_EQ(Feed(3000, 0, 0), 0);  // not in the mode: runs directly
  EXPECT_EQ(G(20), 1);
  EXPECT_EQ(Post(0x10E7, {1}), 0xFC11);
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

using testing::HostPort;

// Posts a relative one-axis move of group 0 as a pair at the current slot; answers the first slot.
int PostSegment(HostPort& host, float distance) {
  const int s = host.CurrentSlot();
  host.Reserve(s);
  host.Reserve((s + 1) % 24);
  std::vector<std::uint16_t> p1 = {0, 0x6565};
  for (float f : {0.0f, 4000.0f, 0.0f, 40000.0f, 40000.0f, distance}) {
    for (std::uint16_t x : HostPort::FloatWords(f)) p1.push_back(x);
  }
  host.Post(s, 0x1095, p1);
  host.Post((s + 1) % 24, 0x1096, {});
  return s;
}

TEST(PathBuffer, AFullBufferKeepsTheFeedPostedWhileTheGroupRunsAndRefusesItWhileHeld) {
  CardConfig config;
  config.path_capacity = 2;
  auto card = MakeCard(config);
  CardTestInterface test(*card);
  HostPort host(*card);
  ASSERT_EQ(host.Flag(host.PostNext(0x10E7, {1})), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(host.Flag(PostSegment(host, 500)), 0);  // one runs, two wait
  const int pending = PostSegment(host, 500);
  EXPECT_NE(host.Flag(pending), 0);  // still posted: the host polls
  EXPECT_EQ(host.CurrentSlot(), pending);
  int n = 0;
  while (host.Flag(pending) != 0 && n < 5000) {
    test.Step();
    ++n;
  }
  EXPECT_LT(n, 5000);
  EXPECT_EQ(host.Flag((pending + 1) % 24), 0);
  EXPECT_EQ(host.Word(addr::Group(0, 16)), 2);

  auto held = MakeCard(config);
  HostPort host2(*held);
  ASSERT_EQ(host2.Flag(host2.PostNext(0x10E2, {1})), 0);
  ASSERT_EQ(host2.Flag(host2.PostNext(0x10E7, {1})), 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(host2.Flag(PostSegment(host2, 500)), 0);
  EXPECT_EQ(host2.Flag(PostSegment(host2, 500)), 0xFC17);  // -1001: a held group never frees room
}

TEST(PathBuffer, TheLatchFollowsTheIndexPulseUnlessTheTestDrivesIt) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  ASSERT_EQ(host.Flag(host.PostNext(0x10A7, {0, 1, 0})), 0);
  ASSERT_EQ(host.Flag(PostSegment(host, 25000)), 0);  // index pulses at H + k 10000: 10000 and 20000
  for (int n = 0; n < 20000 && host.Word(addr::Group(0, 20)) != 0xFFFF; ++n) test.Step();
  test.Step(100);
  const int slot = host.PostNext(0x10A8, {0});
  ASSERT_EQ(host.Flag(slot), 0);
  EXPECT_EQ(host.Word(SlotWordAddr(slot, 1)), 2);
  EXPECT_FLOAT_EQ(host.Float(SlotWordAddr(slot, 4)), 10000.0f);
  EXPECT_FLOAT_EQ(host.Float(SlotWordAddr(slot, 6)), 20000.0f);
  test.LatchEdge(0);  // from now on the test drives the input
  ASSERT_EQ(host.Flag(PostSegment(host, 15000)), 0);
  for (int n = 0; n < 20000 && host.Word(addr::Group(0, 20)) != 0xFFFF; ++n) test.Step();
  const int again = host.PostNext(0x10A8, {0});
  EXPECT_EQ(host.Word(SlotWordAddr(again, 1)), 1);  // only the scripted edge
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

using testing::HostPort;

// A constant-speed segment of group {0, 1} by (dx, dy).
void PostCorner(HostPort& host, float dx, float dy) {
  const int s = host.CurrentSlot();
  host.Reserve(s);
  host.Reserve((s + 1) % 24);
  std::vector<std::uint16_t> p1 = {0, 0x6565};
  for (float f : {4000.0f, 4000.0f, 4000.0f, 0.0f, 0.0f, dx}) {
    for (std::uint16_t x : HostPort::FloatWords(f)) p1.push_back(x);
  }
  host.Post(s, 0x1095, p1);
  host.Post((s + 1) % 24, 0x1096, HostPort::FloatWords(dy));
}

// Runs a square corner (2000, 0) then (0, 2000) and answers how close the command came to the corner.
double CornerDistance(std::uint16_t blending) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  EXPECT_EQ(host.Flag(host.PostNext(0x1031, {0, 2, 0, 1})), 0);
  EXPECT_EQ(host.Flag(host.PostNext(0x10EE, {0, blending})), 0);
  EXPECT_EQ(host.Flag(host.PostNext(0x10E7, {1})), 0);
  PostCorner(host, 2000, 0);
  PostCorner(host, 0, 2000);
  EXPECT_EQ(host.Flag(host.PostNext(0x10E8, {1})), 0);
  double nearest = 1e9;
  for (int n = 0; n < 5000 && host.Word(addr::Group(0, 20)) != 0xFFFF; ++n) {
    test.Step();
    const double x = host.Float(addr::AxisDword(0, 20)), y = host.Float(addr::AxisDword(1, 20));
    nearest = std::min(nearest, std::hypot(x - 2000, y));
  }
  EXPECT_FLOAT_EQ(host.Float(addr::AxisDword(0, 20)), 2000.0f);  // the path still ends exactly
  EXPECT_FLOAT_EQ(host.Float(addr::AxisDword(1, 20)), 2000.0f);
  EXPECT_EQ(host.Word(addr::kBusyGroups), 0);
  return nearest;
}

TEST(PathBlending, TheBlendingLengthRoundsTheCorner) {
  EXPECT_LT(CornerDistance(1), 2.0);
  const double rounded = CornerDistance(200);
  EXPECT_GT(rounded, 120.0);  // the two segments overlap over 200 pulses: about 141 pulses off the corner
  EXPECT_LT(rounded, 160.0);
  EXPECT_LT(CornerDistance(2048), 1500.0);  // at most half of the shorter segment
  EXPECT_GT(CornerDistance(2048), 600.0);
}

}  // namespace
}  // namespace ro730::card
