// The continuous-interpolation requests on the simulated card: configuration, staging of queued moves, the
// start that flushes the held move, the feed of two slots at a time, the end, and the chain's path.
#include <gtest/gtest.h>

#include "tests/sources/driver/conti/conti_fixture.h"

namespace ro730::driver::testing {
namespace {

std::uint32_t Dword(const PathStagingRecord& r, int low) {
  return r.params[low] | (static_cast<std::uint32_t>(r.params[low + 1]) << 16);
}
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST_F(ContiTest, ConfigurationRegroupsAndPostsTheGroupBit) {
  RingTo(5);
  Reply r = Send(0x660, {0x06});
  ASSERT_EQ(r.result(), word::kSuccess);
  EXPECT_EQ(r.answer(0), wait::kOneSlot);
  const int slot = r.answer(1);
  EXPECT_EQ(Slot(slot).code, DSP_CMD_CONTI_INTERP_CONFIG);
  EXPECT_EQ(Slot(slot).words[0], 0x02);  // the bit of the lowest axis
  EXPECT_EQ(Slot(PreviousSlot(slot)).code, dsp::kGroupSetup);
  EXPECT_EQ(DoneCheck(check::kOneSlot, slot), word::kCommandDone);
  EXPECT_EQ(BusyGroups() & 0x02, 0x02);
  for (std::uint16_t f : Flags()) EXPECT_NE(f, 0x8002);
  // A group already in continuous interpolation is busy.
  Reply again = Send(0x660, {0x06});
  EXPECT_EQ(again.result(), RO730KE_ContiInterpConfigBusy);
}

TEST_F(ContiTest, ConfigurationRefusals) {
  test.SetEmergencyStop(true);
  test.Step();
  EXPECT_EQ(Send(0x660, {0x03}).result(), word::kEmgActive);
  test.SetEmergencyStop(false);
  test.Step();
  const auto flags = Flags();
  EXPECT_EQ(Send(0x660, {0x40}).result(), word::kInvalidAxis);
  EXPECT_EQ(Send(0x660, {0x00}).result(), word::kAxisNotAssigned);
  EXPECT_EQ(Flags(), flags);
}

TEST_F(ContiTest, QueuedMovesEnterTheQueueOneMoveLateWithTheNextStartSpeed) {
  Configure(0x03);
  const float starts[3] = {100, 200, 300};
  for (int i = 0; i < 3; ++i) {
    Reply r = Send(0x616, LineWords(0x03, starts[i], 5000, 100000, {1000, 500}, 1));
    ASSERT_EQ(r.result(), word::kSuccess) << i;
    EXPECT_EQ(r.answer(0), wait::kNoWait);
  }
  EXPECT_EQ(QueueCount(), 4);
  ASSERT_EQ(core.queue.nodes.size(), 4u);
  auto it = core.queue.nodes.begin();
  EXPECT_EQ(it->record.code, DSP_CMD_MOVE);
  EXPECT_EQ(Dword(it->record, 6), Bits(200));  // M1's end speed = M2's start speed
  EXPECT_EQ(it->sequence, 0);
  ++it;
  EXPECT_EQ(it->record.code, DSP_CMD_MOVE_DATA);
  EXPECT_EQ(it->sequence, 1);
  ++it;
  EXPECT_EQ(Dword(it->record, 6), Bits(300));
  EXPECT_EQ(core.staging.part1.valid, 1);
  EXPECT_EQ(Dword(core.staging.part1, 2), Bits(300));
}

TEST_F(ContiTest, StartFlushesTheHeldMoveAndPostsTheFirstPairIntoConsecutiveSlots) {
  Configure(0x03);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Send(0x616, LineWords(0x03, 100, 5000, 100000, {1000, 500}, 1)).result(), word::kSuccess);
  }
  RingTo(23);
  ASSERT_EQ(QueueCount(), 4);
  Reply r = Send(0x661, {0, Low(150), High(150)});
  ASSERT_EQ(r.result(), word::kSuccess);
  EXPECT_EQ(r.answer(0), wait::kSlotRange);
  EXPECT_EQ(r.answer(1), 23);
  EXPECT_EQ(r.answer(2), 0);
  EXPECT_EQ(Slot(23).code, DSP_CMD_MOVE);
  EXPECT_EQ(Slot(0).code, DSP_CMD_MOVE_DATA);
  EXPECT_EQ(QueueCount(), 4);  // 6 after the flush, 2 posted
  // The last move got the start's float as its end speed.
  EXPECT_EQ(Dword(core.queue.nodes.rbegin()->record, 0), Bits(500));  // part 2 of the last move: its second axis
  auto last_part1 = std::next(core.queue.nodes.begin(), 2);
  EXPECT_EQ(Dword(last_part1->record, 6), Bits(150));
  EXPECT_EQ(core.staging.part1.valid, 0);
  EXPECT_EQ(core.staging.held_request[0], 0);
}

TEST_F(ContiTest, ChainRunsToItsEndOnTheCard) {
  Configure(0x03);
  const float d0[4] = {1000, -400, 250, 2000};
  const float d1[4] = {500, 700, -300, 0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Send(0x616, LineWords(0x03, 100, 20000, 500000, {d0[i], d1[i]}, 1)).result(), word::kSuccess);
  }
  Reply start = Send(0x661, {0, Low(100), High(100)});
  ASSERT_EQ(start.result(), word::kSuccess);
  ASSERT_EQ(DoneCheck(check::kSlotRange, start.answer(1), start.answer(2)), word::kCommandDone);
  EXPECT_EQ(FeedAll(), 3);
  EXPECT_EQ(last_feed_word, RO730KE_ContiInterpListEmpty);
  EXPECT_EQ(QueueCount(), 0);
  ASSERT_EQ(Send(0x663, {0x03}).result(), word::kSuccess);
  ASSERT_TRUE(RunUntilIdle(0));
  EXPECT_NEAR(Counter(0), 1000 - 400 + 250 + 2000, 1.0);
  EXPECT_NEAR(Counter(1), 500 + 700 - 300, 1.0);
  EXPECT_EQ(BusyGroups() & 1, 0);
}

TEST_F(ContiTest, StartSpeedAboveTheLastMaximumDropsTheQueueAndEndsTheGroup) {
  Configure(0x03);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Send(0x616, LineWords(0x03, 100, 5000, 100000, {1000, 500}, 1)).result(), word::kSuccess);
  }
  Reply r = Send(0x661, {0, Low(6000), High(6000)});
  EXPECT_EQ(r.result(), RO730KE_ContiInterpSpeedExceeded);
  EXPECT_EQ(QueueCount(), 0);
  bool end_posted = false;
  for (int s = 0; s < 24; ++s) end_posted |= Slot(s).code == DSP_CMD_CONTI_INTERP_END;
  EXPECT_TRUE(end_posted);
  for (std::uint16_t f : Flags()) EXPECT_NE(f, 0x8002);
}

TEST_F(ContiTest, StartSpeedEqualToTheMaximumIsAccepted) {
  Configure(0x01);
  ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 5000, 100000, {1000}, 1)).result(), word::kSuccess);
  ASSERT_EQ(Send(0x616, LineWords(0x01, 5000, 5000, 100000, {1000}, 1)).result(), word::kSuccess);
  EXPECT_EQ(QueueCount(), 2);
}

TEST_F(ContiTest, FeedWordsWithoutAChainOrWithoutNodes) {
  Reply idle = Send(0x662, {});
  EXPECT_EQ(idle.result(), RO730KE_ContiInterpNotStarted);
  Configure(0x01);
  const auto flags = Flags();
  Reply empty = Send(0x662, {});
  EXPECT_EQ(empty.result(), RO730KE_ContiInterpListEmpty);
  EXPECT_TRUE(empty.untouched_from(2));
  EXPECT_EQ(Flags(), flags);
}

TEST_F(ContiTest, LoneNodeIsPostedWithANopBehindIt) {
  Configure(0x01);
  PathStagingRecord record;
  record.code = DSP_CMD_MOVE;
  record.valid = 1;
  {
    std::lock_guard<SharedStateLock> lock(core.shared_state_lock);
    const PathStagingRecord* one[] = {&record};
    ASSERT_EQ(QueueRecordsLocked(core, one, 1), word::kSuccess);
  }
  RingTo(3);
  Reply r = Send(0x662, {});
  EXPECT_EQ(r.result(), RO730KE_ContiInterpNoNode);
  EXPECT_EQ(Slot(3).code, DSP_CMD_MOVE);
  EXPECT_EQ(Slot(4).code, dsp::kNop);
  EXPECT_EQ(QueueCount(), 0);
  for (std::uint16_t f : Flags()) EXPECT_NE(f, 0x8002);
}

TEST_F(ContiTest, FullMailboxRefusesTheFeedAndKeepsTheNodes) {
  Configure(0x01);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 5000, 100000, {1000}, 1)).result(), word::kSuccess);
  }
  FillRing();
  EXPECT_EQ(Send(0x662, {}).result(), word::kMailboxFull);
  // The staged last move joined the queue rather than being dropped with the staging; nothing was posted.
  EXPECT_EQ(QueueCount(), 6);
  EXPECT_EQ(core.queue.nodes.size(), 6u);
  EXPECT_EQ(core.staging.part1.valid, 0);
}

// A node that cannot be allocated refuses the queued move; the queue, its counter and the staging stay whole,
// so parts 1 and 2 keep their pairing for the two-slot feed.
TEST_F(ContiTest, FailedNodeAllocationRefusesTheMoveAndKeepsThePairs) {
  Configure(0x01);
  ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 5000, 100000, {1000}, 1)).result(), word::kSuccess);
  std::array<std::uint16_t, 31> m2 = LineWords(0x01, 200, 5000, 100000, {700}, 1);
  FailQueueNodeAllocationAfter(1);  // M1's part 1 allocates, its part 2 does not
  Reply refused = Send(0x616, m2);
  EXPECT_EQ(refused.result(), RO730KE_ContiInterpNoNode);
  EXPECT_EQ(QueueCount(), 0);
  EXPECT_TRUE(core.queue.nodes.empty());
  EXPECT_EQ(Dword(core.staging.part1, 2), Bits(100));  // M1 still staged
  // The same move goes in once memory is back, and the queue holds M1's pair.
  ASSERT_EQ(Send(0x616, m2).result(), word::kSuccess);
  ASSERT_EQ(core.queue.nodes.size(), 2u);
  EXPECT_EQ(core.queue.nodes.front().record.code, DSP_CMD_MOVE);
  EXPECT_EQ(core.queue.nodes.back().record.code, DSP_CMD_MOVE_DATA);
}

TEST_F(ContiTest, EndWithAMaskThatIsNoGroupGivesItsSlotsBack) {
  Configure(0x03);
  Reply r = Send(0x663, {0x05});
  EXPECT_EQ(r.result(), word::kGroupMismatch);
  for (std::uint16_t f : Flags()) EXPECT_NE(f, 0x8002);
  Reply ok = Send(0x663, {0x03});
  ASSERT_EQ(ok.result(), word::kSuccess);
  EXPECT_EQ(Slot(ok.answer(1)).code, DSP_CMD_CONTI_INTERP_END);
  EXPECT_EQ(Slot(ok.answer(1)).words[0], 0x01);
}

// The staging of a chain that ended without its start does not reach the next chain.
TEST_F(ContiTest, NewConfigurationStartsFromAnEmptyStaging) {
  Configure(0x01);
  ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 5000, 100000, {1000}, 1)).result(), word::kSuccess);
  ASSERT_EQ(Send(0x663, {0x01}).result(), word::kSuccess);
  ASSERT_TRUE(RunUntilIdle(0));
  EXPECT_EQ(core.staging.part1.valid, 1);
  Configure(0x01);
  EXPECT_EQ(core.staging.part1.valid, 0);
  ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 5000, 100000, {300}, 1)).result(), word::kSuccess);
  EXPECT_EQ(QueueCount(), 0);
}

TEST_F(ContiTest, ArcsAndLinesMixInOneChain) {
  Configure(0x03);
  // A line to (1000, 0), a half circle around (1500, 0) to (2000, 0), a line back by (-2000, 0).
  ASSERT_EQ(Send(0x616, LineWords(0x03, 100, 10000, 200000, {1000, 0}, 1)).result(), word::kSuccess);
  ASSERT_EQ(Send(0x61B, ArcWords(0x03, 100, 10000, 200000, {500, 0}, {1000, 0}, 1, 1)).result(), word::kSuccess);
  ASSERT_EQ(Send(0x616, LineWords(0x03, 100, 10000, 200000, {-2000, 0}, 1)).result(), word::kSuccess);
  Reply start = Send(0x661, {0, Low(100), High(100)});
  ASSERT_EQ(start.result(), word::kSuccess);
  EXPECT_EQ(FeedAll(), 2);
  ASSERT_EQ(Send(0x663, {0x03}).result(), word::kSuccess);
  float min_y = 0, max_y = 0;
  for (int t = 0; t < 20000; t += 5) {
    test.Step(5);
    min_y = std::min(min_y, Counter(1));
    max_y = std::max(max_y, Counter(1));
    if (test.ReadWord(900) == 0xFFFF && (BusyGroups() & 1) == 0) break;
  }
  EXPECT_NEAR(Counter(0), 0, 1.0);
  EXPECT_NEAR(Counter(1), 0, 1.0);
  // The half circle of radius 500 bulges to one side only.
  EXPECT_NEAR(std::max(-min_y, max_y), 500, 2.0);
  EXPECT_LT(std::min(-min_y, max_y), 2.0);
}

// A move queued while the chain already runs is not lost: the next feed queues it behind the chain.
TEST_F(ContiTest, MoveQueuedAfterTheStartJoinsTheChain) {
  Configure(0x01);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 20000, 500000, {1000}, 1)).result(), word::kSuccess);
  }
  ASSERT_EQ(Send(0x661, {0, Low(100), High(100)}).result(), word::kSuccess);
  ASSERT_EQ(Send(0x616, LineWords(0x01, 100, 20000, 500000, {500}, 1)).result(), word::kSuccess);
  EXPECT_EQ(FeedAll(), 3);
  EXPECT_EQ(last_feed_word, RO730KE_ContiInterpListEmpty);
  ASSERT_EQ(Send(0x663, {0x01}).result(), word::kSuccess);
  ASSERT_TRUE(RunUntilIdle(0));
  EXPECT_NEAR(Counter(0), 3500, 1.0);
}

}  // namespace
}  // namespace ro730::driver::testing
