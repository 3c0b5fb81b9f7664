// Path records: a 0x1091 marker followed by an action, a wait or a following change. Outside a path they run
// at once; in a path they run in path order, and a wait holds the path with the group standing still.
#include <gtest/gtest.h>

#include <functional>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

class Records : public ::testing::Test {
 protected:
  Records() : card_(MakeCard(CardConfig{})), test_(*card_), host_(*card_) {}

  // A two-slot post at the DSP's current slot; answers the first slot's flag.
  std::uint16_t Pair(std::uint16_t code1, std::vector<std::uint16_t> p1, std::uint16_t code2,
                     std::vector<std::uint16_t> p2) {
    first_ = host_.PostPair(code1, std::move(p1), code2, std::move(p2));
    return host_.Flag(first_);
  }
  std::uint16_t Record(std::uint16_t code, std::vector<std::uint16_t> words) { return Pair(0x1091, {}, code, words); }
  std::uint16_t Segment(int group, float distance) {
    const auto target = static_cast<std::uint16_t>(group);
    const auto p1 = HostPort::MoveWords(target, 0x6565, {0.0f, 4000.0f, 0.0f, 40000.0f, 40000.0f, distance});
    return Pair(0x1095, p1, 0x1096, {});
  }
  std::uint16_t Post(std::uint16_t code, std::vector<std::uint16_t> words) {
    return host_.Flag(host_.PostNext(code, std::move(words)));
  }
  std::uint16_t G(int g, int offset) { return host_.Word(addr::Group(g, offset)); }
  float Command(int axis) { return host_.Float(addr::AxisDword(axis, 20)); }
  // Steps until axis 0's command reaches `value` (at most `limit` ticks); answers the ticks taken.
  int StepUntilCommand(float value, int limit) {
    int n = 0;
    while (Command(0) != value && n < limit) {
      test_.Step();
      ++n;
    }
    return n;
  }

  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
  int first_ = 0;
};

TEST_F(Records, ActionsOutsideAPathRunAtOnce) {
  ASSERT_EQ(Record(0x10D7, {0, 1, 2, 1}), 0);  // general output 2 on
  EXPECT_EQ(host_.Flag((first_ + 1) % 24), 0);
  EXPECT_EQ(host_.CurrentSlot(), (first_ + 2) % 24);
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 4);
  ASSERT_EQ(Record(0x10D7, {0, 2, 3, 5, 1, 0}), 0);  // remote output group 3, bit 5 on
  EXPECT_EQ(host_.Word(addr::kOutputImage + 6), 0x0020);
  ASSERT_EQ(Post(0x10D7, {0, 2, 3, 5, 0, 0}), 0);  // a record without its marker runs at once too
  EXPECT_EQ(host_.Word(addr::kOutputImage + 6), 0);
  ASSERT_EQ(Record(0x10D8, {0, 1, 0, 16, 500, 0}), 0);  // a wait with no path holds nothing
  EXPECT_EQ(G(0, 20), 0xFFFF);
}

TEST_F(Records, ADwellHoldsThePathStandingStillBetweenTwoSegments) {
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  ASSERT_EQ(Segment(0, 1000), 0);
  ASSERT_EQ(Record(0x10D8, {0, 1, 0, 16, 50, 0}), 0);  // as the delta demo's dwell: mode 1, d ms
  ASSERT_EQ(Record(0x10D7, {0, 1, 0, 1}), 0);          // then general output 0 on
  ASSERT_EQ(Segment(0, 500), 0);
  EXPECT_EQ(G(0, 16), 3);  // behind the running segment
  ASSERT_LT(StepUntilCommand(1000, 5000), 5000);
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 0);
  int still = 0;
  while (Command(0) == 1000 && still < 200) {
    EXPECT_EQ(G(0, 20), 6);  // the group waits in the record
    test_.Step();
    ++still;
  }
  EXPECT_NEAR(still, 50, 2);
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 1);  // the action after the dwell ran before the segment
  ASSERT_LT(StepUntilCommand(1500, 5000), 5000);
}

struct WaitCase {
  const char* name;
  std::vector<std::uint16_t> words;
  std::function<void(CardTestInterface&)> release;
};

TEST_F(Records, WaitsHoldThePathUntilTheirConditionHolds) {
  const WaitCase cases[] = {
      {"general input 3 on", {0, 0x0002, 0, 3, 0, 0}, [](CardTestInterface& t) { t.SetGeneralInput(3, true); }},
      {"remote input 9 bit 4", {0, 0x0800, 9, 4, 0, 0}, [](CardTestInterface& t) { t.SetModuleInputs(9, 0x0010); }},
      {"axis 1 counter at least 300",
       {0, 0x2000, 1, 0, 300, 0},
       [](CardTestInterface& t) { t.WithDsp([](Dsp& d) { d.Axis(1).x = d.Axis(1).c = d.Axis(1).c_prev = 300; }); }},
      {"axis 1 counter at most -20",
       {0, 0x4000, 1, 0, 0xFFEC, 0xFFFF},
       [](CardTestInterface& t) { t.WithDsp([](Dsp& d) { d.Axis(1).x = d.Axis(1).c = d.Axis(1).c_prev = -20; }); }},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto card = MakeCard(CardConfig{});
    CardTestInterface test(*card);
    HostPort host(*card);
    auto pair = [&](std::uint16_t code1, std::vector<std::uint16_t> p1, std::uint16_t code2,
                    std::vector<std::uint16_t> p2) {
      const int s = host.CurrentSlot();
      host.Reserve(s);
      host.Reserve((s + 1) % 24);
      host.Post(s, code1, std::move(p1));
      host.Post((s + 1) % 24, code2, std::move(p2));
      return host.Flag(s);
    };
    ASSERT_EQ(host.Flag(host.PostNext(0x10E7, {1})), 0);
    ASSERT_EQ(pair(0x1091, {}, 0x10D8, c.words), 0);
    ASSERT_EQ(pair(0x1091, {}, 0x10D7, {0, 1, 1, 1}), 0);
    test.Step(100);
    EXPECT_EQ(host.Word(addr::Group(0, 20)), 6);
    EXPECT_EQ(host.Word(addr::kGeneralOutputs), 0);
    c.release(test);
    test.Step(2);
    EXPECT_EQ(host.Word(addr::kGeneralOutputs), 2);  // the path went on
  }
}

TEST_F(Records, FollowingSuperposesAConveyorSpeedOnAMemberOfThePathGroup) {
  ASSERT_EQ(Post(0x1031, {0, 2, 0, 1}), 0);
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  std::vector<std::uint16_t> follow = {0, 1, 1};
  for (std::uint16_t w : HostPort::FloatWords(0.8f)) follow.push_back(w);
  follow.insert(follow.end(), {0, 0, 0, 0});                                  // v2, v3
  for (std::uint16_t w : HostPort::FloatWords(1000.0f)) follow.push_back(w);  // v4
  ASSERT_EQ(Record(0x10D9, follow), 0);
  ASSERT_EQ(Record(0x10D8, {0, 1, 0, 0, 100, 0}), 0);  // dwell 100 ms while the conveyor runs
  ASSERT_EQ(Record(0x10D9, {0, 0, 1}), 0);             // following ends
  ASSERT_EQ(Record(0x10D8, {0, 1, 0, 0, 100, 0}), 0);
  test_.Step(150);
  const float moved = Command(1);
  EXPECT_NEAR(moved, 80.0f, 1.0f);  // 800 pulses/s for 100 ms
  test_.Step(50);
  EXPECT_FLOAT_EQ(Command(1), moved);
  EXPECT_FLOAT_EQ(Command(0), 0);
}

TEST_F(Records, EmergencyStopDuringAWaitAbortsThePathAndLaterRecordsAreDropped) {
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  ASSERT_EQ(Record(0x10D8, {0, 0x0002, 0, 5, 0, 0}), 0);
  test_.Step(5);
  test_.SetEmergencyStop(true);
  test_.Step();
  EXPECT_EQ(G(0, 14), 0x0201);
  EXPECT_EQ(G(0, 20), 0xFFFF);
  test_.SetEmergencyStop(false);
  ASSERT_EQ(Record(0x10D7, {0, 1, 0, 1}), 0);  // accepted and dropped
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 0);
}

TEST_F(Records, TheRecordJoinsThePathOfTheGroupThatReceivedTheLastSegment) {
  ASSERT_EQ(Post(0x10E7, {1}), 0);
  ASSERT_EQ(Post(0x10E7, {4}), 0);
  ASSERT_EQ(Segment(2, 1000), 0);
  ASSERT_EQ(Record(0x10D7, {0, 1, 2, 1}), 0);
  EXPECT_EQ(G(2, 16), 1);  // queued behind the running segment of group 2
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 0);
  for (int n = 0; n < 5000 && host_.Word(addr::kGeneralOutputs) == 0; ++n) test_.Step();
  EXPECT_FLOAT_EQ(Command(2), 1000);
}

TEST_F(Records, AMarkerWithWordsIsNoMarkerAndAPathRecordSealIsChecked) {
  ASSERT_EQ(Pair(0x1091, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0x10D7, {0, 1, 1, 1}), 0);
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 2);  // the half was consumed and the record ran on its own
  const int s = host_.CurrentSlot();
  host_.Reserve(s);
  host_.Reserve((s + 1) % 24);
  host_.Post(s, 0x1091, {});
  host_.Post((s + 1) % 24, 0x10D7, {0, 1, 0, 1}, 0x1234);
  EXPECT_EQ(host_.Flag(s), static_cast<std::uint16_t>(result::kCrcError & 0xFFFF));
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 2);
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST(RecordsHeld, DriveStartDuringAWaitDoesNotSkipIt) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  testing::HostPort host(*card);
  auto record = [&](std::uint16_t code, std::vector<std::uint16_t> words) {
    const int s = host.CurrentSlot();
    host.Reserve(s);
    host.Reserve((s + 1) % 24);
    host.Post(s, 0x1091, {});
    host.Post((s + 1) % 24, code, std::move(words));
    return host.Flag(s);
  };
  ASSERT_EQ(host.Flag(host.PostNext(0x10E7, {1})), 0);
  ASSERT_EQ(record(0x10D8, {0, 0x0002, 0, 6, 0, 0}), 0);  // waits for general input 6
  ASSERT_EQ(record(0x10D7, {0, 1, 0, 1}), 0);
  ASSERT_EQ(host.Flag(host.PostNext(0x10E2, {1})), 0);
  ASSERT_EQ(host.Flag(host.PostNext(0x10E3, {1})), 0);
  test.Step(10);
  EXPECT_EQ(host.Word(addr::kGeneralOutputs), 0);  // still waiting for the input
  test.SetGeneralInput(6, true);
  test.Step(2);
  EXPECT_EQ(host.Word(addr::kGeneralOutputs), 1);
}

}  // namespace
}  // namespace ro730::card
