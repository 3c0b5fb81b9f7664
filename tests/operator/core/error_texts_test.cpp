/*
 * Checks the texts shown for result codes and for the reasons a drive stopped, page by page. Two
 * code tables decide which result codes have a text: the basic operation and interpolation pages
 * use the full one, the axis configuration and remote I/O pages the older one, which must be a
 * subset. The tests walk the whole result list and the whole 16-bit range, then pin single
 * examples, so a row that is added or lost shows up in the counts as well as in the texts.
 */
#include "operator/error_texts.h"

#include <gtest/gtest.h>

#include "ro730/result_codes.h"

namespace ro730::op {
namespace {

int CountNamed(CodeTable table) {
  int count = 0;
  // The counter is an int because a 16-bit one could never exceed 32767 and the loop would not
  // end.
  for (int code = -32768; code <= 32767; ++code) {
    const auto c = static_cast<std::int16_t>(code);
    if (TableNamesCode(table, c)) {
      // A name missing from the result list fails the test here, but the code still counts, so the
      // total remains that of the table itself.
      EXPECT_NE(ResultCodeName(c), nullptr) << "the table names a code the result list does not have: " << code;
      ++count;
    }
  }
  return count;
}

TEST(ErrorTextsTest, TheTwoTablesNameTheirCodes) {
  // Fixed totals, so a code added to a table or dropped from it fails here even when its name is
  // right. The full table holds 118 codes more than the older one.
  EXPECT_EQ(CountNamed(CodeTable::kFull), 327);
  EXPECT_EQ(CountNamed(CodeTable::kOlder), 209);
}

TEST(ErrorTextsTest, EveryRowOfTheResultListByPage) {
  // Row by row: a named code shows its ERROR_* name exactly where the page's table holds it.
  for (const ResultCodeEntry& row : kResultCodeTable) {
    const bool full = TableNamesCode(CodeTable::kFull, row.code);
    const bool older = TableNamesCode(CodeTable::kOlder, row.code);
    // Holds the older table to being a subset: a code named there but not in the full table is an
    // error.
    if (older) {
      EXPECT_TRUE(full) << row.code;
    }
    std::string name = row.name;
    // Code -261 is the one exception: the basic operation page shows a longer text, while the
    // other three pages show the plain name.
    std::string basic = row.code == -261 ? "ERROR_INVALID_MPG_SPEED (Speed >= 2*(MaxFrq.*PulseRatio)" : name;
    // A code outside the page's table gives an empty string, even though the result list has a
    // name for it.
    EXPECT_EQ(ResultCodeText(row.code, kBasicOperationTexts), full ? basic : "") << row.code;
    EXPECT_EQ(ResultCodeText(row.code, kInterpolationTexts), full ? name : "") << row.code;
    EXPECT_EQ(ResultCodeText(row.code, kAxisConfigTexts), older ? name : "") << row.code;
    EXPECT_EQ(ResultCodeText(row.code, kRemoteIoTexts), older ? name : "") << row.code;
  }
}

TEST(ErrorTextsTest, NamedExamples) {
  struct Row {
    std::int16_t code;
    PageTextVariant page;
    const char* text;
  };
  // The pairs show where the pages part: -31007 and -6364 have a text only with the full table,
  // while -6305 has the same text with both.
  const Row rows[] = {
      {0, kAxisConfigTexts, "SUCCESS_NO_ERROR"},
      {-201, kRemoteIoTexts, "ERROR_INVALID_CARD_ID"},
      {-6305, kAxisConfigTexts, "ERROR_OCCURS_IN_AXIS_02"},
      {-6305, kInterpolationTexts, "ERROR_OCCURS_IN_AXIS_02"},
      {-31007, kInterpolationTexts, "ERROR_DSP_CMD_NOT_ALLOWED"},
      {-31007, kRemoteIoTexts, ""},
      {-32000, kBasicOperationTexts, "ERROR_DSP_RO730KERNEL_BASE"},
      {-261, kBasicOperationTexts, "ERROR_INVALID_MPG_SPEED (Speed >= 2*(MaxFrq.*PulseRatio)"},
      {-261, kInterpolationTexts, "ERROR_INVALID_MPG_SPEED"},
      {-261, kAxisConfigTexts, "ERROR_INVALID_MPG_SPEED"},
      {-6364, kBasicOperationTexts, "ERROR_RTC_TIMEOUT"},
      {-6364, kAxisConfigTexts, ""},
  };
  for (const Row& row : rows) EXPECT_EQ(ResultCodeText(row.code, row.page), row.text) << row.code;
}

TEST(ErrorTextsTest, CodesNoPageNames) {
  std::vector<int> unnamed = {-1, -148, -262, -263, -264, -265, -270, -342, -362, -370, -700, -6229, -6300, -6366,
                              -6372, -6373, 1, 5, 32767};
  // These loops count downwards and include both ends, so this one adds the six codes from -163 to
  // -168.
  for (int c = -163; c >= -168; --c) unnamed.push_back(c);
  for (int c = -272; c >= -275; --c) unnamed.push_back(c);
  for (int c = -377; c >= -384; --c) unnamed.push_back(c);
  for (int c = -800; c >= -805; --c) unnamed.push_back(c);
  for (int c = -810; c >= -816; --c) unnamed.push_back(c);
  for (int c = -6134; c >= -6136; --c) unnamed.push_back(c);
  for (int code : unnamed) {
    for (const PageTextVariant& page : {kAxisConfigTexts, kBasicOperationTexts, kInterpolationTexts, kRemoteIoTexts}) {
      EXPECT_EQ(ResultCodeText(static_cast<std::int16_t>(code), page), "") << code;
    }
  }
}

TEST(ErrorTextsTest, ErrorCodeText) {
  EXPECT_EQ(ErrorCodeText(-148), "Error Code: -148");
  EXPECT_EQ(ErrorCodeText(0), "Error Code: 0");
  // The lowest 16-bit value has no positive counterpart in 16 bits, so code that negated it before
  // printing could go wrong here.
  EXPECT_EQ(ErrorCodeText(-32768), "Error Code: -32768");
}

TEST(ErrorTextsTest, StopReasonsInTheirOrder) {
  struct Row {
    std::uint16_t status;
    const char* basic;
    const char* interpolation;
  };
  // Rows with several bits fix which reason wins. 0x1080 holds 0x1000 and 0x0080 and gives the
  // fixed pulse text; 0x8101 holds 0x8000, 0x0100 and 0x0001 and gives the positive software
  // limit. Bit 0x0008 has no text, alone or beside 0x0100, and the automatic home reason is known
  // only to the basic operation page.
  const Row rows[] = {
      {0x0001, "DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE", "DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE"},
      {0x0002, "DRIVE_FINISH_WITH_SW_LIMIT_NEGATIVE", "DRIVE_FINISH_WITH_SW_LIMIT_NEGATIVE"},
      {0x0004, "DRIVE_FINISH_WITH_STOP_COMMAND", "DRIVE_FINISH_WITH_STOP_COMMAND"},
      {0x0080, "DRIVE_FINISH_OUTPUT_FIXED_PULSE", "DRIVE_FINISH_OUTPUT_FIXED_PULSE"},
      {0x1000, "DRIVE_FINISH_WITH_LIMIT_POSITIVE", "DRIVE_FINISH_WITH_LIMIT_POSITIVE"},
      {0x2000, "DRIVE_FINISH_WITH_LIMIT_NEGATIVE", "DRIVE_FINISH_WITH_LIMIT_NEGATIVE"},
      {0x4000, "DRIVE_FINISH_WITH_ALARM", "DRIVE_FINISH_WITH_ALARM"},
      {0x8000, "DRIVE_FINISH_WITH_EMG", "DRIVE_FINISH_WITH_EMG"},
      {0x0100, "DRIVE_FINISH_WITH_AUTO_HOME", nullptr},
      {0x0108, "DRIVE_FINISH_WITH_AUTO_HOME", nullptr},
      {0x1080, "DRIVE_FINISH_OUTPUT_FIXED_PULSE", "DRIVE_FINISH_OUTPUT_FIXED_PULSE"},
      {0x8101, "DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE", "DRIVE_FINISH_WITH_SW_LIMIT_POSITIVE"},
      {0x0008, nullptr, nullptr},
      {0, nullptr, nullptr},
  };
  // Turns the pointers into strings, since EXPECT_EQ on two const char* compares addresses and not
  // characters. A null becomes (none), so a missing text can be compared and printed too.
  auto text = [](const char* t) { return std::string(t == nullptr ? "(none)" : t); };
  for (const Row& row : rows) {
    EXPECT_EQ(text(DriveFinishText(row.status, kBasicOperationTexts)), text(row.basic)) << row.status;
    EXPECT_EQ(text(DriveFinishText(row.status, kInterpolationTexts)), text(row.interpolation)) << row.status;
    // These two pages have no stop reasons, so the answer is null for each status in the table.
    EXPECT_EQ(DriveFinishText(row.status, kAxisConfigTexts), nullptr);
    EXPECT_EQ(DriveFinishText(row.status, kRemoteIoTexts), nullptr);
  }
}

}  // namespace
}  // namespace ro730::op
