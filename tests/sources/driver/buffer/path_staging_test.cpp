// The path requests stage their records for the continuous-interpolation queue and post nothing.
#include <gtest/gtest.h>

#include "sources/driver/path_staging.h"
#include "tests/sources/driver/buffer/request_fixture.h"

namespace ro730::driver::testing {
namespace {

TEST_F(RequestTest, FollowingConfigStagesAnEmptyMoveThenItsThirteenWords) {
  card.last_interrupt.code = 3;
  Block b;
  for (int k = 0; k < 14; ++k) b.Param(k, static_cast<std::uint16_t>(k + 1));
  ASSERT_EQ(Run(0x67F, &b), word::kSuccess);
  // Mode 6 with zero arguments: the records are only staged, so there is no mailbox slot to wait
  // for.
  EXPECT_EQ(b.Answer(0), 6);
  EXPECT_EQ(b.Answer(1), 0);
  EXPECT_EQ(b.Answer(2), 0);
  EXPECT_EQ(card.last_interrupt.code.load(), 0);
  // Every path command takes two records, an empty move 0x1091 first and the command itself after
  // it.
  ASSERT_EQ(card.staging.path_count, 2);
  const PathStagingRecord& move = card.staging.path[0];
  EXPECT_EQ(move.code, 0x1091);
  EXPECT_EQ(move.valid, 1);
  for (std::uint16_t w : move.params) EXPECT_EQ(w, 0);
  const PathStagingRecord& config = card.staging.path[1];
  EXPECT_EQ(config.code, 0x10D9);
  EXPECT_EQ(config.valid, 1);
  for (int k = 0; k < 13; ++k) EXPECT_EQ(config.params[k], k + 1);
  // The request's fourteenth word, 14, is not taken over.
  EXPECT_EQ(config.params[13], 0);
  EXPECT_EQ(PostedSlots(), 0);
}

TEST_F(RequestTest, PathDoAndWaitTakeSixWords) {
  struct {
    std::uint32_t function;
    std::uint16_t code;
  } cases[] = {{0x680, 0x10D7}, {0x67E, 0x10D8}};
  int records = 0;
  for (const auto& c : cases) {
    Block b;
    for (int k = 0; k < 14; ++k) b.Param(k, static_cast<std::uint16_t>(0x50 + k));
    ASSERT_EQ(Run(c.function, &b), word::kSuccess);
    // The second request's pair starts at index 2, which puts its command at index 3.
    const PathStagingRecord& r = card.staging.path[records + 1];
    EXPECT_EQ(card.staging.path[records].code, 0x1091);
    EXPECT_EQ(r.code, c.code);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.params[k], 0x50 + k);
    // The request filled all fourteen words, so zeros here show that only six were copied.
    for (int k = 6; k < 14; ++k) EXPECT_EQ(r.params[k], 0);
    records += 2;
  }
  EXPECT_EQ(card.staging.path_count, 4);
}

TEST_F(RequestTest, ASixthPathCommandIsRefusedAndTheFirstFiveStay) {
  for (int i = 0; i < 5; ++i) {
    Block b;
    b.Param(1, static_cast<std::uint16_t>(i));
    ASSERT_EQ(Run(0x680, &b), word::kSuccess);
  }
  Block sixth;
  EXPECT_EQ(Run(0x67E, &sixth), word::kContiInterpListFull);
  // Five commands of two records each fill the ten places; the refused sixth adds neither of its
  // records.
  EXPECT_EQ(card.staging.path_count, 10);
  // Commands sit at the odd indexes, and word 1 carries the number of the request that staged
  // them.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(card.staging.path[2 * i + 1].params[1], i);
}

TEST_F(RequestTest, AFullQueueRefusesPathCommands) {
  // At this count the interpolation queue is full, and the request is refused before anything is
  // staged.
  card.queue.count = 0x8000;
  Block b;
  EXPECT_EQ(Run(0x680, &b), word::kContiInterpListFull);
  EXPECT_EQ(card.staging.path_count, 0);
}

}  // namespace
}  // namespace ro730::driver::testing
