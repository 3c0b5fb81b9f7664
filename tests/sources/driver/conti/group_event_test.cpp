// The DPC's part on a DSP group event: which groups it ends, what it does to the queue, and chains that end
// on the card by an abort or by running dry.
#include <gtest/gtest.h>

#include "tests/sources/driver/conti/conti_fixture.h"

namespace ro730::driver::testing {
namespace {



class GroupEventCases : public ContiTest {
 protected:
  int EndsPosted() {
    int n = 0;
    for (int s = 0; s < 24; ++s) n += Slot(s).code == DSP_CMD_CONTI_INTERP_END;
    return n;
  }
  // Queues `moves` one-axis moves on group 0 (the first stays staged).
  void Queue(int moves) {
    for (int i = 0; i < moves; ++i) {
      ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 5000, 100000, {1000}, 1)).result(), word::kSuccess);
    }
  }
};

// The table of the DPC: host queue empty or not, abort reason 0 (ran dry) or not.
struct EventCase {
  const char* name;
  int moves;           // queued moves (nodes = 2 (moves - 1))
  std::uint8_t reason;  // high byte of the second status word
  bool ends;
  std::size_t nodes_after;
};

class GroupEventTable : public GroupEventCases, public ::testing::WithParamInterface<EventCase> {};

TEST_P(GroupEventTable, EndsOrLeavesTheGroup) {
  const EventCase& c = GetParam();
  Configure(0x01);
  Queue(c.moves);
  if (c.moves == 0) core.queue.count = 3;  // a counter left above the nodes is reset by the end
  RingTo(7);
  test.InjectGroupEvent(0, c.reason);
  GroupEvent();
  EXPECT_EQ(EndsPosted(), c.ends ? 1 : 0) << c.name;
  if (c.ends) {
    EXPECT_EQ(Slot(7).code, DSP_CMD_CONTI_INTERP_END);
    EXPECT_EQ(Slot(7).words[0], 0x01);
    EXPECT_EQ(QueueCount(), 0);
  }
  EXPECT_EQ(core.queue.nodes.size(), c.nodes_after) << c.name;
  for (std::uint16_t f : Flags()) EXPECT_NE(f, 0x8002);
}

INSTANTIATE_TEST_SUITE_P(Dpc, GroupEventTable,
                         ::testing::Values(EventCase{"empty queue", 0, 0, true, 0},
                                           EventCase{"empty queue, aborted", 0, 0x01, true, 0},
                                           EventCase{"nodes left, ran dry", 3, 0, false, 4},
                                           EventCase{"nodes left, aborted", 3, 0x04, true, 0}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST_F(GroupEventCases, OnlyGroupsWithBothStatusBitsAreLookedAt) {
  Configure(0x01);
  Configure(0x02);
  test.WriteWord(892 + 24 * 1, 1);  // first word only
  GroupEvent();
  EXPECT_EQ(EndsPosted(), 0);
  test.InjectGroupEvent(0, 0);
  GroupEvent();
  EXPECT_EQ(EndsPosted(), 1);
}

// A stop during a running chain aborts the group on the card; the group event frees the host's queue and
// ends the group.
TEST_F(GroupEventCases, StopDuringAChainAbortsItAndTheEventFreesTheQueue) {
  Configure(0x01);
  Queue(6);
  Reply start = Send(0x661, {0, Low(100), High(100)});
  ASSERT_EQ(start.result(), word::kSuccess);
  test.Step(50);
  ASSERT_GT(std::fabs(Counter(0)), 1.0f);
  ASSERT_EQ(Send(0x643, {0x01, 1}).result(), word::kSuccess);
  test.Step(5);
  EXPECT_NE(test.ReadWord(894) >> 8, 0);
  GroupEvent();
  EXPECT_TRUE(core.queue.nodes.empty());
  EXPECT_EQ(QueueCount(), 0);
  ASSERT_TRUE(RunUntilIdle(0));
  EXPECT_EQ(Send(0x662, {}).result(), RO730KE_ContiInterpNotStarted);
  EXPECT_LT(std::fabs(Counter(0)), 2000.0f);  // stopped within the first segments
}

// A chain whose feeder stops feeding runs dry on the card; with nodes still queued the event leaves it, and
// the next feed lets the path go on.
TEST_F(GroupEventCases, RunDryWithNodesLeftGoesOnWithTheNextFeed) {
  Configure(0x01);
  Queue(3);  // queue: M1 pair, M2 pair; M3 staged
  Reply start = Send(0x661, {0, Low(100), High(100)});
  ASSERT_EQ(start.result(), word::kSuccess);
  for (int t = 0; t < 20000 && (test.ReadWord(892) & 1) == 0; t += 10) test.Step(10);
  ASSERT_EQ(test.ReadWord(892) & 1, 1);
  GroupEvent();
  EXPECT_EQ(core.queue.nodes.size(), 4u);
  EXPECT_EQ(FeedAll(), 2);
  ASSERT_EQ(Send(0x663, {0x01}).result(), word::kSuccess);
  ASSERT_TRUE(RunUntilIdle(0));
  EXPECT_NEAR(Counter(0), 3000, 1.0);
}

}  // namespace
}  // namespace ro730::driver::testing
