// The command frame's operations: card and axis checks, the argument rules, the speed range, the axis
// index, the completion wait in every mode and the finish notice.
#include <cstring>

#include "library/frame.h"
#include "library/result_codes.h"
#include "library/robot/card_access.h"
#include "tests/library/spine/spine_fixture.h"

namespace ro730::library::testing {
namespace {

using Frame = SpineTest;

// Cards 0 and 8 are both opened, so the row for card 8 proves that its number is refused even when
// the card is open. The other rows check the order: the card is judged before the axis words, and
// the axis words from first to last.
TEST_F(Frame, CheckCardAndAxes) {
  BootAndOpen({{0, {}, {}}, {8, {}, {}}}, 0);
  ASSERT_EQ(ro730_open(8), SUCCESS_NO_ERROR);
  struct Case {
    std::uint8_t card;
    std::uint16_t axes[6];
    std::int16_t expected;
  };
  const std::uint16_t U = kUnusedAxis;
  // An axis word with no bit among the low six is not a valid axis, even with two higher bits set,
  // as in 0x180. A word that holds a valid axis plus one more bit is a multiple assignment, so
  // 0x41 (bits 0 and 6) gives ERROR_MULTI_AXES_ASSIGNED while 0x40 alone gives
  // ERROR_NO_VALID_AXIS_ASSIGNED.
  const Case cases[] = {
      {0, {U, U, U, U, U, U}, SUCCESS_NO_ERROR},
      {0, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20}, SUCCESS_NO_ERROR},
      {0, {0x41, U, U, U, U, U}, ERROR_MULTI_AXES_ASSIGNED},
      {0, {0x03, U, U, U, U, U}, ERROR_MULTI_AXES_ASSIGNED},
      {0, {0x40, U, U, U, U, U}, ERROR_NO_VALID_AXIS_ASSIGNED},
      {0, {0x00, U, U, U, U, U}, ERROR_NO_VALID_AXIS_ASSIGNED},
      {0, {0x180, U, U, U, U, U}, ERROR_NO_VALID_AXIS_ASSIGNED},  // 0x80 only as the whole word
      {0, {0x01, U, U, U, U, 0x06}, ERROR_MULTI_AXES_ASSIGNED},  // the last position is checked too
      {0, {0x40, 0x03, U, U, U, U}, ERROR_NO_VALID_AXIS_ASSIGNED},  // the first failure returns
      {1, {U, U, U, U, U, U}, ERROR_INVALID_CARD_ID},  // not open
      {8, {U, U, U, U, U, U}, ERROR_INVALID_CARD_ID},  // open, but above 7
      {200, {0x41, U, U, U, U, U}, ERROR_INVALID_CARD_ID},  // the card first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckCardAndAxes(c.card, c.axes[0], c.axes[1], c.axes[2], c.axes[3], c.axes[4], c.axes[5]), c.expected)
        << int(c.card) << " " << c.axes[0];
  }
  // With the card alone, the six axis parameters fall back to their defaults, which have to pass
  // as unused axes.
  EXPECT_EQ(CheckCardAndAxes(0), SUCCESS_NO_ERROR);
}

// The check needs only the function number and its arguments, so this test runs without the
// fixture or an open card. Rows with several bad arguments fix the order of the rules: the
// expected code belongs to the rule that must be tested first.
TEST(CheckCommandArgs, EveryRuleInItsOrder) {
  struct Case {
    std::uint32_t function;
    // Rows list only the leading arguments; aggregate initialization sets the others to 0. {0x639,
    // {2}} therefore passes 2 followed by six zeros.
    std::uint32_t args[7];
    std::int16_t expected;
  };
  // Limits are tested on both sides. For 0x616 a first speed equal to the second passes (100, 100)
  // and one above it fails (101, 100); 0x65F shows the comparison holds at 0xFFFFFFFF too. In
  // 0x610, {5, 2, 2} reports the mode, {0, 2, 2} the level and {0, 0, 2} the direction. For 0x617
  // and 0x619, a third argument of 2 reports the conflict before the speeds are compared. For
  // 0x63F, mask 0x40 fails with source 4 but passes with source 8, so the mask rule depends on the
  // source.
  const Case cases[] = {
      {0x60F, {1}, SUCCESS_NO_ERROR}, {0x60F, {4}, SUCCESS_NO_ERROR},
      {0x60F, {0}, ERROR_INVALID_ENCODER_MODE}, {0x60F, {5}, ERROR_INVALID_ENCODER_MODE},
      {0x610, {4, 1, 1}, SUCCESS_NO_ERROR}, {0x610, {5, 2, 2}, ERROR_INVALID_PULSE_MODE},
      {0x610, {0, 2, 2}, ERROR_INVALID_PULSE_LEVEL}, {0x610, {0, 0, 2}, ERROR_INVALID_PULSE_DIRECTION},
      {0x613, {4}, SUCCESS_NO_ERROR}, {0x613, {5}, ERROR_INVALID_RANGE},
      {0x616, {100, 100}, SUCCESS_NO_ERROR}, {0x616, {101, 100}, ERROR_INVALID_START_SPEED},
      {0x618, {101, 100}, ERROR_INVALID_START_SPEED}, {0x61A, {101, 100}, ERROR_INVALID_START_SPEED},
      {0x61B, {101, 100}, ERROR_INVALID_START_SPEED}, {0x61C, {101, 100}, ERROR_INVALID_START_SPEED},
      {0x65F, {101, 100}, ERROR_INVALID_START_SPEED}, {0x65F, {0xFFFFFFFF, 0xFFFFFFFF}, SUCCESS_NO_ERROR},
      {0x617, {1, 2, 1}, SUCCESS_NO_ERROR}, {0x617, {3, 2, 2}, ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG},
      {0x617, {3, 2, 0}, ERROR_INVALID_START_SPEED}, {0x619, {3, 2, 2}, ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG},
      {0x619, {3, 2, 1}, ERROR_INVALID_START_SPEED},
      {0x62E, {0, 7}, SUCCESS_NO_ERROR}, {0x62E, {2, 0}, ERROR_INVALID_ALARM_ENABLE},
      {0x62E, {1, 2}, ERROR_INVALID_ALARM_LOGIC_LEVEL}, {0x62E, {1, 1}, SUCCESS_NO_ERROR},
      {0x62F, {1}, SUCCESS_NO_ERROR}, {0x62F, {2}, ERROR_INVALID_SERVO_SETTING},
      {0x630, {2}, ERROR_INVALID_ERC_SETTING}, {0x631, {2}, ERROR_INVALID_ALMRST_SETTING},
      {0x634, {0x7FF}, SUCCESS_NO_ERROR}, {0x634, {0x800}, ERROR_INVALID_INT_FACTOR},
      {0x635, {1, 2}, SUCCESS_NO_ERROR}, {0x635, {2, 1}, ERROR_INVALID_LIMIT_LOGIC},
      {0x635, {0, 0}, ERROR_INVALID_STOP_MODE}, {0x635, {0, 3}, ERROR_INVALID_STOP_MODE},
      {0x636, {0, 9}, SUCCESS_NO_ERROR}, {0x636, {2, 0}, ERROR_INVALID_INP_ENABLE},
      {0x636, {1, 2}, ERROR_INVALID_INP_LOGIC_LEVEL},
      {0x637, {0, 9}, SUCCESS_NO_ERROR}, {0x637, {2, 0}, ERROR_INVALID_RDY_ENABLE},
      {0x637, {1, 2}, ERROR_INVALID_RDY_LOGIC_LEVEL},
      {0x639, {0, 9, 99, 9, 9, 0x8000, 0x80000000}, SUCCESS_NO_ERROR},  // disabled: nothing else checked
      {0x639, {2}, ERROR_INVALID_CMPTRIG_ENABLE},
      {0x639, {1, 2, 99, 9, 9, 0x8000, 0x80000000}, ERROR_INVALID_CMPTRIG_LOGIC},
      {0x639, {1, 1, 16, 9, 9, 0x8000, 0x80000000}, ERROR_INVALID_CMPTRIG_SELECT},
      {0x639, {1, 1, 15, 2, 9, 0x8000, 0x80000000}, ERROR_INVALID_CMPTRIG_DIRECTION},
      {0x639, {1, 1, 15, 1, 2, 0x8000, 0x80000000}, ERROR_INVALID_CMPTRIG_PITCH_MODE},
      {0x639, {1, 1, 15, 1, 1, 0x8000, 0x80000000}, ERROR_INVALID_CONST_PITCH},
      {0x639, {1, 1, 15, 1, 1, 0x7FFF, 0x80000000}, ERROR_INVALID_CMPTRIG_DATA},
      {0x639, {1, 1, 15, 1, 1, 0x7FFF, 0x80000001}, SUCCESS_NO_ERROR},
      {0x63C, {0, 9}, SUCCESS_NO_ERROR}, {0x63C, {2, 0}, ERROR_INVALID_LATCH_ENABLE},
      {0x63C, {1, 2}, ERROR_INVALID_LATCH_LOGIC},
      {0x63F, {4, 16, 2, 0xFFFF}, SUCCESS_NO_ERROR}, {0x63F, {5, 4, 1, 0}, ERROR_INVALID_PULSE_MODE},
      {0x63F, {0, 5, 1, 0}, ERROR_INVALID_MPG_AXIS_SOURCE}, {0x63F, {0, 8, 3, 0}, ERROR_INVALID_MPG_GAIN_SOURCE},
      {0x63F, {0, 4, 1, 0x40}, ERROR_NO_VALID_AXIS_ASSIGNED}, {0x63F, {0, 4, 1, 0x3F}, SUCCESS_NO_ERROR},
      {0x63F, {0, 8, 1, 0x40}, SUCCESS_NO_ERROR},
      {0x658, {15}, SUCCESS_NO_ERROR}, {0x658, {16}, ERROR_INVALID_DIVOD_SA_GROUP_ADDRESS},
      {0x659, {7}, SUCCESS_NO_ERROR}, {0x659, {8}, ERROR_INVALID_DIVOD_RA_GROUP_ADDRESS},
      {0x65C, {2}, ERROR_INVALID_DIVOD_SPEED},
      {0x65E, {1, 1, 1, 1}, SUCCESS_NO_ERROR}, {0x65E, {2, 2, 2, 0}, ERROR_INVALID_HOME_LOGIC_LEVEL},
      {0x65E, {0, 2, 2, 0}, ERROR_INVALID_NEAR_HOME_LOGIC_LEVEL}, {0x65E, {0, 0, 2, 0}, ERROR_INVALID_INDEX_LOGIC_LEVEL},
      {0x65E, {0, 0, 0, 0}, ERROR_INVALID_AUTO_HOME_STEP},
      {0x67B, {2, 1}, SUCCESS_NO_ERROR}, {0x67B, {3, 0}, ERROR_INVALID_GDO_CHANNEL},
      {0x67B, {0, 2}, ERROR_INVALID_GDO_VALUE},
      {0x601, {0xFFFFFFFF, 0xFFFFFFFF}, SUCCESS_NO_ERROR},  // no rules
      {0x632, {0xFFFFFFFF}, SUCCESS_NO_ERROR},
  };
  for (const Case& c : cases) {
    const auto& a = c.args;
    EXPECT_EQ(CheckCommandArgs(c.function, a[0], a[1], a[2], a[3], a[4], a[5], a[6]), c.expected)
        << std::hex << "function 0x" << c.function << " arg1 " << a[0] << " arg2 " << a[1];
  }
}

// A speed passes only if it lies between 1 and the maximum of each axis named in the mask. The
// result is 1 for a pass and 0 for a refusal.
TEST_F(Frame, CheckSpeedRangeAgainstEveryAxisOfTheMask) {
  BootAndOpen({{0, {}, {}}}, 0);
  // Lowers the limit of axis index 4, mask bit 0x10, so that the axes differ; axis 0 keeps the
  // 500000 that the rows below rely on.
  Cards().records[0].axisCache[4].maxSpeed = 1000;
  struct Case {
    std::uint16_t mask;
    std::uint32_t speed;
    int expected;
  };
  // Mask 0x11 names axes 0 and 4: 1001 is fine for axis 0 but above the 1000 of axis 4, so the
  // whole call fails. Masks 0x00 and 0xFFC0 have none of the six axis bits, which leaves nothing
  // to check, and even speed 0 passes.
  const Case cases[] = {
      {0x01, 0, 0}, {0x01, 1, 1}, {0x01, 500000, 1}, {0x01, 500001, 0}, {0x10, 1000, 1}, {0x10, 1001, 0},
      {0x11, 1001, 0}, {0x00, 0, 1}, {0xFFC0, 0, 1}, {0x3F, 1000, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckSpeedRange(0, c.mask, c.speed), c.expected) << c.mask << " " << c.speed;
  // Mask 1 and speed 100 would pass on card 0, so this refusal comes from the card number.
  EXPECT_EQ(CheckSpeedRange(16, 1, 100), 0);
}

// The index is that of the lowest set bit among the low six. 0x24 has bits 2 and 5 and gives 2;
// 0xA0 has bits 5 and 7 and gives 5, because bit 7 is no axis.
TEST(GetAxisIndex, LowestAxisOrMinusOneAndNoCacheForMinusOne) {
  EXPECT_EQ(GetAxisIndex(0), -1);
  EXPECT_EQ(GetAxisIndex(kUnusedAxis), -1);
  EXPECT_EQ(GetAxisIndex(0x40), -1);
  EXPECT_EQ(GetAxisIndex(0x01), 0);
  EXPECT_EQ(GetAxisIndex(0x24), 2);
  EXPECT_EQ(GetAxisIndex(0xA0), 5);
  CardRecord record;
  // An index of -1 must turn into a null pointer here and never be used as a subscript into
  // axisCache.
  EXPECT_EQ(AxisCacheOf(record, 0), nullptr);
  EXPECT_EQ(AxisCacheOf(record, kUnusedAxis), nullptr);
  EXPECT_EQ(AxisCacheOf(record, 0x08), &record.axisCache[3]);
}

// A scripted completion check: answers the i-th poll with words[i] (the last one repeats).
struct PollScript {
  // Must hold at least one word: with an empty list, size() - 1 wraps around and the handler would
  // index past the end.
  std::vector<std::uint16_t> words;
  // Copied into the first answer word on each poll, whatever the result word is; the wait should
  // use it only for RO730KE_CommandError.
  std::int32_t errorWord = 0;
  // Copied into the second answer word, from which modes two and three take the value of their
  // next poll.
  std::int32_t progress = 0;
  std::vector<RequestBlock> polls;

  // The handler keeps a pointer to this script, so the script must outlive each wait that uses it.
  // In return, a test can change words or errorWord between waits without registering the handler
  // again.
  Handler handler() {
    return [this](int, RequestBlock& b) {
      // The copy is taken before the answer is written, so polls holds what the wait sent and not
      // what it got back.
      polls.push_back(b);
      // The block is already stored, so the first poll sees size 1 and takes index 0. With five
      // words, a seventh poll gives min(6, 4) = 4, the last word.
      const std::size_t i = std::min(polls.size() - 1, words.size() - 1);
      b.result = words[i];
      b.answers[0] = errorWord;
      b.answers[1] = progress;
      return kernel::kStatusSuccess;
    };
  }
};

TEST_F(Frame, ModeOneSleepsOnlyWhilePending) {
  BootAndOpen({{0, {}, {}}}, 0);
  const os::Handle h = HandleOf(0);
  PollScript poll{{RO730KE_CommandPending, RO730KE_Success, RO730KE_CommandPending, RO730KE_SlotReserved,
                   RO730KE_CommandDone}};
  script().On(RO730_IOCTL_DONE_CHECK, poll.handler());
  // The 99 is there to be dropped: mode one has no use for the extra value and must send 0 in its
  // place, as the loop below checks.
  EXPECT_EQ(RTCDoneCheck(h, kWaitOneSlot, 7, 99), RO730KE_CommandDone);
  ASSERT_EQ(poll.polls.size(), 5u);
  EXPECT_EQ(SleptMs(), 3);  // two pending answers and one still-reserved slot; none for the stray word
  for (const RequestBlock& b : poll.polls) {
    EXPECT_EQ(b.selector, kWaitOneSlot);
    EXPECT_EQ(ParamInt(b, kDoneCheckValueParam), 7);
    EXPECT_EQ(ParamInt(b, kDoneCheckExtraParam), 0);
  }
}

TEST_F(Frame, ModeOneReturnsTheDspErrorAtOnce) {
  BootAndOpen({{0, {}, {}}}, 0);
  PollScript poll{{RO730KE_CommandError}, -2013};
  script().On(RO730_IOCTL_DONE_CHECK, poll.handler());
  const std::uint16_t word = RTCDoneCheck(HandleOf(0), kWaitOneSlot, 3, 0);
  // The wait returns the DSP's negative code as an unsigned 16-bit word, so -2013 comes back as
  // 63523 and needs the cast to compare as signed.
  EXPECT_EQ(static_cast<std::int16_t>(word), -2013);
  EXPECT_EQ(poll.polls.size(), 1u);
  // MapDspResult takes the raw unsigned word together with the function number and turns it into
  // the library's own code.
  EXPECT_EQ(MapDspResult(word, 0x616), ERROR_DSP_INHIBIT_BY_PEL);
}

// The limit counts polls, not elapsed time. With a pending answer each poll is followed by a sleep
// of 1 ms, so 1000 polls also add up to 1000 ms.
TEST_F(Frame, TimeoutAfterExactlyAThousandPolls) {
  BootAndOpen({{0, {}, {}}}, 0);
  for (std::uint16_t mode : {kWaitOneSlot, kWaitSlotMask, kWaitSlotRange}) {
    SCOPED_TRACE(mode);
    // SleptMs is a running total for the test, so each mode is measured as a difference.
    const std::int64_t before = SleptMs();
    PollScript poll{{RO730KE_CommandPending}};
    // Each pass has its own script with an empty poll list, so the handler has to be registered
    // again; the previous one points to a script that no longer exists.
    script().On(RO730_IOCTL_DONE_CHECK, poll.handler());
    EXPECT_EQ(RTCDoneCheck(HandleOf(0), mode, 1, 2), static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT));
    EXPECT_EQ(poll.polls.size(), 1000u);
    EXPECT_EQ(SleptMs() - before, 1000);
  }
  // A driver that answers neither pending nor done is polled 1000 times without sleeping.
  const std::int64_t before = SleptMs();
  PollScript stray{{RO730KE_Success}};
  script().On(RO730_IOCTL_DONE_CHECK, stray.handler());
  EXPECT_EQ(RTCDoneCheck(HandleOf(0), kWaitOneSlot, 1, 0), static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT));
  EXPECT_EQ(stray.polls.size(), 1000u);
  EXPECT_EQ(SleptMs(), before);
}

// In mode two, a pending answer carries the mask of slots still open, and the next poll must ask
// for that mask instead of the first one. Here 0x00C0000C shrinks to 0x00800004.
TEST_F(Frame, ModeTwoFollowsTheRemainingMask) {
  BootAndOpen({{0, {}, {}}}, 0);
  PollScript poll{{RO730KE_CommandPending, RO730KE_CommandDone}};
  poll.progress = 0x00800004;
  script().On(RO730_IOCTL_DONE_CHECK, poll.handler());
  EXPECT_EQ(RTCDoneCheck(HandleOf(0), kWaitSlotMask, 0x00C0000C, 1), RO730KE_CommandDone);
  ASSERT_EQ(poll.polls.size(), 2u);
  EXPECT_EQ(ParamInt(poll.polls[0], kDoneCheckValueParam), 0x00C0000C);
  EXPECT_EQ(ParamInt(poll.polls[1], kDoneCheckValueParam), 0x00800004);  // whole, not only its low word
}

TEST_F(Frame, ModeThreeMovesTheFirstSlotAndKeepsTheLast) {
  BootAndOpen({{0, {}, {}}}, 0);
  PollScript poll{{RO730KE_CommandPending, RO730KE_CommandDone}};
  // Only the low word is the new first slot: 0x10015 becomes 0x15, so the range start moves from
  // 20 to 21. The upper bit is set to show that it is cut off, unlike in mode two.
  poll.progress = 0x10015;
  script().On(RO730_IOCTL_DONE_CHECK, poll.handler());
  EXPECT_EQ(RTCDoneCheck(HandleOf(0), kWaitSlotRange, 20, 2), RO730KE_CommandDone);
  ASSERT_EQ(poll.polls.size(), 2u);
  EXPECT_EQ(ParamInt(poll.polls[0], kDoneCheckValueParam), 20);
  EXPECT_EQ(ParamInt(poll.polls[0], kDoneCheckExtraParam), 2);
  EXPECT_EQ(ParamInt(poll.polls[1], kDoneCheckValueParam), 0x15);
  EXPECT_EQ(ParamInt(poll.polls[1], kDoneCheckExtraParam), 2);
}

// Mode four hands a pending answer straight back to the caller instead of sleeping and asking
// again. A word that is neither pending, done nor an error still ends as a timeout, after that
// single poll.
TEST_F(Frame, ModeFourPollsOnceAndModeSixNotAtAll) {
  BootAndOpen({{0, {}, {}}}, 0);
  struct Case {
    std::uint16_t word;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {RO730KE_CommandPending, RO730KE_CommandPending},
      {RO730KE_CommandDone, RO730KE_CommandDone},
      {RO730KE_CommandError, static_cast<std::uint16_t>(-1004)},
      {RO730KE_Success, static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT)},
  };
  for (const Case& c : cases) {
    // The error word -1004 is set for each row, but only the RO730KE_CommandError row may return
    // it.
    PollScript poll{{c.word}, -1004};
    script().On(RO730_IOCTL_DONE_CHECK, poll.handler());
    EXPECT_EQ(RTCDoneCheck(HandleOf(0), kWaitPendingSlot, 5, 0), c.expected) << c.word;
    ASSERT_EQ(poll.polls.size(), 1u);
    EXPECT_EQ(poll.polls[0].selector, kWaitPendingSlot);
  }
  EXPECT_EQ(SleptMs(), 0);
  // Forgets the requests made so far, so that the final check proves that the next three calls
  // send nothing to the driver. kWaitNone reports done at once; 0 and 7 are not modes and give the
  // timeout code without waiting.
  script().seen.clear();
  EXPECT_EQ(RTCDoneCheck(HandleOf(0), kWaitNone, 0, 0), RO730KE_CommandDone);
  EXPECT_EQ(RTCDoneCheck(HandleOf(0), 0, 0, 0), static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT));
  EXPECT_EQ(RTCDoneCheck(HandleOf(0), 7, 0, 0), static_cast<std::uint16_t>(ERROR_RTC_TIMEOUT));
  EXPECT_TRUE(script().seen.empty());
}

TEST_F(Frame, FailedPollIsDoneCheckError) {
  BootAndOpen({{0, {}, {}}}, 0);
  // The request itself fails here, so there is no result word to read. Each polling mode must
  // report this as its own error and not confuse it with a timeout or a DSP error.
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock&) { return kernel::kStatusInvalidDeviceState; });
  for (std::uint16_t mode : {1, 2, 3, 4, 5}) {
    EXPECT_EQ(RTCDoneCheck(HandleOf(0), mode, 0, 0), static_cast<std::uint16_t>(ERROR_RTC_DONE_CHECK)) << mode;
  }
  EXPECT_EQ(RTCDoneCheck(os::kInvalidHandle, kWaitOneSlot, 0, 0), static_cast<std::uint16_t>(ERROR_RTC_DONE_CHECK));
}

// WaitPosted reads the mode, value and extra value that an earlier request left in its block and
// runs the completion wait with them. The bool decides whether the extra value is passed on; with
// false, 0 is sent.
TEST_F(Frame, WaitPostedPassesTheAnswerWords) {
  BootAndOpen({{0, {}, {}}}, 0);
  PollScript poll{{RO730KE_CommandDone}};
  script().On(RO730_IOCTL_DONE_CHECK, poll.handler());
  RequestBlock answered{};
  // Both values have bits above the low word, so the checks below can tell 0x30005 from 5 and
  // 0x40009 from 9.
  WritePostedAnswer(answered, PostedAnswer{kWaitSlotRange, 0x30005, 0x40009});
  EXPECT_EQ(WaitPosted(HandleOf(0), answered, true, 0x616), SUCCESS_NO_ERROR);
  EXPECT_EQ(ParamInt(poll.polls[0], kDoneCheckValueParam), 5);  // low words only
  EXPECT_EQ(ParamInt(poll.polls[0], kDoneCheckExtraParam), 9);
  EXPECT_EQ(WaitPosted(HandleOf(0), answered, false, 0x613), SUCCESS_NO_ERROR);
  EXPECT_EQ(ParamInt(poll.polls[1], kDoneCheckExtraParam), 0);

  // The registered handler reads the same script, so the new word takes effect at once. The two
  // polls already recorded do no harm, since a single word keeps the index at 0.
  poll.words = {RO730KE_CommandError};
  poll.errorWord = -1009;  // a DSP error without a name still fails
  EXPECT_EQ(WaitPosted(HandleOf(0), answered, true, 0x616), MapDspResult(static_cast<std::uint16_t>(-1009), 0x616));
  // The line above would also hold if the mapping turned an unknown code into success, so failure
  // is required separately.
  EXPECT_NE(WaitPosted(HandleOf(0), answered, true, 0x616), SUCCESS_NO_ERROR);
  poll.errorWord = -3012;
  EXPECT_EQ(WaitPosted(HandleOf(0), answered, true, 0x616), ERROR_DSP_ERR_MSG_BUF_OVERFLOW);
  poll.words = {RO730KE_CommandPending};
  EXPECT_EQ(WaitPosted(HandleOf(0), answered, true, 0x616), ERROR_RTC_TIMEOUT);
}

// Only the status of the driver call decides the outcome: the handler writes RO730KE_MailboxFull
// as its result, yet the notice counts as delivered. An invalid handle makes the call itself fail
// and gives ERROR_RTC_FINISH_CONFIG.
TEST_F(Frame, FinishNoticeCarriesMaskAndCommandAndIgnoresTheResultWord) {
  BootAndOpen({{0, {}, {}}}, 0);
  script().On(RO730_IOCTL_RTC_FINISH, [](int, RequestBlock& b) {
    b.result = RO730KE_MailboxFull;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(RTCFinishConfig(HandleOf(0), 0x05, 0x616), SUCCESS_NO_ERROR);
  // The notice puts the axis mask in the first parameter (0x05, axes 0 and 2) and the command's
  // function number in the second.
  const RequestBlock& sent = script().seen.back().block;
  EXPECT_EQ(sent.params[0], 0x05);
  EXPECT_EQ(sent.params[1], 0x616);
  EXPECT_EQ(sent.params[2], 0);
  EXPECT_EQ(RTCFinishConfig(os::kInvalidHandle, 1, 0x616), ERROR_RTC_FINISH_CONFIG);
}

// The guarded copies report a bad pointer by returning false instead of crashing, both for null
// and for a non-null address that can't be used, and on the reading side as well as the writing
// side.
TEST(GuardedMemory, BadPointersAreRefusedAndEarlierBytesStay) {
  std::uint32_t value = 0;
  EXPECT_TRUE(StoreToCaller(&value, 7u));
  EXPECT_EQ(value, 7u);
  // The type is spelled out because it can't be deduced from nullptr.
  EXPECT_FALSE(StoreToCaller<std::uint32_t>(nullptr, 1u));
  EXPECT_FALSE(StoreToCaller(BadPointer<std::uint32_t>(), 1u));
  char source[8] = "abcdefg";
  EXPECT_FALSE(ReadFromCaller(source, nullptr, 4));
  EXPECT_FALSE(ReadFromCaller(source, BadPointer<char>(), 4));
  EXPECT_FALSE(WriteToCaller(BadPointer<char>(), source, 4));
}

// The robot code reaches cards through a table of functions, and this test checks that the table
// leads to the same card records and the same error codes as the direct calls.
TEST_F(Frame, RobotExportsReachTheCardThroughTheFrame) {
  BootAndOpen({{0, {}, {}}}, 0);
  const robot::CardAccess& access = robot::CurrentCardAccess();
  EXPECT_EQ(access.check_card(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(access.check_card(1), ERROR_INVALID_CARD_ID);
  std::uint32_t answers[20] = {};
  ASSERT_TRUE(access.get_card_info(0, answers));
  EXPECT_EQ(answers[5], 0x1120u);
  // Card 3 was never opened, so finding the slots doesn't depend on an open card; only a number
  // such as 16 gives null.
  EXPECT_EQ(access.slots_of(3), &Cards().records[3].robot);
  EXPECT_EQ(access.slots_of(16), nullptr);
  EXPECT_FALSE(access.write_caller(BadPointer<char>(), answers, 4));
}

}  // namespace
}  // namespace ro730::library::testing
