// The data-buffer exports, the raw command, the flash read and the completion poll against the scripted
// driver: the words each sends, the argument checks in their order, the waits and the copies out.
#include <algorithm>
#include <bit>
#include <cstring>

#include "library/result_codes.h"

#include "tests/library/buffer/exports_fixture.h"

namespace ro730::library::testing {
namespace {

using BufferExports = ExportsTest;

// Runs the buffer, latch, flash and raw-command exports against a scripted driver and inspects the
// request blocks they send. A test first scripts the answer for a request code, then calls the
// export, then reads back the recorded blocks or their count. The first value of a posting answer
// selects how the export waits, and the next one names the slot or slot mask to wait on. A handler
// stays in force until another is set for the same code, so the order of scripting and calling
// matters.
TEST_F(BufferExports, InitialSendsTheSizeInBytes) {
  Answer(RO730_IOCTL_BUFFER_INITIAL, RO730KE_Success, {1, 7});
  ASSERT_EQ(ro730_buffer_initial(0, 0x02, 2, 100), SUCCESS_NO_ERROR);
  const auto sent = Sent(RO730_IOCTL_BUFFER_INITIAL);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].params[0], 2);
  EXPECT_EQ(sent[0].params[1], 0x02);
  // The caller gives a count of values and the request carries bytes: 100 values of four bytes are
  // 400, spread over two parameter words.
  EXPECT_EQ(ParamInt(sent[0], 2), 400);
  const auto waits = Sent(RO730_IOCTL_DONE_CHECK);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].selector, kCheckOneSlot);
  // The answer {1, 7} asks for a wait on a single slot, and slot 7 must come back in the
  // completion request.
  EXPECT_EQ(ParamInt(waits[0], 0), 7);
}

TEST_F(BufferExports, InitialRefusesASizeWhoseByteCountWraps) {
  // 0x40000000 * 4 is 2^32, which wraps to 0 in 32 bits, so the size is refused before anything is
  // sent. One value fewer gives 0xFFFFFFFC, the largest byte count that still fits.
  EXPECT_EQ(ro730_buffer_initial(0, 0x01, 2, 0x40000000u), ERROR_BUFFER_INITIAL);
  EXPECT_EQ(Count(RO730_IOCTL_BUFFER_INITIAL), 0);
  ASSERT_EQ(ro730_buffer_initial(0, 0x01, 2, 0x3FFFFFFFu), SUCCESS_NO_ERROR);
  // This byte count is beyond the signed range, so it is compared as unsigned.
  EXPECT_EQ(static_cast<std::uint32_t>(ParamInt(Sent(RO730_IOCTL_BUFFER_INITIAL)[0], 2)), 0xFFFFFFFCu);
}

TEST_F(BufferExports, RequestFailuresAndRefusals) {
  struct Case {
    std::uint32_t code;
    std::int16_t failure;
    // The lambdas capture nothing, so they convert to plain function pointers.
    std::int16_t (*call)();
  } cases[] = {
      {RO730_IOCTL_BUFFER_INITIAL, ERROR_BUFFER_INITIAL, [] { return ro730_buffer_initial(0, 1, 2, 4); }},
      {RO730_IOCTL_BUFFER_REINIT, ERROR_BUFFER_REINIT, [] { return ro730_buffer_reinit(0, 1, 1); }},
      {RO730_IOCTL_BUFFER_RELEASE, ERROR_BUFFER_RELEASE, [] { return ro730_buffer_release(0, 1, 2); }},
      {RO730_IOCTL_BUFFER_PAUSE, ERROR_BUFFER_PAUSE, [] { return ro730_buffer_pause(0, 1, 3); }},
      {RO730_IOCTL_BUFFER_RUN_ALL, ERROR_BUFFER_RUN_ALL, [] { return ro730_buffer_run_all(0, 3, 5); }},
      {RO730_IOCTL_BUFFER_START, ERROR_BUFFER_START, [] { return ro730_buffer_start(0, 1, 1, 0, 0, 1, 0); }},
  };
  for (const Case& c : cases) {
    // A request that fails outright gives the export's own code, while a full mailbox gives the
    // same shared code for every export here. The second script replaces the first for that
    // request.
    Fail(c.code);
    EXPECT_EQ(c.call(), c.failure) << std::hex << c.code;
    Answer(c.code, RO730KE_MailboxFull);
    EXPECT_EQ(c.call(), ERROR_DPRAM_MAILBOX_FULL) << std::hex << c.code;
  }
}

TEST_F(BufferExports, ReinitRefusesTypesThreeAndSixBeforeTheCard) {
  // Card 5 is not open, yet the type error is reported, which proves that the type is looked at
  // first. With the valid type 1 the card error appears.
  EXPECT_EQ(ro730_buffer_reinit(5, 1, 3), ERROR_UNSUPPORTED_BUFFER_TYPE);
  EXPECT_EQ(ro730_buffer_reinit(0, 1, 6), ERROR_UNSUPPORTED_BUFFER_TYPE);
  EXPECT_EQ(ro730_buffer_reinit(5, 1, 1), ERROR_INVALID_CARD_ID);
}

TEST_F(BufferExports, ContinueChecksInOrderAfterTheCardAndAxis) {
  const float data[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    std::uint8_t card;
    std::uint16_t axis;
    std::uint16_t count;
    std::uint16_t finish;
    const void* data;
    std::uint16_t dataType;
    std::int16_t expected;
  } cases[] = {
      {3, 1, 0, 2, nullptr, 1, ERROR_INVALID_CARD_ID},
      {0, 0, 0, 2, nullptr, 1, ERROR_NO_VALID_AXIS_ASSIGNED},
      {0, 1, 0, 0, nullptr, 1, ERROR_INVALID_DATA_BUFFER},  // the pointer first
      {0, 1, 0, 0, data, 1, ERROR_INVALUD_BUFFER_CONTI_SIZE},
      {0, 1, 6, 0, data, 1, ERROR_INVALUD_BUFFER_CONTI_SIZE},
      {0, 1, 5, 2, data, 1, ERROR_INVALUD_BUFFER_CONTI_FINISH},
      {0, 1, 5, 1, data, 3, ERROR_INVALID_DATA_BUFFER},  // no values of that type: nothing sent
      {0, 1, 5, 1, data, 0, ERROR_INVALID_DATA_BUFFER},
      {0, 1, 2, 0, BadPointer<float>(), 1, ERROR_ACCESS_VIOLATION_DATA_COPY},
  };
  // Several rows break more than one rule, so the expected code shows which check runs first. The
  // first row also has a null pointer, a zero count and a bad finish value, but the card wins.
  // Counts 1 to 5 pass the size check; 0 and 6 do not.
  for (const Case& c : cases) {
    EXPECT_EQ(ro730_buffer_continue(c.card, c.axis, 2, c.count, c.finish, c.data, c.dataType), c.expected)
        << c.count << " " << c.dataType;
  }
  // Even the row whose pointer fails during the copy must stop before a request goes out.
  EXPECT_EQ(Count(RO730_IOCTL_BUFFER_CONTINUE), 0);
}

TEST_F(BufferExports, ContinuePacksFloatsAndIntegersLowWordFirst) {
  Answer(RO730_IOCTL_BUFFER_CONTINUE, RO730KE_Success, {2, 1, 0});
  const float floats[5] = {1.5f, -2.0f, 0.0f, 3.25f, 1e6f};
  ASSERT_EQ(ro730_buffer_continue(0, 0x01, 2, 5, 0, floats, 1), SUCCESS_NO_ERROR);
  const std::int32_t ints[2] = {-1, 0x12345678};
  ASSERT_EQ(ro730_buffer_continue(0, 0x01, 4, 2, 0, ints, 2), SUCCESS_NO_ERROR);
  const auto sent = Sent(RO730_IOCTL_BUFFER_CONTINUE);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].params[2], 5);
  // Value k starts at word 4 + 2k, so the fifth one fills words 12 and 13.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ParamFloat(sent[0], 4 + 2 * k), floats[k]) << k;
  EXPECT_EQ(sent[1].params[0], 4);
  EXPECT_EQ(sent[1].params[2], 2);
  // The low half of -1 is 0xFFFF. The second integer starts at word 6, low half 0x5678 first and
  // high half 0x1234 after it.
  EXPECT_EQ(sent[1].params[4], 0xFFFF);
  EXPECT_EQ(sent[1].params[6], 0x5678);
  EXPECT_EQ(sent[1].params[7], 0x1234);
  EXPECT_EQ(sent[1].params[8], 0);  // the words past the values are zero
  EXPECT_EQ(Count(RO730_IOCTL_DONE_CHECK), 0);  // wait flag 0: no completion request
}

TEST_F(BufferExports, ContinueWaitsOnTheWholeMaskWhenAsked) {
  // Both bits lie above bit 15, so a mask cut to one 16-bit word would become 0 and the comparison
  // below would fail.
  const std::int32_t mask = (1 << 17) | (1 << 18);
  // Here the first answer is 2, which selects the mask wait, and the last answer is the wait flag.
  Answer(RO730_IOCTL_BUFFER_CONTINUE, RO730KE_Success, {2, mask, 1});
  const std::int32_t one = 7;
  ASSERT_EQ(ro730_buffer_continue(0, 0x01, 2, 1, 1, &one, 2), SUCCESS_NO_ERROR);
  const auto waits = Sent(RO730_IOCTL_DONE_CHECK);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].selector, kCheckSlotMask);
  EXPECT_EQ(ParamInt(waits[0], 0), mask);
}

TEST_F(BufferExports, StartChecksTheOptionBeforeTheCardOnlyForStreams) {
  // For type 5 the bad option 2 is reported although card 9 is invalid too. Types 1 and 3 below
  // show the other treatments: type 1 accepts the same option and sends 0, and type 3 passes
  // option 1 through.
  EXPECT_EQ(ro730_buffer_start(9, 1, 5, 10, 0, 0, 2), ERROR_BUFFER_START);
  EXPECT_EQ(ro730_buffer_start(0, 1, 2, 0, 2, 0, 0), ERROR_INVALUD_BUFFER_LOOP);
  EXPECT_EQ(ro730_buffer_start(0, 1, 2, 0, 0, 2, 0), ERROR_INVALUD_BUFFER_RESTART);
  EXPECT_EQ(Count(RO730_IOCTL_BUFFER_START), 0);
  Answer(RO730_IOCTL_BUFFER_START, RO730KE_Success, {1, 4});
  ASSERT_EQ(ro730_buffer_start(0, 0x02, 1, 100, 1, 0, 2), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_start(0, 0x02, 3, 100, 1, 0, 1), SUCCESS_NO_ERROR);
  const auto sent = Sent(RO730_IOCTL_BUFFER_START);
  ASSERT_EQ(sent.size(), 2u);
  const std::uint16_t first[6] = {1, 0x02, 100, 1, 0, 0};  // type 1: the option is not sent
  const std::uint16_t second[6] = {3, 0x02, 100, 1, 0, 1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sent[0].params[i], first[i]) << i;
    EXPECT_EQ(sent[1].params[i], second[i]) << i;
  }
}

TEST_F(BufferExports, StartOfAnImageReturnsWhileStillPendingAndThePollFollowsIt) {
  Answer(RO730_IOCTL_BUFFER_START, RO730KE_Success, {4, 9});
  bool finished = false;
  // The handler holds a reference to the flag, so the test can let the command finish later
  // without scripting again.
  script().On(RO730_IOCTL_DONE_CHECK, [&finished](int, RequestBlock& b) {
    b.result = finished ? RO730KE_CommandDone : RO730KE_CommandPending;
    return kernel::kStatusSuccess;
  });
  ASSERT_EQ(ro730_buffer_start(0, 0x01, 2, 0, 0, 1, 0), SUCCESS_NO_ERROR);
  // The export gives up after 1000 checks with 1000 ms slept and still returns success. The caller
  // has to follow the image through the poll, which reports -32753 while it is pending.
  EXPECT_EQ(Count(RO730_IOCTL_DONE_CHECK), 1000);
  EXPECT_EQ(SleptMs(), 1000);
  EXPECT_EQ(ro730_dpram_cmd_done_check(0), -32753);
  finished = true;
  EXPECT_EQ(ro730_dpram_cmd_done_check(0), SUCCESS_NO_ERROR);
  for (const RequestBlock& b : Sent(RO730_IOCTL_DONE_CHECK)) EXPECT_EQ(b.selector, kCheckPendingSlot);
}

TEST_F(BufferExports, StartReportsAProgrammingFailure) {
  Answer(RO730_IOCTL_BUFFER_START, RO730KE_Success, {4, 9});
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& b) {
    b.result = RO730KE_CommandError;
    b.answers[0] = -2302;
    return kernel::kStatusSuccess;
  });
  // The same DSP word is reported in two ways: the start translates it together with its function
  // number 0x621, and the poll below returns it raw.
  EXPECT_EQ(ro730_buffer_start(0, 0x01, 2, 0, 0, 1, 0), MapDspResult(static_cast<std::uint16_t>(-2302), 0x621));
  EXPECT_EQ(ro730_dpram_cmd_done_check(0), -2302);  // the poll passes the DSP's word on as it is
}

TEST_F(BufferExports, RunAllChecks) {
  // 64 is bit 6, the first beyond the six axes.
  EXPECT_EQ(ro730_buffer_run_all(0, 64, 3), ERROR_NO_VALID_AXIS_ASSIGNED);
  EXPECT_EQ(ro730_buffer_run_all(0, 1, 4), ERROR_BUFFER_RUN_ALL);
  EXPECT_EQ(Count(RO730_IOCTL_BUFFER_RUN_ALL), 0);
  // An empty axis mask is accepted and sent here, whereas ro730_buffer_continue refuses axis 0.
  ASSERT_EQ(ro730_buffer_run_all(0, 0, 3), SUCCESS_NO_ERROR);
  EXPECT_EQ(Count(RO730_IOCTL_BUFFER_RUN_ALL), 1);
}

TEST_F(BufferExports, RawCommandPassesRefusalsUntranslated) {
  Answer(RO730_IOCTL_RTC_CMD_SET, RO730KE_MailboxFull);
  // A full mailbox comes back as the driver's own word, -32750, and not as
  // ERROR_DPRAM_MAILBOX_FULL as with the buffer exports.
  EXPECT_EQ(ro730_rtc_cmd_set(0, 0x1009, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14), -32750);
  const auto sent = Sent(RO730_IOCTL_RTC_CMD_SET);
  ASSERT_EQ(sent.size(), 1u);
  // The command number travels in the selector, which leaves parameter words 0 to 13 for the
  // fourteen arguments.
  EXPECT_EQ(sent[0].selector, 0x1009);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(sent[0].params[k], k + 1);
  Fail(RO730_IOCTL_RTC_CMD_SET);
  EXPECT_EQ(ro730_rtc_cmd_set(0, 0x1009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), ERROR_DSP_CMD_NOT_ALLOWED);
}

TEST_F(BufferExports, LatchCopiesAtMostTheFiveFloatsTheAnswerHolds) {
  Answer(RO730_IOCTL_BUFFER_LATCH_REQUEST, RO730KE_Success, {1, 11});
  // Keeps the float's bit pattern; a numeric conversion would turn 1.5 into 1.
  const auto bits = [](float f) { return static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(f)); };
  // The reported count can exceed the five floats in the answer: 3 is kept, while 9 and 0xFFFF are
  // cut to 5.
  for (std::int32_t dspCount : {3, 9, 0xFFFF}) {
    Answer(RO730_IOCTL_BUFFER_GET_LATCH, RO730KE_Success,
           {dspCount, 1234, bits(1.f), bits(2.f), bits(3.f), bits(4.f), bits(5.f)});
    std::uint16_t count = 0;
    std::int32_t value1 = 0;
    std::int32_t value6 = 0;
    float values[8];
    // The filler reveals a write past the values taken, as none of the answers is -7.
    std::fill(std::begin(values), std::end(values), -7.f);
    ASSERT_EQ(ro730_buffer_get_ltc(0, 0x04, &count, &value1, values, &value6), SUCCESS_NO_ERROR);
    const int taken = std::min(dspCount, 5);
    EXPECT_EQ(count, taken);
    EXPECT_EQ(value1, 1234);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(values[k], k < taken ? k + 1.f : -7.f) << dspCount << " " << k;
    // Answer 6 is read twice, once as the fifth float and once as raw bits for the last output.
    EXPECT_EQ(value6, bits(5.f));
  }
  const auto reads = Sent(RO730_IOCTL_BUFFER_GET_LATCH);
  EXPECT_EQ(reads.back().params[0], 0x04);
  // The read must name slot 11, which the latch request was answered with.
  EXPECT_EQ(reads.back().params[1], 11);
}

TEST_F(BufferExports, LatchWaitFailureStopsBeforeTheRead) {
  Answer(RO730_IOCTL_BUFFER_LATCH_REQUEST, RO730KE_Success, {1, 11});
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& b) {
    b.result = RO730KE_CommandError;
    b.answers[0] = -2007;
    return kernel::kStatusSuccess;
  });
  std::uint16_t count = 0;
  std::int32_t v1 = 0, v6 = 0;
  float values[5];
  EXPECT_EQ(ro730_buffer_get_ltc(0, 0x01, &count, &v1, values, &v6),
            MapDspResult(static_cast<std::uint16_t>(-2007), 0x670));
  // After a failed wait there is no latched data to fetch, so the read request must not follow.
  EXPECT_EQ(Count(RO730_IOCTL_BUFFER_GET_LATCH), 0);
}

TEST_F(BufferExports, FlashReadsSevenWordsFromTheSlotItWasAnswered) {
  Answer(RO730_IOCTL_FLASH_READ_REQUEST, RO730KE_Success, {1, 13});
  Answer(RO730_IOCTL_FLASH_READ_DATA, RO730KE_Success, {10, 20, 30, 40, 50, 60, -70});
  // The eighth element is a guard: seven words are copied, and 99 must survive.
  std::int32_t values[8] = {0, 0, 0, 0, 0, 0, 0, 99};
  ASSERT_EQ(ro730_flash_get(0, 0x1F0000, values), SUCCESS_NO_ERROR);
  EXPECT_EQ(ParamInt(Sent(RO730_IOCTL_FLASH_READ_REQUEST)[0], 0), 0x1F0000);
  EXPECT_EQ(Sent(RO730_IOCTL_FLASH_READ_DATA)[0].params[0], 13);
  const std::int32_t expected[8] = {10, 20, 30, 40, 50, 60, -70, 99};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(values[k], expected[k]);
  EXPECT_EQ(ro730_flash_get(0, 0, BadPointer<std::int32_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
  Fail(RO730_IOCTL_FLASH_READ_DATA);
  // A failure of the second request, after the first was answered and waited for, still gives the
  // flash export's own code.
  EXPECT_EQ(ro730_flash_get(0, 0, values), ERROR_FLASH_GET);
}

}  // namespace
}  // namespace ro730::library::testing
