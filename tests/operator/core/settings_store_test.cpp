/*
 * Checks how the settings store keeps axis, motion, interpolation and remote output values per
 * card, and when it sends them to the motion library. A fake library records its calls as text, so
 * a test reads a record, edits it, hands it back and compares the recorded lines. A fresh record
 * is not yet applied, so its first hand-over sends the full sequence of 15 calls. Tests about a
 * single change therefore push the record once and clear the recording before they edit it.
 */
#include "operator/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_motion.h"

namespace ro730::op {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeMotion;

class StoreTest : public ::testing::Test {
 protected:
  // Card numbers index the 16 presence bytes, so they must lie in 0 to 15. InitCards reads the
  // outputs of the cards; the recording is cleared afterwards so that a test sees just the calls
  // it causes itself.
  void Init(std::vector<int> cards = {0}) {
    fake_.cards = cards;
    std::uint8_t present[16] = {};
    for (int c : cards) present[c] = 1;
    store_.InitCards(static_cast<int>(cards.size()), present);
    fake_.calls.clear();
  }
  // The axis is a bit mask, not an index: 1 is the first axis, 8 the fourth and 32 the sixth. A
  // refused read fails the test but still returns a default record, so the test goes on.
  AxisIoConfig Get(int card, int axis) {
    AxisIoConfig c;
    EXPECT_TRUE(store_.GetAxisConfig(card, axis, &c));
    return c;
  }

  // Must stay above store_, which is constructed from fake_.api; members are built in the order
  // they are declared.
  FakeMotion fake_;
  SettingsStore store_{fake_.api};
};

TEST_F(StoreTest, InitFillsDefaultsAndReadsTheOutputsOfEveryScannedCard) {
  fake_.cards = {2, 5};
  fake_.out_status[5] = 1;  // every output of card 5 reads 1
  std::uint8_t present[16] = {};
  present[2] = present[5] = 1;
  store_.InitCards(2, present);
  // Two cards with six axes and three output reads per axis give 36 calls; the shortened name
  // matches the different output functions.
  EXPECT_EQ(fake_.Calls("ro730_get_out").size(), 2u * 6 * 3);
  EXPECT_THAT(fake_.Calls("ro730_get_out1_status(5,"), ElementsAre("ro730_get_out1_status(5,1)", "ro730_get_out1_status(5,2)",
                                                               "ro730_get_out1_status(5,4)", "ro730_get_out1_status(5,8)",
                                                               "ro730_get_out1_status(5,16)", "ro730_get_out1_status(5,32)"));
  AxisIoConfig io = Get(2, 8);
  EXPECT_EQ(io.pulseMode, 0);
  EXPECT_EQ(io.encoderMode, 3);
  EXPECT_EQ(io.softLimitPlus, 1000000);
  EXPECT_EQ(io.softLimitMinus, -1000000);
  EXPECT_EQ(io.applied, 0);
  // The states are the inverse of what the card reports: an output that reads 0 is stored as 1.
  // Card 5 reads 1 everywhere, so its states below are 0.
  EXPECT_EQ(io.servoState, 1);
  EXPECT_EQ(io.ercState, 1);
  EXPECT_EQ(io.alarmResetState, 1);
  EXPECT_EQ(Get(5, 1).servoState, 0);
  EXPECT_EQ(Get(5, 1).alarmResetState, 0);

  AxisMotionParams m;
  ASSERT_TRUE(store_.GetMotionParams(5, 32, &m));
  EXPECT_EQ(m.startVelocity, 5000);
  EXPECT_EQ(m.driveVelocity, 10000);
  EXPECT_EQ(m.acceleration, 80000);
  EXPECT_EQ(m.jerk, 500000);
  EXPECT_EQ(m.outputPulse, 10000);
  EXPECT_EQ(m.homeSpeed, 8000);
  EXPECT_EQ(m.profile, 1);
  EXPECT_EQ(m.speedMax, 10000000);
  EXPECT_EQ(m.mpgPulseRatio, 5);
  InterpParams ip;
  ASSERT_TRUE(store_.GetInterpParams(2, &ip));
  EXPECT_EQ(ip.accelMode, 1);
  EXPECT_EQ(ip.finishPoint[2], 70000);
  EXPECT_EQ(ip.centrePoint[1], 35000);
  EXPECT_EQ(ip.velocity, 50000);
  EXPECT_EQ(ip.decelRate, 500000);
}

TEST_F(StoreTest, PushSendsTheWholeAxisConfigurationInOrder) {
  Init({1});
  ASSERT_TRUE(store_.ApplyAxisConfig(1, 4));
  // The order is part of the expectation. Default encoder mode 3 goes out as 1, and filter item 5
  // is sent before item 4. The input filter and the interrupt factor take no axis argument, so
  // they act on the card as a whole.
  EXPECT_THAT(fake_.calls, ElementsAre("ro730_set_pls_cfg(1,4,1,0,0)", "ro730_set_enc_cfg(1,4,1,0)",
                                       "ro730_set_limit(1,4,0,2)", "ro730_set_inp(1,4,0,0)", "ro730_set_ready(1,4,0,0)",
                                       "ro730_set_alarm(1,4,0,0)", "ro730_set_axis_io_filter(1,4,0,0,0)",
                                       "ro730_set_axis_io_filter(1,4,0,1,0)", "ro730_set_axis_io_filter(1,4,0,2,0)",
                                       "ro730_set_axis_io_filter(1,4,0,3,0)", "ro730_set_axis_io_filter(1,4,0,5,0)",
                                       "ro730_set_axis_io_filter(1,4,0,4,0)", "ro730_set_di_filter(1,0,15,0)",
                                       "ro730_set_int_factor(1,0)", "ro730_set_home_cfg(1,4,0,0,0,5,0)"));
  EXPECT_EQ(Get(1, 4).applied, 1);
}

// One row of the pulse mode table: the stored mode and the exact call it must lead to.
struct PulseRow {
  int mode;
  const char* call;  // nullptr: no call
};

class PulseModeTest : public StoreTest, public ::testing::WithParamInterface<PulseRow> {};

// Mode 0 equals the default already in the record, yet it is sent as well, because the fresh
// record has not been applied.
TEST_P(PulseModeTest, PulseModeTableRow) {
  Init();
  AxisIoConfig io = Get(0, 1);
  io.pulseMode = GetParam().mode;
  store_.SetAxisConfig(0, 1, io);
  if (GetParam().call == nullptr) {
    EXPECT_THAT(fake_.Calls("ro730_set_pls_cfg"), IsEmpty());
  } else {
    EXPECT_THAT(fake_.Calls("ro730_set_pls_cfg"), ElementsAre(GetParam().call));
  }
}

// Within each block of four modes the low bit of the mode becomes the fourth argument and the next
// bit the fifth. In modes 4 to 7 that second bit is inverted: mode 4 sends 0,0,1 and mode 6 sends
// 0,0,0. Modes outside 0 to 11 send no pulse call at all.
INSTANTIATE_TEST_SUITE_P(Table, PulseModeTest,
                         ::testing::Values(PulseRow{0, "ro730_set_pls_cfg(0,1,1,0,0)"}, PulseRow{1, "ro730_set_pls_cfg(0,1,1,1,0)"},
                                           PulseRow{2, "ro730_set_pls_cfg(0,1,1,0,1)"}, PulseRow{3, "ro730_set_pls_cfg(0,1,1,1,1)"},
                                           PulseRow{4, "ro730_set_pls_cfg(0,1,0,0,1)"}, PulseRow{5, "ro730_set_pls_cfg(0,1,0,1,1)"},
                                           PulseRow{6, "ro730_set_pls_cfg(0,1,0,0,0)"}, PulseRow{7, "ro730_set_pls_cfg(0,1,0,1,0)"},
                                           PulseRow{8, "ro730_set_pls_cfg(0,1,4,0,0)"}, PulseRow{9, "ro730_set_pls_cfg(0,1,4,1,0)"},
                                           PulseRow{10, "ro730_set_pls_cfg(0,1,4,0,1)"}, PulseRow{11, "ro730_set_pls_cfg(0,1,4,1,1)"},
                                           PulseRow{12, nullptr}, PulseRow{-1, nullptr}));

TEST_F(StoreTest, EncoderModesAndLogicFlags) {
  Init();
  const char* expected[] = {"ro730_set_enc_cfg(0,1,4,0)", "ro730_set_enc_cfg(0,1,3,0)", "ro730_set_enc_cfg(0,1,2,0)",
                            "ro730_set_enc_cfg(0,1,1,0)"};
  // The code sent is 4 minus the mode, so 0 becomes 4 and 3 becomes 1. Each round differs from the
  // record stored in the round before, which is what makes the store push again.
  for (int mode = 0; mode < 4; ++mode) {
    fake_.calls.clear();
    AxisIoConfig io = Get(0, 1);
    io.encoderMode = mode;
    store_.SetAxisConfig(0, 1, io);
    EXPECT_THAT(fake_.Calls("ro730_set_enc_cfg"), ElementsAre(expected[mode])) << mode;
  }
  fake_.calls.clear();
  AxisIoConfig io = Get(0, 1);
  // A mode outside the table drops just its own call; the other settings of the record are still
  // sent.
  io.encoderMode = 7;
  io.limitLogic = 2;  // no limit call either
  io.inpEnable = 1;
  // Any other value than 0 or 1 must not reach the card unchanged: 5 goes out as 1.
  io.inpLogic = 5;
  io.rdyEnable = 2;  // only 1 enables
  io.rdyLogic = 1;
  io.alarmEnable = 1;
  io.homeLogic = 1;
  io.indexLogic = 1;
  store_.SetAxisConfig(0, 1, io);
  EXPECT_THAT(fake_.Calls("ro730_set_enc_cfg"), IsEmpty());
  EXPECT_THAT(fake_.Calls("ro730_set_limit"), IsEmpty());
  EXPECT_THAT(fake_.Calls("ro730_set_inp"), ElementsAre("ro730_set_inp(0,1,1,1)"));
  EXPECT_THAT(fake_.Calls("ro730_set_ready"), ElementsAre("ro730_set_ready(0,1,0,1)"));
  EXPECT_THAT(fake_.Calls("ro730_set_alarm"), ElementsAre("ro730_set_alarm(0,1,1,0)"));
  EXPECT_THAT(fake_.Calls("ro730_set_home_cfg"), ElementsAre("ro730_set_home_cfg(0,1,1,0,1,5,0)"));
}

// Sets the mask and the single flags to the same choice, since the store goes by the flags. Mask
// 0x05, for example, sets flags 0 and 2.
AxisIoConfig WithFilters(AxisIoConfig io, std::uint16_t delay, std::uint16_t mask) {
  io.delayTime = delay;
  io.filterMask = mask;
  for (int i = 0; i < kFilterGroups; ++i) io.filterFlags[i] = (mask >> i) & 1;
  return io;
}

// Puts the input filter call after the axis filter calls whatever their recorded order was, so
// expectations built on this list say nothing about the order between the two kinds.
std::vector<std::string> FilterCalls(const FakeMotion& fake) {
  std::vector<std::string> out = fake.Calls("ro730_set_axis_io_filter");
  for (const std::string& call : fake.Calls("ro730_set_di_filter")) out.push_back(call);
  return out;
}

TEST_F(StoreTest, FilterGroupsSwitchedOnUseTheirDelayCodes) {
  Init();
  // Flag 0 covers items 0 to 3 and flag 2 covers items 5 and 4. The code depends on the group as
  // well as on the delay: delay 2 gives 5 for the first group but 4 for the second.
  store_.SetAxisConfig(0, 1, WithFilters(Get(0, 1), 2, 0x05));
  EXPECT_THAT(FilterCalls(fake_),
              ElementsAre("ro730_set_axis_io_filter(0,1,1,0,5)", "ro730_set_axis_io_filter(0,1,1,1,5)",
                          "ro730_set_axis_io_filter(0,1,1,2,5)", "ro730_set_axis_io_filter(0,1,1,3,5)",
                          "ro730_set_axis_io_filter(0,1,1,5,4)", "ro730_set_axis_io_filter(0,1,1,4,4)",
                          "ro730_set_di_filter(0,0,15,0)"));
  fake_.calls.clear();
  // Mask 0x10 sets flag 4, which belongs to the input filter. The axis items are still sent,
  // disabled and with code 0.
  store_.SetAxisConfig(0, 1, WithFilters(Get(0, 1), 3, 0x10));
  EXPECT_THAT(FilterCalls(fake_),
              ElementsAre("ro730_set_axis_io_filter(0,1,0,0,0)", "ro730_set_axis_io_filter(0,1,0,1,0)",
                          "ro730_set_axis_io_filter(0,1,0,2,0)", "ro730_set_axis_io_filter(0,1,0,3,0)",
                          "ro730_set_axis_io_filter(0,1,0,5,0)", "ro730_set_axis_io_filter(0,1,0,4,0)",
                          "ro730_set_di_filter(0,1,15,6)"));
}

TEST_F(StoreTest, AGroupSwitchedOffIsSentDisabled) {
  Init();
  // Switches the groups on first, so that the next push has something to turn off.
  store_.SetAxisConfig(0, 1, WithFilters(Get(0, 1), 1, 0x15));
  fake_.calls.clear();
  // "LMT, ORG, SD" switched off while the others stay on: its four items must be disabled on the card.
  store_.SetAxisConfig(0, 1, WithFilters(Get(0, 1), 1, 0x14));
  EXPECT_THAT(FilterCalls(fake_),
              ElementsAre("ro730_set_axis_io_filter(0,1,0,0,0)", "ro730_set_axis_io_filter(0,1,0,1,0)",
                          "ro730_set_axis_io_filter(0,1,0,2,0)", "ro730_set_axis_io_filter(0,1,0,3,0)",
                          "ro730_set_axis_io_filter(0,1,1,5,4)", "ro730_set_axis_io_filter(0,1,1,4,4)",
                          "ro730_set_di_filter(0,1,15,4)"));
}

TEST_F(StoreTest, DelayZeroSwitchesEveryFilterOff) {
  Init();
  // All five flags are set here, so the disabled calls can come only from the delay of 0.
  store_.SetAxisConfig(0, 2, WithFilters(Get(0, 2), 0, 0x1F));
  EXPECT_THAT(FilterCalls(fake_),
              ElementsAre("ro730_set_axis_io_filter(0,2,0,0,0)", "ro730_set_axis_io_filter(0,2,0,1,0)",
                          "ro730_set_axis_io_filter(0,2,0,2,0)", "ro730_set_axis_io_filter(0,2,0,3,0)",
                          "ro730_set_axis_io_filter(0,2,0,5,0)", "ro730_set_axis_io_filter(0,2,0,4,0)",
                          "ro730_set_di_filter(0,0,15,0)"));
}

TEST_F(StoreTest, AnUnappliedRecordIsPushedOnceAndThenNotAgain) {
  Init();
  AxisIoConfig io = Get(0, 1);
  EXPECT_TRUE(store_.SetAxisConfig(0, 1, io));
  // The record was handed back unchanged, so it is the missing applied mark, not a difference,
  // that causes the full sequence.
  EXPECT_EQ(fake_.calls.size(), 15u);
  fake_.calls.clear();
  // The record now counts as applied and equals the stored one, so the call succeeds without
  // reaching the card.
  EXPECT_TRUE(store_.SetAxisConfig(0, 1, Get(0, 1)));
  EXPECT_THAT(fake_.calls, IsEmpty());
}

TEST_F(StoreTest, AnInterruptFactorChangeAloneReachesTheCard) {
  Init();
  store_.SetAxisConfig(0, 1, Get(0, 1));
  fake_.calls.clear();
  AxisIoConfig io = Get(0, 1);
  // The flag and the number describe the same choice: flag 3 stands for the value 8.
  io.intFactorFlags[3] = 1;
  io.intFactor = 8;
  EXPECT_TRUE(store_.SetAxisConfig(0, 1, io));
  EXPECT_THAT(fake_.calls, ElementsAre("ro730_set_int_factor(0,8)"));
  EXPECT_EQ(Get(0, 1).applied, 1);
  // The factor belongs to the card, so the records of all six axes must take it over. A later full
  // push of another axis would otherwise send its old factor back to the card.
  for (int axis = 0; axis < 6; ++axis) {
    EXPECT_EQ(Get(0, 1 << axis).intFactorFlags[3], 1) << axis;
    EXPECT_EQ(Get(0, 1 << axis).intFactor, 8) << axis;
  }
}

TEST_F(StoreTest, ComparedAndUncomparedFields) {
  Init();
  store_.SetAxisConfig(0, 1, Get(0, 1));
  fake_.calls.clear();
  AxisIoConfig io = Get(0, 1);
  // A difference in the ERC state or in the filter mask alone neither causes a push nor gets
  // stored, so the record read back still holds the old values.
  io.ercState = 1 - io.ercState;
  io.filterMask = 3;  // the flags are what counts
  store_.SetAxisConfig(0, 1, io);
  EXPECT_THAT(fake_.calls, IsEmpty());
  EXPECT_EQ(Get(0, 1).filterMask, 0);
  EXPECT_NE(Get(0, 1).ercState, io.ercState);

  // Reads the record afresh to drop the edits above. The servo state is then the one difference,
  // and it alone leads to the full sequence.
  io = Get(0, 1);
  io.servoState = 1 - io.servoState;
  store_.SetAxisConfig(0, 1, io);
  EXPECT_EQ(fake_.calls.size(), 15u);
  EXPECT_EQ(Get(0, 1).servoState, io.servoState);
}

TEST_F(StoreTest, AFailedPushIsNotMarkedAppliedAndIsTriedAgain) {
  Init();
  // Makes this one function return an error while the others keep succeeding.
  fake_.forced["ro730_set_inp"] = ERROR_INP_SIGNAL_SET;
  EXPECT_FALSE(store_.SetAxisConfig(0, 1, Get(0, 1)));
  EXPECT_EQ(fake_.calls.size(), 15u) << "a failure does not stop the sequence";
  EXPECT_EQ(Get(0, 1).applied, 0);
  fake_.forced.clear();
  fake_.calls.clear();
  // The same values are handed over again. They are sent because the failed push left the record
  // unapplied.
  EXPECT_TRUE(store_.SetAxisConfig(0, 1, Get(0, 1)));
  EXPECT_EQ(fake_.calls.size(), 15u);
  EXPECT_EQ(Get(0, 1).applied, 1);

  fake_.calls.clear();
  // The short path that sends just the interrupt factor follows the same rule: on failure it takes
  // back the applied mark the record had gained above.
  fake_.forced["ro730_set_int_factor"] = ERROR_INVALID_INT_FACTOR;
  AxisIoConfig io = Get(0, 1);
  io.intFactor = 1;
  io.intFactorFlags[0] = 1;
  EXPECT_FALSE(store_.SetAxisConfig(0, 1, io));
  EXPECT_EQ(Get(0, 1).applied, 0);
}

TEST_F(StoreTest, BadCardsAndMasksAddressNothing) {
  Init();
  AxisIoConfig untouched;
  // 99 is a marker: if it is still there after a refused read, the output was not written.
  untouched.pulseMode = 99;
  for (int card : {-1, 16, 255}) {
    AxisIoConfig out = untouched;
    EXPECT_FALSE(store_.GetAxisConfig(card, 1, &out));
    EXPECT_EQ(out.pulseMode, 99);
    EXPECT_FALSE(store_.SetAxisConfig(card, 1, untouched));
    EXPECT_FALSE(store_.ApplyAxisConfig(card, 1));
    EXPECT_FALSE(store_.ResetAxisIoRecords(card));
    EXPECT_FALSE(store_.SetMotionParams(card, 1, {}));
    EXPECT_FALSE(store_.SetInterpParams(card, {}));
    EXPECT_FALSE(store_.SetDivodDoMemory(card, 0, 1));
  }
  // None of these masks has one of the low six bits set, so they name no axis.
  for (int mask : {0, 0x40, 0x80, 0xFFC0}) {
    AxisIoConfig out = untouched;
    EXPECT_FALSE(store_.GetAxisConfig(0, mask, &out));
    EXPECT_EQ(out.pulseMode, 99);
    EXPECT_FALSE(store_.SetAxisConfig(0, mask, untouched));
    // The null pointer is acceptable here because the mask is refused before the result would be
    // written.
    EXPECT_FALSE(store_.GetMotionParams(0, mask, nullptr));
  }
  EXPECT_THAT(fake_.calls, IsEmpty());
}

TEST_F(StoreTest, AxisIndexFromMask) {
  // The lowest set bit among the low six decides: 6 is binary 110 and gives 1, 0x30 gives 4.
  // Higher bits are ignored, so 0x41 gives 0 and 64 alone gives -1.
  const std::pair<int, int> rows[] = {{1, 0}, {2, 1}, {32, 5}, {6, 1}, {0x30, 4}, {0, -1}, {64, -1}, {-1, 0}, {0x41, 0}};
  for (auto [mask, index] : rows) EXPECT_EQ(SettingsStore::AxisIndexFromMask(mask), index) << mask;
}

TEST_F(StoreTest, AFailedOutputReadLeavesADefinedState) {
  Init();
  // Init has already read the outputs, so the new values show up only after the records are reset.
  fake_.out_status[0] = 1;
  fake_.forced["ro730_get_out2_status"] = ERROR_DI_STATUS_GET;
  EXPECT_FALSE(store_.ResetAxisIoRecords(0));
  // Although the reset reports failure, the record is filled completely. Outputs that read 1 give
  // state 0, and the one that could not be read gives 1.
  AxisIoConfig io = Get(0, 1);
  EXPECT_EQ(io.servoState, 0);
  EXPECT_EQ(io.ercState, 1) << "an unreadable output counts as off";
  EXPECT_EQ(io.alarmResetState, 0);
}

TEST_F(StoreTest, RemoteIoOutputMemoryIsKeptPerCard) {
  Init({0, 1});
  ASSERT_TRUE(store_.SetDivodDoMemory(0, 2, 0xA5A5));
  // Starts at 1 so that the 0 expected next must have been written by the call.
  std::uint16_t word = 1;
  ASSERT_TRUE(store_.GetDivodDoMemory(1, 2, &word));
  EXPECT_EQ(word, 0);
  ASSERT_TRUE(store_.GetDivodDoMemory(0, 2, &word));
  EXPECT_EQ(word, 0xA5A5);
  // Groups run from 0 to 15; the first number on either side is refused.
  EXPECT_FALSE(store_.SetDivodDoMemory(0, 16, 1));
  EXPECT_FALSE(store_.GetDivodDoMemory(0, -1, &word));
  ASSERT_TRUE(store_.ClearDivodDoMemory(0));
  ASSERT_TRUE(store_.GetDivodDoMemory(0, 2, &word));
  EXPECT_EQ(word, 0);
}

TEST_F(StoreTest, InterpParamsDifferingOnlyInTheMovingFlagAreNotStored) {
  Init();
  InterpParams p;
  ASSERT_TRUE(store_.GetInterpParams(0, &p));
  // The moving flag is left out of the comparison, so a record that differs in nothing else is
  // dropped.
  p.moving = 1;
  store_.SetInterpParams(0, p);
  InterpParams back;
  store_.GetInterpParams(0, &back);
  EXPECT_EQ(back.moving, 0);
  // A changed velocity makes the store take the whole record, and the moving flag set earlier is
  // stored along with it.
  p.velocity = 1234;
  store_.SetInterpParams(0, p);
  store_.GetInterpParams(0, &back);
  EXPECT_EQ(back.velocity, 1234);
  EXPECT_EQ(back.moving, 1);
}

TEST_F(StoreTest, CardListGivesTheCountAndThePresenceBytes) {
  Init({3, 9});
  int count = 0;
  std::vector<int> list;
  store_.GetCardList(&count, &list);
  EXPECT_EQ(count, 2);
  // The list holds the first two presence bytes, as many as there are cards, and not the card
  // numbers. Cards 3 and 9 leave bytes 0 and 1 at zero; ScannedCards gives the numbers.
  EXPECT_THAT(list, ElementsAre(0, 0));
  EXPECT_THAT(store_.ScannedCards(), ElementsAre(3, 9));
}

}  // namespace
}  // namespace ro730::op
