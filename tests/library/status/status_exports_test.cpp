// The status and counter exports against a scripted driver: answer conversions, the motion-done refusal,
// the input and output bits, the counter setters' words and waits, the ring length, the failure codes and
// the copy of the status area.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "library/card_table.h"
#include "library/result_codes.h"
#include "tests/library/config/exports_fixture.h"

namespace ro730::library::testing {
namespace {

using Status = ExportsTest;

// Answers travel as 32-bit words, so a float answer is scripted as its bit pattern: Bits(1.0f) is
// 0x3F800000.
std::int32_t Bits(float f) { return std::bit_cast<std::int32_t>(f); }

using IntGetter = std::int16_t (*)(std::uint8_t, std::uint16_t, std::int32_t*);

TEST_F(Status, IntegerGettersConvertTheirAnswer) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    IntGetter getter;
    std::uint32_t code;
    std::int32_t answer;
    std::int32_t expected;
  } cases[] = {
      {"speed 1234.9", ro730_get_speed, RO730_IOCTL_GET_SPEED, Bits(1234.9f), 1234},
      {"speed -0.7", ro730_get_speed, RO730_IOCTL_GET_SPEED, Bits(-0.7f), 0},
      {"speed NaN", ro730_get_speed, RO730_IOCTL_GET_SPEED, Bits(std::nanf("")), 0},
      {"acc 3e9", ro730_get_acc, RO730_IOCTL_GET_ACC, Bits(3e9f), INT32_MAX},
      {"acc -inf", ro730_get_acc, RO730_IOCTL_GET_ACC, Bits(-inf), INT32_MIN},
      {"position 2^31", ro730_get_position, RO730_IOCTL_GET_POSITION, Bits(2147483648.0f), INT32_MAX},
      {"position -2^31", ro730_get_position, RO730_IOCTL_GET_POSITION, Bits(-2147483648.0f), INT32_MIN},
      {"position -123456.5", ro730_get_position, RO730_IOCTL_GET_POSITION, Bits(-123456.5f), -123456},
      {"command counter inf", ro730_get_cmdcounter, RO730_IOCTL_GET_CMD_COUNTER, Bits(inf), INT32_MAX},
      {"command counter 2147483520", ro730_get_cmdcounter, RO730_IOCTL_GET_CMD_COUNTER, Bits(2147483520.0f),
       2147483520},
      {"encoder counter raw", ro730_get_enccounter, RO730_IOCTL_GET_ENC_COUNTER, -1, -1},
      {"encoder counter not a float", ro730_get_enccounter, RO730_IOCTL_GET_ENC_COUNTER, Bits(1.0f), Bits(1.0f)},
      {"latch raw", ro730_get_latch, RO730_IOCTL_GET_LATCH, -77, -77},
  };
  for (const auto& c : cases) {
    Forget();
    script().On(c.code, AnswerValues({c.answer}));
    // A start value that no row expects, so a getter that writes nothing is caught.
    std::int32_t value = 12345;
    EXPECT_EQ(c.getter(0, 0x10, &value), SUCCESS_NO_ERROR) << c.what;
    EXPECT_EQ(value, c.expected) << c.what;
    ExpectSent({{c.code, {0x10}}}, c.what);
    EXPECT_EQ(script().Count(RO730_IOCTL_DONE_CHECK), 0) << c.what;  // getters do not wait
    EXPECT_EQ(c.getter(0, 0x10, BadPointer<std::int32_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY) << c.what;
  }
}

// Each getter goes through three outcomes. A failed request gives the getter's own code, the
// refusal RO730KE_AxisNotAssigned gives ERROR_CONFIG_IS_NEEDED whichever getter asked, and
// RO730KE_InvalidAxis comes through with its number unchanged. The three output getters share one
// request and one failure code, and so do the two general input getters.
TEST_F(Status, GettersReportFailedAndRefusedRequests) {
  std::int32_t i32 = 0;
  std::uint16_t u16 = 0;
  std::uint8_t u8 = 0;
  AxisInfo info{};
  DrramStatus drram{};
  const struct {
    const char* what;
    std::uint32_t code;
    std::function<std::int16_t()> call;
    std::int16_t failure;
  } cases[] = {
      {"motion done", RO730_IOCTL_MOTION_DONE, [&] { return ro730_motion_done(0, 1, &u8, &u16); },
       ERROR_MOTION_DONE_GET},
      {"axis info", RO730_IOCTL_GET_AXIS_INFO, [&] { return ro730_axisinfo_get(0, 1, &info); },
       ERROR_CONTROL_PARAMETER_SET},
      {"position", RO730_IOCTL_GET_POSITION, [&] { return ro730_get_position(0, 1, &i32); }, ERROR_POSITION_GET},
      {"command counter", RO730_IOCTL_GET_CMD_COUNTER, [&] { return ro730_get_cmdcounter(0, 1, &i32); },
       ERROR_CMD_COUNTER_GET},
      {"encoder counter", RO730_IOCTL_GET_ENC_COUNTER, [&] { return ro730_get_enccounter(0, 1, &i32); },
       ERROR_POS_COUNTER_GET},
      {"speed", RO730_IOCTL_GET_SPEED, [&] { return ro730_get_speed(0, 1, &i32); }, ERROR_SPEED_GET},
      {"acc", RO730_IOCTL_GET_ACC, [&] { return ro730_get_acc(0, 1, &i32); }, ERROR_ACCELERATION_GET},
      {"latch", RO730_IOCTL_GET_LATCH, [&] { return ro730_get_latch(0, 1, &i32); }, ERROR_LATCH_GET},
      {"int status", RO730_IOCTL_GET_INT_STATUS, [&] { return ro730_get_int_status(0, &u16); }, ERROR_INT_STATUS_GET},
      {"error status", RO730_IOCTL_GET_ERROR_STATUS, [&] { return ro730_get_error_status(0, 1, &u16); },
       ERROR_ERROR_STATUS_GET},
      {"mdi", RO730_IOCTL_GET_MDI_STATUS, [&] { return ro730_get_mdi_status(0, 1, &u16); }, ERROR_MDI_STS_GET},
      {"out1", RO730_IOCTL_GET_OUT_STATUS, [&] { return ro730_get_out1_status(0, 1, &u8); }, ERROR_OUT1_GET},
      {"out2", RO730_IOCTL_GET_OUT_STATUS, [&] { return ro730_get_out2_status(0, 1, &u8); }, ERROR_OUT1_GET},
      {"out3", RO730_IOCTL_GET_OUT_STATUS, [&] { return ro730_get_out3_status(0, 1, &u8); }, ERROR_OUT1_GET},
      {"drram", RO730_IOCTL_READ_STATUS_SNAPSHOT, [&] { return ro730_read_DRRAM_status(0, &drram); },
       ERROR_DPRAM_STATUS_UPEATE},
      {"all general di", RO730_IOCTL_GET_ALL_GENERAL_DI, [&] { return ro730_get_all_general_di(0, &u16); },
       ERROR_GENERAL_DI_GET},
      {"general di", RO730_IOCTL_GET_ALL_GENERAL_DI, [&] { return ro730_get_general_di(0, 14, &u8); },
       ERROR_GENERAL_DI_GET},
  };
  for (const auto& c : cases) {
    script().On(c.code, FailRequest);
    EXPECT_EQ(c.call(), c.failure) << c.what;
    script().On(c.code, Refuse(RO730KE_AxisNotAssigned));
    EXPECT_EQ(c.call(), ERROR_CONFIG_IS_NEEDED) << c.what;
    script().On(c.code, Refuse(RO730KE_InvalidAxis));
    EXPECT_EQ(c.call(), static_cast<std::int16_t>(RO730KE_InvalidAxis)) << c.what;
    Restore(c.code);
  }
}

TEST_F(Status, MotionDoneCopiesDoneAndFinishStatus) {
  // The upper bits of both answers must be dropped: 0x101 narrows to the byte 1, and 0x14004 to
  // the word 0x4004, which holds the two finish flags expected below.
  script().On(RO730_IOCTL_MOTION_DONE, AnswerValues({0x101, 0x14004}));
  std::uint8_t done = 9;
  std::uint16_t finish = 9;
  ASSERT_EQ(ro730_motion_done(0, 0x20, &done, &finish), SUCCESS_NO_ERROR);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(finish, DRIVE_FINISH_WITH_ALARM | DRIVE_FINISH_WITH_STOP_COMMAND);
  EXPECT_EQ(Sent()[0].block.params[0], 0x20);
  EXPECT_EQ(ro730_motion_done(0, 0x20, nullptr, &finish), ERROR_ACCESS_VIOLATION_DATA_COPY);
  EXPECT_EQ(ro730_motion_done(0, 0x20, &done, BadPointer<std::uint16_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(Status, MotionDoneOfTheUnusedAxisWordEndsInsteadOfReportingMotionForEver) {
  // The driver refuses axis word 0x80; a caller that polls until done must see the refusal, not done = 0.
  script().On(RO730_IOCTL_MOTION_DONE, [](int, RequestBlock& b) {
    b.result = b.params[0] == kUnusedAxis ? RO730KE_InvalidAxis : RO730KE_Success;
    // Done is answered as 1 even with the refusal, so a getter that read the answers without
    // looking at the result would return success and fail the check on result.
    b.answers[0] = 1;
    b.answers[1] = 0;
    return kernel::kStatusSuccess;
  });
  std::uint8_t done = 0;
  std::uint16_t finish = 0;
  int polls = 0;
  std::int16_t result = SUCCESS_NO_ERROR;
  // The result is assigned inside the condition, so a refusal on the first call ends the loop
  // before polls moves. The limit of 100 keeps a regression from hanging the test.
  while (polls < 100 && (result = ro730_motion_done(0, kUnusedAxis, &done, &finish)) == SUCCESS_NO_ERROR && !done) {
    ++polls;
  }
  EXPECT_EQ(result, static_cast<std::int16_t>(RO730KE_InvalidAxis));
  EXPECT_EQ(polls, 0);
}

TEST_F(Status, AxisInfoFillsEveryField) {
  std::vector<std::int32_t> answers(19);
  // Answer i starts as the float i + 0.5, so a field's value shows which answer it came from;
  // answers 0, 3 to 6 and 18 are then replaced with integers.
  for (int i = 0; i < 19; ++i) answers[i] = Bits(static_cast<float>(i) + 0.5f);
  answers[0] = -5;       // encoder counter
  answers[3] = 0x12345;  // status word: low word only
  answers[4] = -6;
  answers[5] = 0x10007;
  answers[6] = 0x20008;
  answers[18] = -9;
  script().On(RO730_IOCTL_GET_AXIS_INFO, AnswerValues(answers));
  AxisInfo info{};
  ASSERT_EQ(ro730_axisinfo_get(0, 1, &info), SUCCESS_NO_ERROR);
  EXPECT_EQ(info.axisStatus, 0x2345);
  EXPECT_EQ(info.encoderCounter, -5);
  EXPECT_EQ(info.speed, 1.5f);
  EXPECT_EQ(info.acceleration, 2.5f);
  EXPECT_EQ(info.infoValue4, -6);
  EXPECT_EQ(info.infoWord5, 7);
  EXPECT_EQ(info.infoWord6, 8);
  // The control parameters are answers 8 to 17, so controlParams[0] is 8.5 and controlParams[9] is
  // 17.5.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(info.controlParams[k], static_cast<float>(8 + k) + 0.5f) << k;
  EXPECT_EQ(info.infoValue18, -9);
  EXPECT_EQ(info.commandCounter, 7.5f);
  EXPECT_EQ(ro730_axisinfo_get(0, 1, BadPointer<AxisInfo>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(Status, WordAndBitGetters) {
  std::uint16_t word = 0;
  std::uint8_t byte = 0;
  // Each of the first ten answers gives one bit at its own index: answers 0 and 2 set bits 0 and
  // 2, hence 0x0005. The 3 must set just its own bit and not spill into the next.
  script().On(RO730_IOCTL_GET_MDI_STATUS, AnswerValues({1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
  ASSERT_EQ(ro730_get_mdi_status(0, 1, &word), SUCCESS_NO_ERROR);
  EXPECT_EQ(word, 0x0005);  // answers past the tenth add nothing
  script().On(RO730_IOCTL_GET_MDI_STATUS, AnswerValues({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFF}));
  ASSERT_EQ(ro730_get_mdi_status(0, 1, &word), SUCCESS_NO_ERROR);
  EXPECT_EQ(word, 0x0200);

  // One request answers for all three outputs, and each getter picks its own index. The value
  // narrows to a byte: 0x101 gives 1, while 0x200 gives 0 although the answer is nonzero.
  script().On(RO730_IOCTL_GET_OUT_STATUS, AnswerValues({0x101, 0x200, 0x301}));
  ASSERT_EQ(ro730_get_out1_status(0, 1, &byte), SUCCESS_NO_ERROR);
  EXPECT_EQ(byte, 1);
  ASSERT_EQ(ro730_get_out2_status(0, 1, &byte), SUCCESS_NO_ERROR);
  EXPECT_EQ(byte, 0);
  ASSERT_EQ(ro730_get_out3_status(0, 1, &byte), SUCCESS_NO_ERROR);
  EXPECT_EQ(byte, 1);

  script().On(RO730_IOCTL_GET_INT_STATUS, AnswerValues({0x5A5A1234}));
  ASSERT_EQ(ro730_get_int_status(0, &word), SUCCESS_NO_ERROR);
  EXPECT_EQ(word, 0x1234);

  Forget();
  script().On(RO730_IOCTL_GET_ERROR_STATUS, AnswerValues({0x10042}));
  ASSERT_EQ(ro730_get_error_status(0, 2, &word), SUCCESS_NO_ERROR);
  EXPECT_EQ(word, 0x0042);
  EXPECT_EQ(Sent()[0].block.result, 0xFE97);  // the preset the driver replaces
}

// The card number is checked before the pointer, so card 8 with null reports the card. Null has
// its own code here and is refused before a request is sent; an unmapped address is not null, so
// it fails at the copy instead.
TEST_F(Status, InterruptStatusChecksTheCardThenThePointer) {
  EXPECT_EQ(ro730_get_int_status(8, nullptr), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_get_int_status(0, nullptr), ERORR_INVALID_INT_STATUS);
  EXPECT_TRUE(script().seen.empty());
  EXPECT_EQ(ro730_get_int_status(0, BadPointer<std::uint16_t>()), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

TEST_F(Status, GeneralInputsAreTheComplementOfTheAnswer) {
  // The low word 0xFFFE inverts to 0x0001, and the high half of the answer is dropped.
  script().On(RO730_IOCTL_GET_ALL_GENERAL_DI, AnswerValues({0x7FFFFFFE}));
  std::uint16_t inputs = 0;
  ASSERT_EQ(ro730_get_all_general_di(0, &inputs), SUCCESS_NO_ERROR);
  EXPECT_EQ(inputs, 0x0001);
  script().On(RO730_IOCTL_GET_ALL_GENERAL_DI, AnswerValues({static_cast<std::int32_t>(~(1u << 14))}));
  std::uint8_t value = 9;
  ASSERT_EQ(ro730_get_general_di(0, 14, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(ro730_get_general_di(0, 15, &value), SUCCESS_NO_ERROR);
  EXPECT_EQ(value, 0);
  Forget();
  // Channels 12 and 13 lie in a gap: 11, 14 and 15 pass the channel check, while these two, 16 and
  // 0xFFFF are refused with nothing sent.
  for (std::uint16_t channel : {12, 13, 16, 0xFFFF}) {
    EXPECT_EQ(ro730_get_general_di(0, channel, &value), ERROR_INVALID_GENERAL_DI_CHANNEL) << channel;
  }
  EXPECT_EQ(ro730_get_general_di(9, 12, &value), ERROR_INVALID_GENERAL_DI_CHANNEL);  // before the card check
  EXPECT_TRUE(script().seen.empty());
  EXPECT_EQ(ro730_get_general_di(9, 11, &value), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_get_general_di(0, 11, nullptr), ERROR_ACCESS_VIOLATION_DATA_COPY);
}

// Values are split into a low and a high 16-bit word. Position and command counter go as floats,
// so -250 is 0xC37A0000 and sends 0x0000 and 0xC37A; the encoder counter goes as an integer, so -2
// sends 0xFFFE and 0xFFFF. Setting the ring length also sets the encoder counter to 0, in a second
// request.
TEST_F(Status, CounterSettersSendTheirValueAndWait) {
  const struct {
    const char* what;
    std::function<std::int16_t()> call;
    std::vector<Expected> requests;
  } cases[] = {
      {"set_position", [] { return ro730_set_position(0, 0x08, -250); },
       {{RO730_IOCTL_SET_POSITION, {0x08, LowF(-250.0f), HighF(-250.0f), 0}}}},
      {"set_cmdcounter", [] { return ro730_set_cmdcounter(0, 0x08, 16777217); },  // a float carries 16777216
       {{RO730_IOCTL_SET_CMD_COUNTER, {0x08, LowF(16777216.0f), HighF(16777216.0f), 0}}}},
      {"set_enccounter", [] { return ro730_set_enccounter(0, 0x08, -2); },
       {{RO730_IOCTL_SET_ENC_COUNTER, {0x08, 0xFFFE, 0xFFFF, 0}}}},
      {"set_enc_vring", [] { return ro730_set_enc_vring(0, 0x08, 0x7FFFFFFF); },
       {{RO730_IOCTL_SET_ENC_VRING, {0x08, 0xFFFF, 0x7FFF, 0}}, {RO730_IOCTL_SET_ENC_COUNTER, {0x08, 0, 0, 0}}}},
  };
  for (const auto& c : cases) {
    Forget();
    EXPECT_EQ(c.call(), SUCCESS_NO_ERROR) << c.what;
    ExpectSent(c.requests, c.what);
    // One wait per request, so the ring setter waits twice. The waits are counted apart because
    // the expected lists leave them out.
    EXPECT_EQ(script().Count(RO730_IOCTL_DONE_CHECK), static_cast<int>(c.requests.size())) << c.what;
    EXPECT_EQ(script().Count(RO730_IOCTL_RTC_FINISH), 0) << c.what;
  }
}

TEST_F(Status, CounterSettersTranslateRefusalsFailuresAndDspErrors) {
  script().On(RO730_IOCTL_SET_CMD_COUNTER, Refuse(RO730KE_CmdCounterAxisBusy));
  EXPECT_EQ(ro730_set_cmdcounter(0, 1, 5), ERROR_COUNTER_SET_AXIS_BUSY);
  script().On(RO730_IOCTL_SET_ENC_COUNTER, Refuse(RO730KE_EncCounterAxisBusy));
  EXPECT_EQ(ro730_set_enccounter(0, 1, 5), ERROR_COUNTER_SET_AXIS_BUSY);
  EXPECT_EQ(ro730_set_enc_vring(0, 1, 100), ERROR_COUNTER_SET_AXIS_BUSY);  // the counter request of the ring
  // The counter row still answers busy here, so getting the conflict code shows that a refused
  // ring request decides the result.
  script().On(RO730_IOCTL_SET_ENC_VRING, Refuse(RO730KE_ConflictWithCmpTrig));
  EXPECT_EQ(ro730_set_enc_vring(0, 1, 100), ERROR_CONFLICT_WITH_CMPTRIG);
  script().On(RO730_IOCTL_SET_ENC_VRING, FailRequest);
  EXPECT_EQ(ro730_set_enc_vring(0, 1, 100), ERROR_ENC_VRING_SET);
  // The ring request is accepted again, so the failure is that of the counter request; it still
  // reports the ring's code and not ERROR_POS_COUNTER_SET.
  script().On(RO730_IOCTL_SET_ENC_VRING, AnswerPosted);
  script().On(RO730_IOCTL_SET_ENC_COUNTER, FailRequest);
  EXPECT_EQ(ro730_set_enc_vring(0, 1, 100), ERROR_ENC_VRING_SET);
  script().On(RO730_IOCTL_SET_POSITION, FailRequest);
  EXPECT_EQ(ro730_set_position(0, 1, 5), ERROR_POSITION_SET);
  script().On(RO730_IOCTL_SET_CMD_COUNTER, FailRequest);
  EXPECT_EQ(ro730_set_cmdcounter(0, 1, 5), ERROR_CMD_COUNTER_SET);
  script().On(RO730_IOCTL_SET_ENC_COUNTER, FailRequest);
  EXPECT_EQ(ro730_set_enccounter(0, 1, 5), ERROR_POS_COUNTER_SET);

  Forget();
  // The setter's own request is accepted, and the error arrives through the done check: the
  // command error carries -1007 in its first answer, which becomes ERROR_DSP_AXIS_INUSE.
  script().On(RO730_IOCTL_SET_POSITION, AnswerPosted);
  script().On(RO730_IOCTL_DONE_CHECK, [](int, RequestBlock& b) {
    b.result = RO730KE_CommandError;
    b.answers[0] = -1007;
    return kernel::kStatusSuccess;
  });
  EXPECT_EQ(ro730_set_position(0, 1, 5), ERROR_DSP_AXIS_INUSE);
}

// Lengths below 2 or above 0x7FFFFFFF are refused. Card 99 and axis word 0x3 are wrong too, so
// getting the ring code shows that the length is checked first; with length 2 the other errors
// surface.
TEST_F(Status, RingLengthIsCheckedBeforeAnythingElse) {
  for (std::uint32_t length : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ro730_set_enc_vring(99, 0x3, length), ERROR_INVALID_RING_COUNTER) << length;
  }
  EXPECT_TRUE(script().seen.empty());
  EXPECT_EQ(ro730_set_enc_vring(99, 1, 2), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(ro730_set_enc_vring(0, 3, 2), ERROR_MULTI_AXES_ASSIGNED);
}

// ---------------------------------------------------------------------------------------------
// The status area

TEST_F(Status, StatusAreaCopiesEveryEntryToItsField) {
  // The default MAP answer hands the library this same buffer, so writing here changes what the
  // library reads.
  std::int32_t* entries = reinterpret_cast<std::int32_t*>(SharedBufferOf(0));
  // Every entry distinct, with a high half and a negative low word where it shows sign extension.
  for (int n = 0; n < kSnapshotEntryCount; ++n) entries[n] = static_cast<std::int32_t>(0x7A0000u | (0x8000u + n));
  entries[54] = Bits(3.25f);
  // The axis floats fill entries 133 to 324, 32 for each axis. The value a * 100 + k is unique
  // because k stays below 100.
  for (int a = 0; a < 6; ++a) {
    for (int k = 0; k < 32; ++k) entries[133 + 32 * a + k] = Bits(static_cast<float>(a * 100 + k));
  }
  DrramStatus out;
  // Filled with a pattern so that a field the copy leaves out is unlikely to match by chance.
  std::memset(&out, 0xCC, sizeof out);
  ASSERT_EQ(ro730_read_DRRAM_status(0, &out), SUCCESS_NO_ERROR);
  EXPECT_EQ(Sent().back().code, RO730_IOCTL_READ_STATUS_SNAPSHOT);

  // Entry 5, for example, is 0x7A8005: low gives 0x8005 and sext gives -32763.
  auto low = [&](int n) { return static_cast<std::uint16_t>(entries[n] & 0xFFFF); };
  auto sext = [&](int n) { return static_cast<std::int32_t>(static_cast<std::int16_t>(low(n))); };
  // The ring takes 24 rows of 16 from entry 453 on. ASSERT stops at the first mismatch instead of
  // reporting up to 384.
  for (int j = 0; j < 24; ++j) {
    for (int k = 0; k < 16; ++k) ASSERT_EQ(out.ring[j][k], low(453 + 16 * j + k)) << j << "," << k;
  }
  for (int i = 0; i < 38; ++i) EXPECT_EQ(out.statusWords[i], low(i)) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.statusBytes[i], static_cast<std::uint8_t>(entries[38 + i])) << i;
  EXPECT_EQ(out.statusValue, 3.25f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.extraWords[i], low(55 + i)) << i;
  // Six groups of 12 entries, from 61 to 132: eight words cut to 16 bits, then four values copied
  // whole.
  for (int g = 0; g < 6; ++g) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out.groups[g].words[i], low(61 + 12 * g + i));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.groups[g].values[i], entries[61 + 12 * g + 8 + i]);  // raw
  }
  for (int a = 0; a < 6; ++a) {
    for (int k = 0; k < 32; ++k) EXPECT_EQ(out.axisValues[a][k], static_cast<float>(a * 100 + k));
    // Each axis has 20 entries here, from 325 to 444; the values are sign-extended and the words
    // are not.
    const int base = 325 + 20 * a;
    const DrramAxisWords& w = out.axisWords[a];
    EXPECT_EQ(w.value0, sext(base));
    EXPECT_LT(w.value0, 0);
    EXPECT_EQ(w.word1, low(base + 1));
    EXPECT_EQ(w.word2, low(base + 2));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.values3[i], sext(base + 3 + i));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(w.words6[i], low(base + 6 + i));
    EXPECT_EQ(w.value16, sext(base + 16));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.words17[i], low(base + 17 + i));
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.tailWords[i], low(445 + i));
  EXPECT_EQ(out.lastInterruptCode, sext(451));
  EXPECT_EQ(out.lastWord, sext(452));

  // The low word 0xF829 sign-extends to -2007. The second read also shows that the area is copied
  // again on a later call.
  entries[451] = static_cast<std::int32_t>(0xFFFFF829u);
  ASSERT_EQ(ro730_read_DRRAM_status(0, &out), SUCCESS_NO_ERROR);
  EXPECT_EQ(out.lastInterruptCode, -2007);
}

// A bad output pointer and a missing or unmapped view share one code here, while a bad card number
// keeps its own.
TEST_F(Status, StatusAreaFaultsAreMapMemoryData) {
  DrramStatus out{};
  EXPECT_EQ(ro730_read_DRRAM_status(0, nullptr), ERROR_MAP_MEMORY_DATA);
  EXPECT_EQ(ro730_read_DRRAM_status(0, BadPointer<DrramStatus>()), ERROR_MAP_MEMORY_DATA);
  EXPECT_EQ(ro730_read_DRRAM_status(8, &out), ERROR_INVALID_CARD_ID);
  // The mapped view is set aside and put back before the last check, so that the refusal is the
  // one thing wrong there.
  void* view = Cards().records[0].statusArea;
  Cards().records[0].statusArea = nullptr;
  EXPECT_EQ(ro730_read_DRRAM_status(0, &out), ERROR_MAP_MEMORY_DATA);
  Cards().records[0].statusArea = BadPointer<void>();
  EXPECT_EQ(ro730_read_DRRAM_status(0, &out), ERROR_MAP_MEMORY_DATA);
  Cards().records[0].statusArea = view;
  script().On(RO730_IOCTL_READ_STATUS_SNAPSHOT, Refuse(RO730KE_MailboxFull));
  EXPECT_EQ(ro730_read_DRRAM_status(0, &out), ERROR_DPRAM_MAILBOX_FULL);
}

}  // namespace
}  // namespace ro730::library::testing
