// The continuous-interpolation exports against a scripted driver: the requests of the group set and release,
// the motion check before a set, the start, the queue's room and the blending length.
#include <gtest/gtest.h>

#include <bit>

#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {
namespace {

// Runs the continuous-interpolation exports on an opened card 0 whose driver is a table of
// scripted answers, then checks the return code, the requests that were sent and the group mask
// kept in the card's record. The set-up gives the common requests a successful answer, and a test
// replaces a row when it needs another one. Requests are read back from the script's record in
// sending order, so the indexes in the checks also state the order in which groups and axes are
// handled.
class ContiScripted : public SpineTest {
 protected:
  void SetUp() override {
    BootAndOpen({{0, {}, {}}}, 0);
    for (std::uint32_t code : {RO730_IOCTL_CONTI_INTERP_CONFIG, RO730_IOCTL_CONTI_INTERP_END, RO730_IOCTL_CONTINUE_START,
                               RO730_IOCTL_SET_BLENDING_LENGTH}) {
      // Accepted with one slot to wait for, number 7, so an export that waits for completion has a
      // slot to ask about.
      script().On(code, [](int, RequestBlock& b) {
        b.result = RO730KE_Success;
        b.answers[0] = 1;
        b.answers[1] = 7;
        return kernel::kStatusSuccess;
      });
    }
    // A 1 in the first answer means the axis has stopped; without it a set ends with
    // ERROR_MOTION_NOT_COMPLETE.
    script().On(RO730_IOCTL_MOTION_DONE, [](int, RequestBlock& b) {
      b.result = RO730KE_Success;
      b.answers[0] = 1;
      return kernel::kStatusSuccess;
    });
  }
  // Returns copies in sending order, so a result taken earlier stays as it was while later calls
  // add to the record.
  std::vector<SeenRequest> Of(std::uint32_t code) {
    std::vector<SeenRequest> out;
    for (const SeenRequest& r : script().seen) {
      if (r.code == code) out.push_back(r);
    }
    return out;
  }
  // The handler outlives this call, so it holds the count by value.
  void AnswerCount(std::int32_t count) {
    script().On(RO730_IOCTL_GET_CONTI_INTERP_BUFFER, [count](int, RequestBlock& b) {
      b.result = RO730KE_Success;
      b.answers[0] = count;
      return kernel::kStatusSuccess;
    });
  }
};

TEST_F(ContiScripted, SetChecksEveryAxisThenSetsEachGroupWithItsFinishNotice) {
  ASSERT_EQ(ro730_conti_interp_config(0, 1, 0x03, 0, 0x30), SUCCESS_NO_ERROR);
  const auto done = Of(RO730_IOCTL_MOTION_DONE);
  ASSERT_EQ(done.size(), 4u);
  // Motion is asked one axis at a time, lowest bit first: 0x03 and 0x30 give 0x01, 0x02, 0x10,
  // 0x20.
  EXPECT_EQ(done[0].block.params[0], 0x01);
  EXPECT_EQ(done[3].block.params[0], 0x20);
  const auto sets = Of(RO730_IOCTL_CONTI_INTERP_CONFIG);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].block.params[0], 0x03);
  EXPECT_EQ(sets[1].block.params[0], 0x30);
  const auto finishes = Of(RO730_IOCTL_RTC_FINISH);
  ASSERT_EQ(finishes.size(), 2u);
  EXPECT_EQ(finishes[1].block.params[0], 0x30);
  EXPECT_EQ(finishes[1].block.params[1], 0x660);
  // The record holds the group set last, 0x30, not the union 0x33.
  EXPECT_EQ(RecordOf(0)->contiGroupMask, 0x30);
  ASSERT_EQ(ro730_conti_interp_config(0, 0, 0x30, 0, 0), SUCCESS_NO_ERROR);
  EXPECT_EQ(Of(RO730_IOCTL_CONTI_INTERP_END).size(), 1u);
  // A release sends its finish notice with 0x663, where the set used 0x660.
  EXPECT_EQ(Of(RO730_IOCTL_RTC_FINISH).back().block.params[1], 0x663);
  EXPECT_EQ(RecordOf(0)->contiGroupMask, 0);
}

TEST_F(ContiScripted, AnAxisStillMovingSetsNothing) {
  script().On(RO730_IOCTL_MOTION_DONE, [](int, RequestBlock& b) {
    b.result = RO730KE_Success;
    // Only the second axis of 0x03 still moves, so one busy axis is enough to refuse the whole
    // group.
    b.answers[0] = b.params[0] == 0x02 ? 0 : 1;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_conti_interp_config(0, 1, 0x03, 0, 0), ERROR_MOTION_NOT_COMPLETE);
  EXPECT_TRUE(Of(RO730_IOCTL_CONTI_INTERP_CONFIG).empty());
  EXPECT_EQ(RecordOf(0)->contiGroupMask, 0);
}

// With no group given nothing is set, and the remembered group stays.
TEST_F(ContiScripted, SetWithoutGroupsKeepsTheRememberedGroup) {
  ASSERT_EQ(ro730_conti_interp_config(0, 1, 0x05, 0, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_conti_interp_config(0, 1, 0, 0, 0), SUCCESS_NO_ERROR);
  EXPECT_EQ(RecordOf(0)->contiGroupMask, 0x05);
}

TEST_F(ContiScripted, RoomIsWhatIsLeftAndNeverMore) {
  struct Case {
    std::int32_t count;
    // Two counts take one unit of room, rounded down: (2048 - 10) / 2 = 1019, and 2047 leaves 1 /
    // 2 = 0. Counts above 2048 must give 0, not wrap to a large unsigned value.
    std::uint16_t room;
  } cases[] = {{0, 1024}, {10, 1019}, {2047, 0}, {2048, 0}, {2049, 0}, {0x7FFF, 0}};
  for (const Case& c : cases) {
    AnswerCount(c.count);
    // A start value that no case expects shows that the export really wrote the room, even when it
    // is 0.
    std::uint16_t room = 0xABCD;
    ASSERT_EQ(ro730_get_conti_interp_buffer(0, 0, &room), SUCCESS_NO_ERROR) << c.count;
    EXPECT_EQ(room, c.room) << c.count;
  }
  EXPECT_EQ(ro730_get_conti_interp_buffer(9, 0, nullptr), ERROR_CONTI_INTERP_BUFFER_GET);  // not open: no handle
}

TEST_F(ContiScripted, StartSendsTheGroupAndTheFloat) {
  // The refusal makes the export fail, yet the request is recorded and its words can be checked.
  script().On(RO730_IOCTL_CONTINUE_START, [](int, RequestBlock& b) {
    b.result = RO730KE_ContiInterpSpeedExceeded;
    return kernel::kStatusSuccess;
  });
  EXPECT_NE(ro730_conti_interp_start(0, 0x03, 1500), SUCCESS_NO_ERROR);
  const auto starts = Of(RO730_IOCTL_CONTINUE_START);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].block.params[0], 0x03);
  // The speed travels as float bits, low word first: 1500 is 0x44BB8000, so the words are 0x8000
  // and 0x44BB.
  const std::uint32_t bits = starts[0].block.params[1] | (static_cast<std::uint32_t>(starts[0].block.params[2]) << 16);
  EXPECT_EQ(std::bit_cast<float>(bits), 1500.0f);
  // The start-all refuses an old DSP before it holds anything.
  script().On(RO730_IOCTL_GET_CARD_INFO, [](int, RequestBlock& b) {
    b.result = RO730KE_Success;
    b.answers[5] = 0x111F;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_conti_interp_start_all(0, 1, 0, 0), ERROR_DSP_VERSION_UNSUPPORTED);
  EXPECT_EQ(script().Count(RO730_IOCTL_DRV_HOLD), 0);
}

// The length is held to 1..2048: 0 becomes 1, 5000 becomes 2048 and 700 passes unchanged.
TEST_F(ContiScripted, BlendingLengthIsClamped) {
  ASSERT_EQ(RO730_set_blending_length(0, 0x04, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(RO730_set_blending_length(0, 0x04, 5000), SUCCESS_NO_ERROR);
  ASSERT_EQ(RO730_set_blending_length(0, 0x04, 700), SUCCESS_NO_ERROR);
  const auto sent = Of(RO730_IOCTL_SET_BLENDING_LENGTH);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].block.params[0], 0x04);
  EXPECT_EQ(sent[0].block.params[1], 1);
  EXPECT_EQ(sent[1].block.params[1], 2048);
  EXPECT_EQ(sent[2].block.params[1], 700);
  // The mask must name a single axis, and 0x05 has two bits set.
  EXPECT_EQ(RO730_set_blending_length(0, 0x05, 10), ERROR_MULTI_AXES_ASSIGNED);
}

}  // namespace
}  // namespace ro730::library::testing
