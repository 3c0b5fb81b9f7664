// The API result code table: values, names, ranges and the lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ro730/result_codes.h"

namespace ro730 {
namespace {

// Verifies the table of API result codes and the functions built on it. Uniqueness and per-range
// counts come first, then names looked up through ResultCodeName for known, unknown and all listed
// codes. The axis tests rebuild the expected name from a bit mask and check the conversion both
// ways. The remaining tests cover the DSP range and the separate table of stop-reason bits. All of
// them read constant tables, so they can run in any order.
TEST(ResultCodeTable, CodesAndNamesAreUnique) {
  std::set<int> codes;
  std::set<std::string> names;
  for (const ResultCodeEntry& entry : kResultCodeTable) {
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(codes.insert(entry.code).second);
    EXPECT_TRUE(names.insert(entry.name).second);
    // Zero is success and the failures are negative, so a caller can test the sign alone.
    EXPECT_LE(entry.code, 0);
    const std::string name = entry.name;
    // The second prefix is there for ERORR_INVALID_INT_STATUS, whose spelling is part of the
    // exported name.
    EXPECT_TRUE(name.rfind("ERROR_", 0) == 0 || name.rfind("ERORR_", 0) == 0 || name == "SUCCESS_NO_ERROR");
  }
  EXPECT_EQ(kResultCodeCount, 375u);
}

// Both bounds are inclusive. The codes are negative, so highest is the one nearest to zero.
struct Range {
  int highest;
  int lowest;
  int count;
};

// How many codes each range holds.
const Range kRanges[] = {
    {0, -1, 2},           {-100, -168, 64},     {-200, -275, 68},   {-316, -384, 39}, {-700, -816, 14},
    {-6101, -6136, 36},   {-6201, -6229, 29},   {-6301, -6363, 63}, {-6364, -6399, 10}, {-30001, -32768, 50},
};

// Counts the rows inside each range. A range may have holes: -100 to -168 spans 69 values but
// holds 64 codes.
TEST(ResultCodeTable, EveryRangeHoldsItsCodes) {
  int total = 0;
  for (const Range& range : kRanges) {
    int count = 0;
    for (const ResultCodeEntry& entry : kResultCodeTable) {
      if (entry.code <= range.highest && entry.code >= range.lowest) ++count;
    }
    EXPECT_EQ(count, range.count) << range.highest;
    total += count;
  }
  // The ranges do not overlap and their counts add up to the size of the table, so no code lies
  // outside them. A new code needs its range's count and both totals raised.
  EXPECT_EQ(total, 375);
}

struct Named {
  int code;
  const char* name;
};

const Named kNamed[] = {
    {0, "SUCCESS_NO_ERROR"},
    {-1, "ERROR_GENERIC_FAILURE"},
    {-100, "ERROR_ROUTINE_FAIL_BASE"},
    {-168, "ERROR_DSP_VERSION_UNSUPPORTED"},
    {-201, "ERROR_INVALID_CARD_ID"},
    {-228, "ERROR_INVALID_BLOCK_OPEARTION_MODE"},
    {-319, "ERROR_ACCESS_VIOLATION_DATA_COPY"},
    {-322, "ERROR_INT_EVENT_DETTACH"},
    {-384, "ERROR_INVALID_FOLLOWING_ENABLE"},
    {-700, "ERROR_CARD_INFO_GET"},
    {-816, "ERROR_DIRECT_CONTROL_SET"},
    {-6118, "ERROR_MAP_MEMORY"},
    {-6210, "ERORR_INVALID_INT_STATUS"},
    {-6213, "ERROR_INVALUD_BUFFER_CONTI_SIZE"},
    {-6218, "ERROR_INVALUD_CTRL_MODE"},
    {-6301, "ERROR_OCCURS_IN_AXIS_0"},
    {-6303, "ERROR_OCCURS_IN_AXIS_01"},
    {-6305, "ERROR_OCCURS_IN_AXIS_02"},
    {-6332, "ERROR_OCCURS_IN_AXIS_5"},
    {-6363, "ERROR_OCCURS_IN_AXIS_012345"},
    {-6364, "ERROR_RTC_TIMEOUT"},
    {-6365, "ERROR_RTC_DONE_CHECK"},
    {-6399, "ERROR_DPRAM_STATUS_UPEATE"},
    {-30001, "ERROR_DSP_MOTIONPATH_FULL"},
    {-31013, "ERROR_DSP_INHIBIT_BY_PEL"},
    {-32000, "ERROR_DSP_RO730KERNEL_BASE"},
    {-32012, "ERROR_DSP_ERR_MSG_BUF_OVERFLOW"},
    {-32767, "ERROR_DSP_SYSTEM_ERROR"},
    {-32768, "ERROR_DSP_NOT_IMPLEMENT"},
};

TEST(ResultCodeName, NamesTheCodesOfTheTable) {
  for (const Named& named : kNamed) {
    SCOPED_TRACE(named.code);
    // The narrowing loses nothing, since the listed codes run from 0 down to -32768, the lowest
    // 16-bit value.
    const char* name = ResultCodeName(static_cast<std::int16_t>(named.code));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, named.name);
  }
}

TEST(ResultCodeName, UnknownCodesHaveNoName) {
  // Mixes positive values, holes inside ranges such as -113, and values next to a range's edge
  // such as -169 and -385.
  for (int code : {1, 32767, -2, -113, -130, -169, -199, -238, -276, -315, -385, -701, -817, -6100, -6137, -6200, -6230,
                   -6300, -6366, -6400, -30000, -30009, -31000, -32763, -32753, -32670}) {
    EXPECT_EQ(ResultCodeName(static_cast<std::int16_t>(code)), nullptr) << code;
  }
}

TEST(ResultCodeName, ConstantsCarryTheirValues) {
  static_assert(ERROR_INVALID_CARD_ID == -201);
  static_assert(ERORR_INVALID_INT_STATUS == -6210);
  static_assert(ERROR_OCCURS_IN_AXIS_02 == -6305);
  static_assert(ERROR_DSP_NOT_IMPLEMENT == -32768);
  static_assert(ResultCodeName(ERROR_EMG_ACTIVE) != nullptr);
  for (const ResultCodeEntry& entry : kResultCodeTable) {
    // Round trip over the full table: a lookup that stopped early or returned a neighbouring row
    // would fail here.
    EXPECT_STREQ(ResultCodeName(entry.code), entry.name);
  }
}

// The name of an axis mask: the axis numbers of its bits in ascending order.
std::string AxisCodeName(int mask) {
  std::string name = "ERROR_OCCURS_IN_AXIS_";
  // Tests bits 0 to 5 from the lowest up, so mask 5 (bits 0 and 2) gives the ending 02. Mask 0
  // would add no digit.
  for (int axis = 0; axis < 6; ++axis) {
    if (mask & (1 << axis)) name += static_cast<char>('0' + axis);
  }
  return name;
}

TEST(AxisErrorCodes, EveryMaskHasItsCodeAndName) {
  for (int mask = 1; mask <= 63; ++mask) {
    SCOPED_TRACE(mask);
    const std::int16_t code = AxisErrorCode(static_cast<std::uint16_t>(mask));
    // Mask 5 gives -(6300 + 5) = -6305.
    EXPECT_EQ(code, -(6300 + mask));
    EXPECT_TRUE(IsAxisErrorCode(code));
    EXPECT_EQ(AxisErrorMask(code), mask);
    const char* name = ResultCodeName(code);
    ASSERT_NE(name, nullptr);
    // One side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(name, AxisCodeName(mask));
  }
  // -6300 would mean an empty mask and -6364 would be mask 64. The second is a real code,
  // ERROR_RTC_TIMEOUT, and must not be read as an axis error.
  EXPECT_FALSE(IsAxisErrorCode(-6300));
  EXPECT_FALSE(IsAxisErrorCode(-6364));
  EXPECT_EQ(AxisErrorMask(ERROR_RTC_TIMEOUT), 0);
}

TEST(DspResultCodes, TheDspRangeHoldsExactlyTheDspNames) {
  int dsp = 0;
  for (const ResultCodeEntry& entry : kResultCodeTable) {
    // The prefix alone does not decide: these two names start with ERROR_DSP_ but lie outside the
    // DSP range, the first at -168. A new code named this way outside the range has to be excluded
    // here as well.
    const bool named = std::string(entry.name).rfind("ERROR_DSP_", 0) == 0 &&
                       std::string(entry.name) != "ERROR_DSP_VERSION_UNSUPPORTED" &&
                       std::string(entry.name) != "ERROR_DSP_RESET";
    // Equality checks both directions: a DSP name outside the range fails, and so does another
    // name inside it.
    EXPECT_EQ(named, IsDspResultCode(entry.code)) << entry.name;
    dsp += IsDspResultCode(entry.code) ? 1 : 0;
  }
  EXPECT_EQ(dsp, 50);
  EXPECT_TRUE(IsDspResultCode(-30001));
  EXPECT_TRUE(IsDspResultCode(-32768));
  EXPECT_FALSE(IsDspResultCode(-30000));
}

TEST(DriveFinish, StopReasonBitsAndNames) {
  const DriveFinishEntry expected[] = {
      {0x0001, "DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE"}, {0x0002, "DRIVE_FINISH_WITH_SW_LIMIT_NEGATIVE"},
      {0x0004, "DRIVE_FINISH_WITH_STOP_COMMAND"},      {0x0080, "DRIVE_FINISH_OUTPUT_FIXED_PULSE"},
      {0x0100, "DRIVE_FINISH_WITH_AUTO_HOME"},         {0x1000, "DRIVE_FINISH_WITH_LIMIT_POSITIVE"},
      {0x2000, "DRIVE_FINISH_WITH_LIMIT_NEGATIVE"},    {0x4000, "DRIVE_FINISH_WITH_ALARM"},
      {0x8000, "DRIVE_FINISH_WITH_EMG"},
  };
  // Fatal, because the loop indexes both arrays by the length of the expected one.
  ASSERT_EQ(std::size(kDriveFinishTable), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Rows are compared by position, so the table must keep the bits in ascending order.
    EXPECT_EQ(kDriveFinishTable[i].bit, expected[i].bit);
    EXPECT_STREQ(kDriveFinishTable[i].name, expected[i].name);
  }
  static_assert(DRIVE_FINISH_OUTPUT_FIXED_PULSE == 0x0080);
  static_assert(DRIVE_FINISH_WITH_EMG == 0x8000);
}

}  // namespace
}  // namespace ro730
