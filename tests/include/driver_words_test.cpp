// Driver result words, busy words and axis-error words.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ro730/request.h"
#include "ro730/result_codes.h"

namespace ro730 {
namespace {

// Walks the driver word and busy word tables and checks them against literal numbers. The first
// tests cover the driver table itself: no repeated word or name, a fixed range, selected constants
// found through FindDriverWord, and the rows marked as not reaching the caller. The busy tests
// then tie a contiguous range of words to the request codes they stand for. The last test links
// axis-error words to the signed API codes of the same axis mask. The tests share just the
// constant tables, so their order does not matter.
TEST(DriverWords, WordsAndNamesAreUniqueAndInRange) {
  std::set<std::uint16_t> words;
  std::set<std::string> names;
  for (const DriverWordEntry& entry : kDriverWordTable) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(std::string(entry.name).rfind("RO730KE_", 0), 0u);
    // insert gives false in its second member when the value is already in the set, so a duplicate
    // fails at the row that repeats it.
    EXPECT_TRUE(words.insert(entry.word).second);
    EXPECT_TRUE(names.insert(entry.name).second);
    EXPECT_GE(entry.word, 0x8000);
    EXPECT_LE(entry.word, 0x8063);
  }
}

// Holds the named constant beside an independent literal, so renumbering the constant fails even
// when the table moves along with it.
struct KnownWord {
  std::uint16_t constant;
  std::uint16_t word;
  const char* name;
};

const KnownWord kKnownWords[] = {
    {RO730KE_Success, 0x8000, "RO730KE_Success"},
    {RO730KE_AxisNotAssigned, 0x8004, "RO730KE_AxisNotAssigned"},
    {RO730KE_InvalidAxis, 0x8005, "RO730KE_InvalidAxis"},
    {RO730KE_CommandDone, 0x800E, "RO730KE_CommandDone"},
    {RO730KE_CommandPending, 0x800F, "RO730KE_CommandPending"},
    {RO730KE_CommandError, 0x8010, "RO730KE_CommandError"},
    {RO730KE_MailboxFull, 0x8012, "RO730KE_MailboxFull"},
    {RO730KE_MotionNotDone, 0x8016, "RO730KE_MotionNotDone"},
    {RO730KE_EmgActive, 0x8034, "RO730KE_EmgActive"},
    {RO730KE_ContiInterpListEmpty, 0x803A, "RO730KE_ContiInterpListEmpty"},
    {RO730KE_SetPositionBusy, 0x803D, "RO730KE_SetPositionBusy"},
    {RO730KE_SetPulseModeBusy, 0x8049, "RO730KE_SetPulseModeBusy"},
    {RO730KE_DrvHoldBusy, 0x8056, "RO730KE_DrvHoldBusy"},
    {RO730KE_TChangeVBusy, 0x8058, "RO730KE_TChangeVBusy"},
    {RO730KE_SetCtrlParamBusy, 0x805D, "RO730KE_SetCtrlParamBusy"},
    {RO730KE_ContiInterpSpeedExceeded, 0x805E, "RO730KE_ContiInterpSpeedExceeded"},
    {RO730KE_SlotReserved, 0x8061, "RO730KE_SlotReserved"},
    {RO730KE_DirectPeriodSkipped, 0x8063, "RO730KE_DirectPeriodSkipped"},
};

TEST(DriverWords, KnownWordsHaveTheirValuesAndNames) {
  for (const KnownWord& known : kKnownWords) {
    SCOPED_TRACE(known.name);
    EXPECT_EQ(known.constant, known.word);
    const DriverWordEntry* entry = FindDriverWord(known.word);
    // A fatal check, because the next line dereferences the row.
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, known.name);
  }
}

TEST(DriverWords, OnlyTheDriverInternalWordsNeverReachTheCaller) {
  std::set<std::uint16_t> internal;
  for (const DriverWordEntry& entry : kDriverWordTable) {
    if (!entry.reachesCaller) internal.insert(entry.word);
  }
  // Comparing whole sets fails in both directions: when another row is marked internal and when
  // one of these three loses its mark.
  EXPECT_EQ(internal, (std::set<std::uint16_t>{RO730KE_RegroupNeeded, RO730KE_GroupBusy, RO730KE_ContiInterpNodePosted}));
  EXPECT_EQ(RO730KE_RegroupNeeded, 0x8014);
  EXPECT_EQ(RO730KE_GroupBusy, 0x8036);
  EXPECT_EQ(RO730KE_ContiInterpNodePosted, 0x803C);
}

TEST(BusyWords, TheRangeHoldsOneWordPerRequestExceptTwoGaps) {
  int inRange = 0;
  for (std::uint32_t word = kFirstBusyWord; word <= kLastBusyWord; ++word) {
    const DriverWordEntry* entry = FindDriverWord(static_cast<std::uint16_t>(word));
    // These two values lie inside the busy range but have no row, so the lookup must return null
    // for them.
    if (word == 0x8043 || word == 0x8057) {
      EXPECT_EQ(entry, nullptr) << std::hex << word;
      continue;
    }
    ASSERT_NE(entry, nullptr) << std::hex << word;
    EXPECT_TRUE(IsBusyWord(entry->word));
    ++inRange;
  }
  // 31 words and the two gaps make 33 values, which is the span from 0x803D to 0x805D.
  EXPECT_EQ(inRange, 31);
  // Both neighbours of the range have rows in the driver table, so being a known word is not
  // enough to be a busy word.
  EXPECT_FALSE(IsBusyWord(0x803C));
  EXPECT_FALSE(IsBusyWord(0x805E));
}

TEST(BusyWords, EveryBusyWordNamesItsRequests) {
  std::set<std::uint16_t> seen;
  std::set<std::uint32_t> requests;
  for (const BusyWordEntry& entry : kBusyWordTable) {
    SCOPED_TRACE(entry.word);
    EXPECT_TRUE(IsBusyWord(entry.word));
    EXPECT_NE(FindDriverWord(entry.word), nullptr);
    EXPECT_TRUE(seen.insert(entry.word).second);
    ASSERT_NE(FindRequestCode(entry.request), nullptr);
    EXPECT_TRUE(requests.insert(entry.request).second);
    // Zero means the word stands for a single request.
    if (entry.secondRequest != 0) {
      ASSERT_NE(FindRequestCode(entry.secondRequest), nullptr);
      EXPECT_TRUE(requests.insert(entry.secondRequest).second);
    }
  }
  EXPECT_EQ(seen.size(), 31u);
  // 31 first requests plus 35 - 31 = 4 second ones, so four busy words are shared by two requests.
  EXPECT_EQ(requests.size(), 35u);
}

TEST(AxisErrorWords, EncodeMinusSixThousandThreeHundredAndTheMask) {
  // The word is the 16-bit two's complement of -(6300 + mask): for mask 1, 65536 - 6301 = 59235 =
  // 0xE763.
  EXPECT_EQ(AxisErrorWord(1), 0xE763);
  EXPECT_EQ(AxisErrorWord(5), 0xE75F);  // -6305
  EXPECT_EQ(AxisErrorWord(63), 0xE725);
  for (std::uint16_t mask = 1; mask <= 63; ++mask) {
    SCOPED_TRACE(mask);
    const std::uint16_t word = AxisErrorWord(mask);
    EXPECT_TRUE(IsAxisErrorWord(word));
    EXPECT_EQ(AxisErrorWordMask(word), mask);
    // Seen as a signed value, the word is the API code of the same axes.
    EXPECT_EQ(static_cast<std::int16_t>(word), AxisErrorCode(mask));
  }
  // The first two values sit just outside the range: 0xE724 is -6364, one past mask 63, and 0xE764
  // is -6300, which would be mask 0.
  for (std::uint16_t word : {0xE724, 0xE764, 0x8000, 0x0000, 0xFFFF}) {
    EXPECT_FALSE(IsAxisErrorWord(word)) << std::hex << word;
    EXPECT_EQ(AxisErrorWordMask(word), 0);
  }
}

}  // namespace
}  // namespace ro730
