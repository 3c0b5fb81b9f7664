// The translation of driver result words and DSP results into API result codes.
#include <gtest/gtest.h>

#include <string>

#include "library/result_codes.h"
#include "ro730/request.h"
#include "ro730/result_codes.h"

namespace ro730::library {
namespace {

// The word is unsigned because a constant such as 0x8004 is above the int16_t maximum and could
// not be brace-initialised into one; the code is signed because the API codes are negative.
struct DriverRow {
  std::uint16_t word;
  std::int16_t code;
};

// Every translated driver word, one row each.
const DriverRow kDriverRows[] = {
    {0x8004, ERROR_CONFIG_IS_NEEDED},
    {0x8035, ERROR_CONFIG_IS_NEEDED},
    {0x8012, ERROR_DPRAM_MAILBOX_FULL},
    {0x8016, ERROR_MOTION_NOT_COMPLETE},
    {0x8023, ERROR_CONTI_INTERP_NOT_CONFIG},
    {0x802F, ERROR_CONFLICT_WITH_CMPTRIG},
    {0x8030, ERROR_AXIS_GROUP_MISMATCH},
    {0x8034, ERROR_EMG_ACTIVE},
    {0x8037, ERROR_CONTI_INTERP_INCORRECT_START},
    {0x8039, ERROR_CONTI_INTERP_INTERRUPTED},
    {0x803A, ERROR_CONTI_INTERP_INTERRUPTED},
    {0x803B, ERROR_CONTI_INTERP_INTERRUPTED},
    {0x805E, ERROR_INVALID_START_SPEED},
    {0x805F, ERROR_COUNTER_SET_AXIS_BUSY},
    {0x8060, ERROR_COUNTER_SET_AXIS_BUSY},
};

// The expected translation of any word: the rows above, the busy range, else the word itself.
std::int16_t ExpectedDriverCode(std::uint16_t word) {
  // The order of the two lookups does not matter: the rows reach 0x803B below the busy range and
  // go on at 0x805E above it, so no word matches both.
  for (const DriverRow& row : kDriverRows) {
    if (row.word == word) return row.code;
  }
  if (word >= 0x803D && word <= 0x805D) return ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG;
  // Keeps the 16 bits and reads them as signed: 0x8061 becomes 32865 - 65536 = -32671.
  return static_cast<std::int16_t>(word);
}

TEST(MapDriverStatus, EveryRowOfTheTable) {
  for (const DriverRow& row : kDriverRows) {
    EXPECT_EQ(MapDriverStatus(row.word, 0x01), row.code) << std::hex << row.word;
  }
}

TEST(MapDriverStatus, EveryBusyWordIsAConflictWithContinuousInterpolation) {
  // The range holds 33 words, both ends included. Its neighbours 0x803B and 0x805E are rows of the
  // table with codes of their own.
  for (std::uint32_t word = 0x803D; word <= 0x805D; ++word) {
    EXPECT_EQ(MapDriverStatus(static_cast<std::uint16_t>(word), 0x01), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG)
        << std::hex << word;
  }
  EXPECT_EQ(MapDriverStatus(RO730KE_SetPulseModeBusy, 0x04), ERROR_CONFLICT_WITH_CONTI_INTERP_CONFIG);
}

TEST(MapDriverStatus, UnlistedWordsPassUnchanged) {
  // The literals are the same 16 bits read as signed, for instance 0x8005 = 32773 and 32773 -
  // 65536 = -32763.
  EXPECT_EQ(MapDriverStatus(RO730KE_InvalidAxis, 0x01), -32763);
  EXPECT_EQ(MapDriverStatus(RO730KE_DirectPeriodNotElapsed, 0x01), -32670);
  EXPECT_EQ(MapDriverStatus(RO730KE_DirectPeriodSkipped, 0x01), -32669);
  // This word and the next sit right at the edges of translated ones: 0x803C lies between the row
  // 0x803B and the first busy word 0x803D, and 0x8061 follows the last row 0x8060. A range test
  // that is off by one fails here.
  EXPECT_EQ(MapDriverStatus(RO730KE_ContiInterpNodePosted, 0x01), static_cast<std::int16_t>(0x803C));
  EXPECT_EQ(MapDriverStatus(RO730KE_SlotReserved, 0x01), static_cast<std::int16_t>(0x8061));
}

TEST(MapDriverStatus, AxisErrorWordsBecomeTheirAxisCodes) {
  // 1 to 63 are all the non-empty combinations of six axis bits.
  for (std::uint16_t mask = 1; mask <= 63; ++mask) {
    EXPECT_EQ(MapDriverStatus(AxisErrorWord(mask), mask), AxisErrorCode(mask)) << mask;
  }
  // Mask 0x05 has bits 0 and 2 set, which are the digits at the end of the expected name.
  const std::int16_t code = MapDriverStatus(static_cast<std::uint16_t>(-6305), 0x05);
  EXPECT_EQ(code, -6305);
  EXPECT_STREQ(ResultCodeName(code), "ERROR_OCCURS_IN_AXIS_02");
}

TEST(MapDriverStatus, EveryWordTranslatesAsTheTableSaysWhateverTheMask) {
  // The counter is wider than the word on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
  // loop would not end.
  for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
    const std::int16_t expected = ExpectedDriverCode(static_cast<std::uint16_t>(word));
    // The mask must have no influence, so an empty one and one with bits beyond the six axes are
    // tried as well.
    for (std::uint16_t mask : {0x00, 0x01, 0x3F, 0xFFFF}) {
      // ASSERT ends the test at the first mismatch; with 65536 words and four masks, a broken rule
      // could otherwise print up to 262144 failures.
      ASSERT_EQ(MapDriverStatus(static_cast<std::uint16_t>(word), mask), expected) << std::hex << word << " " << mask;
    }
  }
}

// The DSP's own codes that have names, with the API code each becomes.
struct DspRow {
  std::int16_t dsp;
  std::int16_t code;
};

// In each row the API code is the DSP code less 29000, so -1001 becomes -30001. A new row must
// keep to that and raise the count asserted in the test that walks this table.
const DspRow kDspRows[] = {
    {-1001, ERROR_DSP_MOTIONPATH_FULL},     {-1002, ERROR_DSP_REMAIN_STILL},
    {-1003, ERROR_DSP_DIMENSION_OUT_RANGE}, {-1004, ERROR_DSP_SPEED_VALUE},
    {-1005, ERROR_DSP_SMALLSHAPE_ERROR},    {-1006, ERROR_DSP_SAWSHAPE_ERROR},
    {-1007, ERROR_DSP_AXIS_INUSE},          {-1008, ERROR_DSP_NORMALVECTOR},
    {-1100, ERROR_DSP_MOTIONPATH_ALREADY_FREE}, {-1201, ERROR_DSP_EXCEED_SPEED_LIMIT},
    {-2001, ERROR_DSP_NO_COMMAND},          {-2002, ERROR_DSP_CRC_ERROR},
    {-2003, ERROR_DSP_UNKNOWN_COMMAND},     {-2004, ERROR_DSP_MULTIBLOCK_CMD},
    {-2005, ERROR_DSP_ACC_TYPE},            {-2006, ERROR_DSP_DEC_TYPE},
    {-2007, ERROR_DSP_CMD_NOT_ALLOWED},     {-2011, ERROR_DSP_INHIBIT_BY_EMG},
    {-2012, ERROR_DSP_INHIBIT_BY_MPG_EMG},  {-2013, ERROR_DSP_INHIBIT_BY_PEL},
    {-2014, ERROR_DSP_INHIBIT_BY_MEL},      {-2015, ERROR_DSP_INHIBIT_BY_ALM},
    {-2016, ERROR_DSP_INHIBIT_BY_RDY},      {-2101, ERROR_DSP_GROUP_OUT_RANGE},
    {-2102, ERROR_DSP_GROUP_ALREADY_FREE},  {-2103, ERROR_DSP_GROUP_ASSIGNED},
    {-2104, ERROR_DSP_GROUP_INUSE},         {-2105, ERROR_DSP_GROUP_NOT_INUSE},
    {-2106, ERROR_DSP_AXIS_ASSIGNED},       {-2201, ERROR_DSP_CONTROL_MODE},
    {-2301, ERROR_DSP_BUFFER_FULL},         {-2302, ERROR_DSP_BUFFER_INFO},
    {-2303, ERROR_DSP_BUFFER_TYPE},         {-2304, ERROR_DSP_BUFFER_SIZE},
    {-2305, ERROR_DSP_BUFFER_INUSE},        {-2306, ERROR_DSP_BUFFER_NOT_READY},
    {-2401, ERROR_DSP_STOP_BY_P_CHANGE},    {-2402, ERROR_DSP_CLEAR_STOP},
    {-2410, ERROR_DSP_STOP_BY_GINP},        {-2430, ERROR_DSP_STOP_BY_AXIS_IO},
    {-2501, ERROR_DSP_NO_AVAILABLE_MACRO},  {-2502, ERROR_DSP_MACRO_INUSE},
    {-2503, ERROR_DSP_MACRO_EMPTY},         {-2601, ERROR_DSP_HOMING_IN_PROGRESS},
    {-3001, ERROR_DSP_OUTPUT_SATURATION},   {-3011, ERROR_DSP_ERR_MSG_BUF_EMPTY},
    {-3012, ERROR_DSP_ERR_MSG_BUF_OVERFLOW},
};

// Gives the 16-bit word a DSP would answer for a signed value: -2013 becomes 0xF823. Values must
// lie within the int16_t range to survive the first cast.
std::uint16_t Word(int value) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(value)); }

TEST(MapDspResult, ZeroAndPositiveValuesAreSuccess) {
  // 0x7FFF is the largest word whose sign bit is clear, so these values reach the upper end of
  // success.
  for (int value : {0, 1, 0x100, 0x7FFF}) {
    EXPECT_EQ(MapDspResult(Word(value), 0x616), SUCCESS_NO_ERROR) << value;
  }
}

TEST(MapDspResult, TheWaitsOwnFailuresPassUnchanged) {
  EXPECT_EQ(MapDspResult(Word(ERROR_RTC_TIMEOUT), 0x616), ERROR_RTC_TIMEOUT);
  EXPECT_EQ(MapDspResult(Word(ERROR_RTC_DONE_CHECK), 0x616), ERROR_RTC_DONE_CHECK);
}

TEST(MapDspResult, TheDspWordsEightThousandAndEightThousandOnePassUnchanged) {
  // Read as signed these two words are -32768 and -32767. Subtracting 29000 would leave the
  // int16_t range, so they are kept as they are.
  EXPECT_EQ(MapDspResult(0x8000, 0x616), ERROR_DSP_NOT_IMPLEMENT);
  EXPECT_EQ(MapDspResult(0x8001, 0x616), ERROR_DSP_SYSTEM_ERROR);
}

TEST(MapDspResult, EveryNamedDspCodeMovesIntoTheDspRange) {
  ASSERT_EQ(std::size(kDspRows), 47u);
  for (const DspRow& row : kDspRows) {
    SCOPED_TRACE(row.dsp);
    const std::int16_t code = MapDspResult(Word(row.dsp), 0x616);
    EXPECT_EQ(code, row.code);
    // Checks the arithmetic apart from the constants, so a row whose constant has a wrong value is
    // noticed too.
    EXPECT_EQ(code, row.dsp - 29000);
    const char* name = ResultCodeName(code);
    // Must stop here on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(name, nullptr);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(std::string(name).rfind("ERROR_DSP_", 0), 0u);
  }
  EXPECT_EQ(MapDspResult(Word(-2013), 0x616), -31013);
  EXPECT_STREQ(ResultCodeName(MapDspResult(Word(-2013), 0x616)), "ERROR_DSP_INHIBIT_BY_PEL");
}

// Goes the other way round from the test above: it starts from the library's code table, so a DSP
// name added there without a matching translation fails.
TEST(MapDspResult, EveryDspNameOfTheCodeTableIsReachedFromItsDspCode) {
  int reached = 0;
  for (const ResultCodeEntry& entry : kResultCodeTable) {
    if (!IsDspResultCode(entry.code)) continue;
    // These two are reached from 0x8000 and 0x8001, not by the shift: -32768 + 29000 = -3768,
    // which is reported as a generic failure instead.
    if (entry.code == ERROR_DSP_NOT_IMPLEMENT || entry.code == ERROR_DSP_SYSTEM_ERROR) continue;
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(MapDspResult(Word(entry.code + 29000), 0x616), entry.code);
    ++reached;
  }
  EXPECT_EQ(reached, 48);  // the 47 named DSP codes and the kernel base
}

// A DSP error word without a name must not be reported as success.
struct UnnamedRow {
  int value;
  std::int16_t code;
};

// Picks values around the limits of the shift by 29000. -1000 would give -30000, just above
// -30001, the code of -1001; -3766 gives -32766, the last one before the two codes kept for 0x8001
// and 0x8000; -6301 would give -35301, which an int16_t cannot hold.
const UnnamedRow kUnnamedRows[] = {
    {-1009, -30009},                            // moved like the named ones
    {-1000, ERROR_GENERIC_FAILURE},             // would land above the DSP range
    {-1, ERROR_GENERIC_FAILURE},
    {-3000, ERROR_DSP_RO730KERNEL_BASE},        // -32000
    {-3766, -32766},                            // the lowest moved code
    {-3767, ERROR_GENERIC_FAILURE},             // would read as ERROR_DSP_SYSTEM_ERROR
    {-3768, ERROR_GENERIC_FAILURE},             // would read as ERROR_DSP_NOT_IMPLEMENT
    {-6301, ERROR_GENERIC_FAILURE},
    {0x800F - 0x10000, ERROR_GENERIC_FAILURE},  // a pending word is no success either
    {0x800E - 0x10000, ERROR_GENERIC_FAILURE},
};

TEST(MapDspResult, UnnamedDspErrorsAreFailures) {
  for (const UnnamedRow& row : kUnnamedRows) {
    EXPECT_EQ(MapDspResult(Word(row.value), 0x616), row.code) << row.value;
  }
}

TEST(MapDspResult, NoNegativeValueComesBackAsSuccess) {
  // Runs through all 32768 words with the sign bit set.
  for (int value = -32768; value < 0; ++value) {
    const std::int16_t code = MapDspResult(Word(value), 0x602);
    ASSERT_LT(code, 0) << value;
    // Whatever it becomes is a code the table names, or a DSP code moved by the rule.
    if (ResultCodeName(code) == nullptr) {
      // A code without a name is accepted only if it came from the shift, as -1009 does with
      // -30009.
      ASSERT_TRUE(IsDspResultCode(code)) << value;
      ASSERT_EQ(code, value - 29000) << value;
    }
  }
}

TEST(MapDspResult, TheRequestNumberDoesNotChangeTheResult) {
  // The int{} around the constant gives the list a single element type, without which the loop
  // could not deduce it.
  for (int value : {-2013, -1009, -1, 0, 5, int{ERROR_RTC_TIMEOUT}}) {
    const std::int16_t reference = MapDspResult(Word(value), 0);
    for (std::uint16_t request : {0x602, 0x616, 0x680, 0xFFFF}) {
      EXPECT_EQ(MapDspResult(Word(value), request), reference) << value << " " << request;
    }
  }
}

}  // namespace
}  // namespace ro730::library
