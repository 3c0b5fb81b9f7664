// The configuration and I/O routines through the dispatcher on the simulated card: the command each request
// posts with its words in order, the clearing of the last interrupt code, the busy words and the further
// checks, all refused before the mailbox is touched.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sources/driver/routines/routine_fixture.h"

namespace ro730::driver::testing {
namespace {

using ConfigurationTest = RoutineTest;

// One row of the table: a request and the command it must leave in the slot. For requests that
// address an axis, the first word is a bit mask going in and an axis index coming out, so 0x04 is
// posted as 2; the other requests pass their first word on as it is. Function 0x62F also inserts a
// 0 between axis and value, and 0x63B drops its fourth word, 0x7777.
struct Posting {
  std::uint16_t function;
  std::vector<std::uint16_t> params;  // params[0..]; the block's other words are 0xABAB
  std::uint16_t code;
  std::vector<std::uint16_t> words;  // as posted; the slot's other words are 0
  // Whether the routine resets the last interrupt code to 0. Where this is false, the value
  // planted by the test must survive.
  bool clears;
  bool card_executes = true;  // false: the simulated card does not carry the command out yet
};

// A float travels as two 16-bit words, low word first: 123.5f has the bits 0x42F70000 and is sent
// as 0x0000, 0x42F7.
const float kPosition = 123.5f;
const float kCounter = -50.0f;
const float kMech = 2.5f;

// clang-format off
const Posting kPostings[] = {
  {0x627, {0x04, Low(kPosition), High(kPosition)}, 0x1027, {2, Low(kPosition), High(kPosition)}, true},
  {0x629, {0x02, Low(kCounter), High(kCounter)},   0x1026, {1, Low(kCounter), High(kCounter)},   true},
  {0x625, {0x08, 0x1234, 0x0001},                  0x101D, {3, 0x1234, 0x0001},                  true},
  {0x60F, {0x01, 4},                               0x101B, {0, 4},                               true},
  {0x624, {0x20},                                  0x101F, {5},                                  false},
  {0x623, {0x10, 1000, 0},                         0x101E, {4, 1000, 0},                         true},
  {0x613, {0x01, 2, Low(kMech), High(kMech)},      0x1046, {0, 2, Low(kMech), High(kMech)},      true},
  {0x608, {0x02, 3, 5},                            0x1018, {1, 3, 5},                            true},
  {0x609, {0x04, 0, 1},                            0x1021, {2, 0, 1},                            true},
  {0x60A, {0x04, 1, 2},                            0x1022, {2, 1, 2},                            true},
  {0x610, {0x01, 3},                               0x1011, {0, 3},                               true},
  {0x611, {0x01, 1, 0},                            0x1013, {0, 1, 0},                            true},
  {0x612, {0x01, 1},                               0x1012, {0, 1},                               true},
  {0x639, {0x02, 1, 0, 1},                         0x10A2, {1, 1, 0, 1},                         true},
  {0x63A, {0x02, 500, 0},                          0x10A3, {1, 500, 0},                          true},
  {0x63B, {0x02, 1, 100, 0x7777},                  0x10A4, {1, 1, 100},                          true},
  {0x63C, {0x08, 1, 0},                            0x10A7, {3, 1, 0},                            true},
  {0x607, {0x01, 1, 1},                            0x1016, {0, 1, 1},                            true},
  {0x62F, {0x02, 1},                               0x1016, {1, 0, 1},                            true},
  {0x67C, {0x01, 100},                             0x10EE, {0, 100},                             true},
  {0x60B, {15, 3},                                 0x1003, {15, 3},                              true},
  {0x60C, {0x0E, 2},                               0x1006, {0x0E, 2},                            true},
  {0x67B, {1, 1},                                  0x1004, {1, 1},                               true},
  {0x632, {},                                      0x1051, {},                                   false},
  {0x634, {0xFE, 0x40},                            0x1053, {0xFE, 0x40},                         true},
  {0x63D, {7, 9},                                  0x10AA, {7, 9},                               true},
  {0x63E, {2},                                     0x10AB, {2},                                  true},
  {0x63F, {1, 1, 1, 0, 1},                         0x10AC, {1, 1, 1, 0, 1},                      true},
  {0x640, {0x03},                                  0x10AD, {3},                                  true},
  {0x641, {5},                                     0x10AE, {5},                                  true},
  {0x658, {0},                                     0x1061, {0},                                  false},
  {0x659, {2, 0x00FF},                             0x1062, {2, 0x00FF},                          true},
  {0x65C, {1},                                     0x1063, {1},                                  false},
  {0x65D, {},                                      0x1064, {},                                   false, false},
  // The group and default-factor requests the dispatcher carries out through the same pattern.
  {0x603, {0, 2, 0, 1},                            0x1031, {0, 2, 0, 1},                         true},
  {0x603, {4, 0},                                  0x1031, {4, 0},                               true},
  {0x604, {3},                                     0x1032, {3},                                  false},
  {0x633, {},                                      0x1052, {},                                   false},
};
// clang-format on


class ConfigurationRows : public ConfigurationTest {
 protected:
  Reply Send(std::uint16_t function, const std::vector<std::uint16_t>& params) {
    std::array<std::uint16_t, 31> words;
    // A routine that forwards more words than it should would post 0xABAB, which the check for
    // zeros behind the expected words then catches.
    words.fill(0xABAB);
    for (std::size_t k = 0; k < params.size(); ++k) words[k] = params[k];
    // The qualified name is needed because this Send hides the one of the base class, and an array
    // does not convert to the vector taken here.
    return RoutineTest::Send(function, words);
  }
};

TEST_F(ConfigurationRows, EachRequestPostsItsCommandWithTheWordsInOrder) {
  for (const Posting& p : kPostings) {
    SCOPED_TRACE(::testing::Message() << std::hex << "function 0x" << p.function);
    // A nonzero start value tells a cleared code from one that was left alone.
    core.last_interrupt.code = 0x55;
    // Read before the request: with an idle ring the command goes into the slot the DSP stands at,
    // and that slot moves on once the command is taken.
    const int slot = CurrentSlot();
    const Reply r = Send(p.function, p.params);
    ASSERT_TRUE(r.handled);
    ASSERT_EQ(r.result(), word::kSuccess);
    EXPECT_EQ(r.answer(0), wait::kOneSlot);
    EXPECT_EQ(r.answer(1), slot);
    // The reply is a 16-bit result followed by 32-bit answers, so two answers end at byte 2 + 4 *
    // 2 = 10.
    EXPECT_TRUE(r.untouched_from(10));  // the slot rule answers two values
    const SlotView posted = Slot(slot);
    EXPECT_EQ(posted.code, p.code);
    for (int i = 0; i < 14; ++i) {
      // The slot must read 0 behind the row's words, so neither filler nor remains of an earlier
      // command may show.
      const std::uint16_t expected = i < static_cast<int>(p.words.size()) ? p.words[i] : 0;
      EXPECT_EQ(posted.words[i], expected) << "word " << i;
    }
    // The logged count is the number of words posted, not of words sent: 0x62F sends two and logs
    // three.
    EXPECT_EQ(core.mailbox.Log(slot).count, p.words.size());
    EXPECT_EQ(core.last_interrupt.code.load(), p.clears ? 0 : 0x55);
    // Gives the DSP time to take the command, so that the next row meets a free ring again.
    test.Step(100);
    // Made for every row, even where the answer is not compared, because the check is what clears
    // a refused command out of the way of the rows that follow.
    const std::uint16_t state = DoneCheck(check::kOneSlot, slot);  // a refused slot is re-posted as a NOP
    if (p.card_executes) {
      EXPECT_EQ(state, word::kCommandDone) << "the card executed it";
    }
  }
}

TEST_F(ConfigurationRows, TheCardTakesTheValues) {
  ASSERT_EQ(Send(0x627, {0x04, Low(kPosition), High(kPosition)}).result(), word::kSuccess);
  // Axis values lie 128 bytes apart, so mask 0x04, axis 2, is read at 1112 + 256 = 1368.
  EXPECT_EQ(test.ReadF32(1112 + 128 * 2), kPosition);
  ASSERT_EQ(Send(0x613, {0x01, 2, Low(kMech), High(kMech)}).result(), word::kSuccess);
  EXPECT_EQ(test.ReadF32(1096), kMech);  // index 2 lies at 1096
  ASSERT_EQ(Send(0x60A, {0x08, 4, 1}).result(), word::kSuccess);
  // Axis words lie 40 bytes apart: mask 0x08 is axis 3, so bit 4 is looked for at 1808 + 120 =
  // 1928.
  EXPECT_EQ(test.ReadWord(1808 + 40 * 3) & 0x10, 0x10);
  ASSERT_EQ(Send(0x62F, {0x02, 1}).result(), word::kSuccess);
  EXPECT_EQ(test.ReadWord(1812 + 40 * 1) & 0x1000, 0x1000);  // servo on is output bit 12
  ASSERT_EQ(Send(0x659, {2, 0x00FF}).result(), word::kSuccess);
  // Output group 2 is the word at 800 + 4 = 804.
  EXPECT_EQ(test.ReadWord(800 + 2 * 2), 0x00FF);
}

// The routines with a busy word, and the axis each case addresses.
struct BusyCase {
  std::uint16_t function;
  // The result word expected from this routine when the group of its axis is busy.
  std::uint16_t busy_word;
  bool clears;
};
// Some routines share a word, such as 0x627 and 0x629 with 0x803D, so the word alone does not
// always tell which routine refused. Of these routines only 0x624 keeps the interrupt code.
const BusyCase kBusy[] = {
    {0x627, 0x803D, true}, {0x629, 0x803D, true}, {0x625, 0x803E, true}, {0x60F, 0x803F, true},
    {0x624, 0x8040, false}, {0x623, 0x8041, true}, {0x613, 0x8042, true}, {0x608, 0x8044, true},
    {0x609, 0x8045, true}, {0x60A, 0x8046, true}, {0x610, 0x8049, true}, {0x611, 0x804A, true},
    {0x612, 0x804A, true}, {0x639, 0x804B, true}, {0x63A, 0x804C, true}, {0x63B, 0x804D, true},
    {0x63C, 0x804F, true},
};

TEST_F(ConfigurationRows, BusyGroupRefusesWithTheRoutinesWordAndPostsNothing) {
  for (const BusyCase& c : kBusy) {
    SCOPED_TRACE(::testing::Message() << std::hex << "function 0x" << c.function);
    ContiInterp(3);
    core.last_interrupt.code = 0x55;
    // Flags and current slot are compared afterwards, so a reservation that was made and not given
    // back would show.
    const auto flags = Flags();
    const int slot = CurrentSlot();
    // Mask 0x08 is axis 3, which belongs to the group made busy above.
    const Reply r = Send(c.function, {0x08, 1, 0, 0});
    EXPECT_EQ(r.result(), c.busy_word);
    // Byte 2 is where the answers begin, so a refusal writes the result word and nothing else.
    EXPECT_TRUE(r.untouched_from(2));
    EXPECT_EQ(Flags(), flags);
    EXPECT_EQ(CurrentSlot(), slot);
    EXPECT_EQ(core.last_interrupt.code.load(), c.clears ? 0 : 0x55) << "cleared before the checks";
  }
}

TEST_F(ConfigurationRows, OnlyTheAxissOwnGroupCounts) {
  // Group 2 is busy while the request addresses axis 3, so a test for just any busy group would
  // refuse it wrongly.
  ContiInterp(2);
  EXPECT_EQ(Send(0x627, {0x08, 0, 0}).result(), word::kSuccess);  // axis 3, group 3 idle
  // Routines without a busy word post whatever the busy-group word says.
  ContiInterp(3);
  EXPECT_EQ(Send(0x607, {0x08, 1, 1}).result(), word::kSuccess);
  EXPECT_EQ(Send(0x67C, {0x08, 10}).result(), word::kSuccess);
}

TEST_F(ConfigurationRows, AnAxisInNoGroupIsPosted) {
  ASSERT_EQ(Send(0x604, {3}).result(), word::kSuccess);  // release group 3
  // The routines look up the group in the table held by core, which has to be reloaded after the
  // release or axis 3 would still count as a member of group 3.
  RefreshGroupTable(core);
  ASSERT_EQ(core.axes[3].group, kNoGroup);
  // Bits 0 to 5 mark six groups as busy, so a lookup that fell back to one of them would refuse
  // the request. It passes because an axis without a group has no bit to test.
  test.WriteWord(782, 0x3F);
  const Reply r = Send(0x627, {0x08, Low(kPosition), High(kPosition)});
  EXPECT_EQ(r.result(), word::kSuccess);
  EXPECT_EQ(Slot(r.answer(1)).code, DSP_CMD_SET_POSITION);
}

TEST_F(ConfigurationRows, CountersAreRefusedWhileTheAxisMoves) {
  struct Case {
    std::uint16_t function;
    std::uint16_t busy_word;  // 1804 + 40a
    std::uint16_t result;
  } cases[] = {
      {0x629, 1, 0x805F}, {0x629, 0, word::kSuccess}, {0x629, 2, word::kSuccess},
      {0x625, 1, 0x8060}, {0x625, 0, word::kSuccess}, {0x625, 2, word::kSuccess},
  };
  // Of the three values tried, 1 is refused and 2 passes like 0, so the routine must not test for
  // nonzero.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.function << " busy " << c.busy_word);
    // Mask 0x02 is axis 1, whose word lies at 1804 + 40 = 1844.
    test.WriteWord(1804 + 40 * 1, c.busy_word);
    const auto flags = Flags();
    const Reply r = Send(c.function, {0x02, 0, 0});
    EXPECT_EQ(r.result(), c.result);
    // An accepted request posts a command and thereby changes a flag, so the comparison holds for
    // refusals alone.
    if (c.result != word::kSuccess) {
      EXPECT_EQ(Flags(), flags);
    }
  }
}

TEST_F(ConfigurationRows, EncoderRingIsRefusedWhileTheCompareTriggerIsActive) {
  // Mask 0x10 is axis 4, so the word is at 1828 + 160 = 1988, and bit 14 alone causes the refusal.
  test.WriteWord(1828 + 40 * 4, 0x4000);
  const auto flags = Flags();
  EXPECT_EQ(Send(0x623, {0x10, 1000, 0}).result(), word::kConflictWithCmpTrig);
  EXPECT_EQ(Flags(), flags);
  // The complement of 0x4000: with the other 15 bits set the request must pass, which fails if the
  // whole word is tested for nonzero.
  test.WriteWord(1828 + 40 * 4, 0xBFFF);  // every other bit
  EXPECT_EQ(Send(0x623, {0x10, 1000, 0}).result(), word::kSuccess);
}

TEST_F(ConfigurationRows, AxisWords) {
  // The lowest set bit names the axis: 0x30 has bits 4 and 5 and gives 4, 0x3F gives 0. Bits above
  // 5 are refused first, so 0x41 is invalid although bit 0 is set, and 0 has an error word of its
  // own.
  struct Case {
    std::uint16_t axis_word;
    std::uint16_t result;
    std::uint16_t posted_axis;
  } cases[] = {{0x30, word::kSuccess, 4}, {0x01, word::kSuccess, 0}, {0x3F, word::kSuccess, 0},
               {0, word::kAxisNotAssigned, 0}, {0x40, word::kInvalidAxis, 0}, {0x41, word::kInvalidAxis, 0},
               {0xFFFF, word::kInvalidAxis, 0}};
  for (std::uint16_t function : {0x627, 0x607, 0x67C}) {  // with a busy test, an axis output, without
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << std::hex << function << " axis word " << c.axis_word);
      const auto flags = Flags();
      const Reply r = Send(function, {c.axis_word, 0, 0});
      ASSERT_EQ(r.result(), c.result);
      if (c.result == word::kSuccess) {
        EXPECT_EQ(Slot(r.answer(1)).words[0], c.posted_axis);
      } else {
        // A bad axis word must be found before a slot is reserved.
        EXPECT_EQ(Flags(), flags);
        EXPECT_TRUE(r.untouched_from(2));
      }
    }
  }
}

TEST_F(ConfigurationRows, RoutinesWithoutAnAxisForwardTheirFirstWordUnchanged) {
  // 0x0040 would be refused as an axis word, so its arrival in the slot shows that no axis
  // conversion is applied to this request.
  const Reply r = Send(0x63E, {0x0040});
  ASSERT_EQ(r.result(), word::kSuccess);
  EXPECT_EQ(Slot(r.answer(1)).words[0], 0x0040);
}

TEST_F(ConfigurationRows, FullMailboxAnswersAndTheLastInterruptCodeIsStillCleared) {
  FillRing();
  // Two requests that clear the interrupt code, one with an axis and one without, and 0x632, which
  // does not clear it.
  for (std::uint16_t function : {0x627, 0x60B, 0x632}) {
    core.last_interrupt.code = 0x55;
    const Reply r = Send(function, {0x01, 0, 0});
    EXPECT_EQ(r.result(), word::kMailboxFull);
    EXPECT_TRUE(r.untouched_from(2));
    // The clearing comes before the reservation, so it stands even though nothing could be posted.
    EXPECT_EQ(core.last_interrupt.code.load(), function == 0x632 ? 0x55 : 0);
  }
}

TEST(DspCommandTable, CodesAreUniqueAndPairsAreAdjacent) {
  // Strictly rising codes prove order and uniqueness at once, since a duplicate would be equal to
  // its neighbour.
  for (std::size_t i = 1; i < kDspCommandCount; ++i) EXPECT_LT(kDspCommands[i - 1].code, kDspCommands[i].code);
  for (const DspCommand& c : kDspCommands) {
    if (dsp::IsPairFirstHalf(c.code)) {
      // The second half of a pair must have the next code, as 0x1096 follows 0x1095, and carry the
      // same name with _DATA added.
      const DspCommand* second = FindDspCommand(static_cast<std::uint16_t>(c.code + 1));
      ASSERT_NE(second, nullptr) << c.name;
      EXPECT_EQ(std::string(second->name), std::string(c.name) + "_DATA");
    }
  }
  // A code that is not in the table gives null and not a neighbouring entry.
  EXPECT_EQ(FindDspCommand(0x1002), nullptr);
}

}  // namespace
}  // namespace ro730::driver::testing
