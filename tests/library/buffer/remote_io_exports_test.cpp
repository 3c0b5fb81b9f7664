// The remote-I/O exports against the scripted driver: group checks, raw driver words, the bit change and the
// confirmed save of the bus speed.
#include "library/result_codes.h"
#include "tests/library/buffer/exports_fixture.h"

namespace ro730::library::testing {
namespace {

using RemoteIo = ExportsTest;

// Exercises the remote-I/O exports through scripted answers and the requests recorded for each
// call. Reads return the low 16 bits of the driver's answer, and a bit change is built from a
// group read followed by a group write. Driver refusals come back as raw words, unlike the
// translated ones of the buffer exports. Saving the bus speed takes two waits in a fixed order.
TEST_F(RemoteIo, ScanAndInputReadAnswerTheLowWord) {
  Answer(RO730_IOCTL_SCAN_DIVOD_DI, RO730KE_Success, {0x10012});
  std::uint16_t mask = 0;
  ASSERT_EQ(ro730_scan_Divod_DI(0, &mask), SUCCESS_NO_ERROR);
  // Only the low half of 0x10012 fits the 16-bit output, so the upper bit is dropped.
  EXPECT_EQ(mask, 0x0012);
  Answer(RO730_IOCTL_GET_DIVOD_DI, RO730KE_Success, {0xBEEF});
  std::uint16_t bits = 0;
  ASSERT_EQ(ro730_get_Divod_DI(0, 3, &bits), SUCCESS_NO_ERROR);
  EXPECT_EQ(bits, 0xBEEF);
  EXPECT_EQ(Sent(RO730_IOCTL_GET_DIVOD_DI)[0].params[0], 3);
  EXPECT_EQ(ro730_get_Divod_DI(0, 3, BadPointer<std::uint16_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(RemoteIo, GroupAndValueChecks) {
  std::uint16_t word = 0;
  // Input groups stop below 16 and output groups below 8, so group 9 is valid for an input read
  // but not for an output.
  EXPECT_EQ(ro730_get_Divod_DI(0, 16, &word), ERROR_INVALID_DIVOD_SA_GROUP_ADDRESS);
  EXPECT_EQ(ro730_set_Divod_DO(0, 8, 1), ERROR_INVALID_DIVOD_RA_GROUP_ADDRESS);
  EXPECT_EQ(ro730_get_Divod_DO(5, 8, &word), ERROR_INVALID_DIVOD_RA_GROUP_ADDRESS);  // before the card
  EXPECT_EQ(ro730_set_Divod_DO_bit(5, 0, 16, 0), ERROR_INVALID_DIVOD_DO_BIT);
  EXPECT_EQ(ro730_set_Divod_DO_bit(5, 0, 0, 2), ERROR_DIVOD_INPUT);
  EXPECT_EQ(ro730_set_Divod_speed(0, 2), ERROR_INVALID_DIVOD_SPEED);
  EXPECT_EQ(ro730_scan_Divod_DI(5, &word), ERROR_INVALID_CARD_ID);
  // Counts cannot be negative, so a sum of 0 proves that none of the three requests was sent.
  EXPECT_EQ(Count(RO730_IOCTL_SET_DIVOD_DO) + Count(RO730_IOCTL_SET_DIVOD_SPEED) + Count(RO730_IOCTL_GET_DIVOD_DI), 0);
}

TEST_F(RemoteIo, RefusalsAreTheDriversWordsAndFailuresTheExportsCodes) {
  Answer(RO730_IOCTL_SET_DIVOD_DO, RO730KE_MailboxFull);
  // The mailbox refusal stays the driver's -32750 here. Callers have to expect both raw words and
  // ERROR_ codes from this family.
  EXPECT_EQ(ro730_set_Divod_DO(0, 1, 5), -32750);
  Answer(RO730_IOCTL_GET_DIVOD_DI, RO730KE_InvalidAxis);
  std::uint16_t word = 0;
  EXPECT_EQ(ro730_get_Divod_DI(0, 9, &word), -32763);
  struct {
    std::uint32_t code;
    std::int16_t failure;
    std::int16_t (*call)();
  } cases[] = {
      {RO730_IOCTL_SCAN_DIVOD_DI, ERROR_DIVOD_DI_MODULE_GET, [] { std::uint16_t m; return ro730_scan_Divod_DI(0, &m); }},
      {RO730_IOCTL_GET_DIVOD_DI, ERROR_DIVOD_INPUT, [] { std::uint16_t m; return ro730_get_Divod_DI(0, 9, &m); }},
      {RO730_IOCTL_SET_DIVOD_DO, ERROR_DIVOD_OUTPUT, [] { return ro730_set_Divod_DO(0, 1, 1); }},
      {RO730_IOCTL_SET_DIVOD_SPEED, ERROR_DIVOD_SPEED_SET, [] { return ro730_set_Divod_speed(0, 1); }},
      {RO730_IOCTL_SAVE_DIVOD_SPEED, ERROR_DIVOD_SPEED_SAVE, [] { return ro730_save_Divod_speed(0); }},
  };
  for (const auto& c : cases) {
    Fail(c.code);
    EXPECT_EQ(c.call(), c.failure) << std::hex << c.code;
  }
}

TEST_F(RemoteIo, BitChangeReadsTheGroupBackAndWritesTheNewWord) {
  // The image stays fixed because the scripted write does not change it, so each case starts again
  // from 0x00F0.
  std::uint16_t image = 0x00F0;
  script().On(RO730_IOCTL_GET_DIVOD_DI, [&image](int, RequestBlock& b) {
    b.result = RO730KE_Success;
    b.answers[0] = image;
    return kernel::kStatusSuccess;
  });
  struct {
    std::uint8_t bit;
    std::uint8_t value;
    // Clearing bit 4 of 0x00F0 gives 0x00E0 and setting bit 15 gives 0x80F0. Setting bit 4, which
    // is already set, still writes the unchanged word.
    std::uint16_t written;
  } cases[] = {{4, 0, 0x00E0}, {15, 1, 0x80F0}, {4, 1, 0x00F0}, {0, 1, 0x00F1}};
  for (const auto& c : cases) {
    // Without this the reads and writes of earlier cases would break the size checks of 1 below.
    ForgetSeen();
    ASSERT_EQ(ro730_set_Divod_DO_bit(0, 2, c.bit, c.value), SUCCESS_NO_ERROR);
    const auto reads = Sent(RO730_IOCTL_GET_DIVOD_DI);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].params[0], 2);
    const auto writes = Sent(RO730_IOCTL_SET_DIVOD_DO);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].params[0], 2);
    EXPECT_EQ(writes[0].params[1], c.written) << int(c.bit);
  }
  Answer(RO730_IOCTL_GET_DIVOD_DI, RO730KE_MailboxFull);
  ForgetSeen();
  EXPECT_EQ(ro730_set_Divod_DO_bit(0, 2, 1, 1), -32750);
  EXPECT_EQ(Count(RO730_IOCTL_SET_DIVOD_DO), 0);  // a failed read writes nothing
}

TEST_F(RemoteIo, SaveWaitsBehindANopAndThenOnItsOwnSlot) {
  Answer(RO730_IOCTL_SAVE_DIVOD_SPEED, RO730KE_Success, {1, 5});
  ASSERT_EQ(ro730_save_Divod_speed(0), SUCCESS_NO_ERROR);
  const auto waits = Sent(RO730_IOCTL_DONE_CHECK);
  ASSERT_EQ(waits.size(), 2u);
  // The NOP wait has to come first; only then is slot 5, from the save's own answer, waited on.
  EXPECT_EQ(waits[0].selector, kCheckPostNop);
  EXPECT_EQ(waits[1].selector, kCheckOneSlot);
  EXPECT_EQ(ParamInt(waits[1], 0), 5);
}

TEST_F(RemoteIo, ARefusedSaveIsReportedAsAFailure) {
  Answer(RO730_IOCTL_SAVE_DIVOD_SPEED, RO730KE_Success, {1, 5});
  script().On(RO730_IOCTL_DONE_CHECK, [](int card, RequestBlock& b) {
    // Other selectors keep the default behaviour, so the NOP step goes its normal way and the
    // error hits only the wait for the save.
    if (b.selector != kCheckOneSlot) return Script::Default(card, RO730_IOCTL_DONE_CHECK, b);
    b.result = RO730KE_CommandError;
    b.answers[0] = -2007;
    return kernel::kStatusSuccess;
  });
  const std::int16_t result = ro730_save_Divod_speed(0);
  // Checked separately, because the comparison below would also hold if the mapping itself gave
  // success.
  EXPECT_NE(result, SUCCESS_NO_ERROR);
  EXPECT_EQ(result, MapDspResult(static_cast<std::uint16_t>(-2007), 0x65D));
}

}  // namespace
}  // namespace ro730::library::testing
