// The request code table: composition, range, uniqueness and the values callers rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ro730/request.h"

namespace ro730 {
namespace {

// Checks the request code table that turns function numbers into device request codes. The first
// tests prove how a code is composed and that rows are unique and ordered. The next ones count the
// handled and library-sent rows and make sure the gaps stay empty. The last two compare chosen
// constants with literals, at run time and at compile time. RequestCode and RequestFunction are
// the two directions of the same conversion, and FindRequestCode looks up by full code, not by
// function number.
TEST(RequestCodes, EveryCodeIsComposedFromItsFunctionNumber) {
  for (const RequestCodeEntry& entry : kRequestCodeTable) {
    SCOPED_TRACE(entry.name);
    // The function number sits above the two lowest bits: 0x601 << 2 is 0x1804, and with 0x22 in
    // the upper word the code is 0x221804.
    EXPECT_EQ(entry.code, (0x22u << 16) | (static_cast<std::uint32_t>(entry.function) << 2));
    EXPECT_EQ(entry.code >> 16, 0x22u);              // device type
    EXPECT_EQ((entry.code >> 14) & 0x3u, 0u);        // any access
    EXPECT_EQ(entry.code & 0x3u, 0u);                // buffered
    EXPECT_EQ(RequestFunction(entry.code), entry.function);
    EXPECT_GE(entry.function, kFirstRequestFunction);
    EXPECT_LE(entry.function, kLastRequestFunction);
  }
}

TEST(RequestCodes, NamesFunctionsAndCodesAreUnique) {
  std::set<std::string> names;
  std::set<std::uint16_t> functions;
  std::set<std::uint32_t> codes;
  for (const RequestCodeEntry& entry : kRequestCodeTable) {
    EXPECT_EQ(std::string(entry.name).rfind("RO730_IOCTL_", 0), 0u) << entry.name;
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_TRUE(functions.insert(entry.function).second) << entry.name;
    EXPECT_TRUE(codes.insert(entry.code).second) << entry.name;
  }
  // Functions 0x601 to 0x680 are 128 numbers, and the 11 gaps checked further down leave 117 rows.
  // Adding a request changes this count.
  EXPECT_EQ(kRequestCodeCount, 117u);
}

TEST(RequestCodes, TableIsInFunctionOrder) {
  for (std::size_t i = 1; i < kRequestCodeCount; ++i) {
    // Strictly ascending, so this also rules out repeated function numbers.
    EXPECT_LT(kRequestCodeTable[i - 1].function, kRequestCodeTable[i].function) << kRequestCodeTable[i].name;
  }
}

TEST(RequestCodes, CountsOfHandledAndSentRequests) {
  int handled = 0;
  int sent = 0;
  for (const RequestCodeEntry& entry : kRequestCodeTable) {
    handled += entry.handled ? 1 : 0;
    sent += entry.librarySends ? 1 : 0;
  }
  // 116 of the 117 rows are handled, and the checks below show that the remaining one is
  // RO730_IOCTL_SET_READY.
  EXPECT_EQ(handled, 116);
  EXPECT_EQ(sent, 100);
  // The servo-ready number serves only the finish notice.
  const RequestCodeEntry* ready = FindRequestCode(RO730_IOCTL_SET_READY);
  ASSERT_NE(ready, nullptr);
  EXPECT_FALSE(ready->handled);
  EXPECT_FALSE(ready->librarySends);
}

TEST(RequestCodes, NumbersThatAreNoRequestsAreAbsent) {
  // The last two values lie just outside the range; the others are the gaps inside it.
  for (std::uint16_t function : {0x630, 0x631, 0x64B, 0x64C, 0x651, 0x652, 0x653, 0x654, 0x655, 0x656, 0x657,
                                  0x600, 0x681}) {
    // The lookup takes a full code, so the function number is composed first. Passing the bare
    // number would return null for real requests too.
    EXPECT_EQ(FindRequestCode(RequestCode(function)), nullptr) << std::hex << function;
  }
}

struct KnownCode {
  std::uint32_t constant;
  std::uint32_t code;
  const char* name;
  // Independent of being handled: RO730_IOCTL_GROUP_SETUP is handled but not sent by the library,
  // so a false here does not mark a dead request.
  bool librarySends;
};

// Values as the request table gives them.
const KnownCode kKnownCodes[] = {
    {RO730_IOCTL_GET_CARD_INFO, 0x221804, "RO730_IOCTL_GET_CARD_INFO", true},
    {RO730_IOCTL_RESET, 0x221808, "RO730_IOCTL_RESET", true},
    {RO730_IOCTL_GROUP_SETUP, 0x22180C, "RO730_IOCTL_GROUP_SETUP", false},
    {RO730_IOCTL_GET_MECH_PARAM, 0x221850, "RO730_IOCTL_GET_MECH_PARAM", true},
    {RO730_IOCTL_MOVE, 0x221858, "RO730_IOCTL_MOVE", true},
    {RO730_IOCTL_DONE_CHECK, 0x2218B4, "RO730_IOCTL_DONE_CHECK", true},
    {RO730_IOCTL_SET_ALARM, 0x2218B8, "RO730_IOCTL_SET_ALARM", false},
    {RO730_IOCTL_INT_FACTOR_PREPARE, 0x2218C8, "RO730_IOCTL_INT_FACTOR_PREPARE", true},
    {RO730_IOCTL_SET_READY, 0x2218DC, "RO730_IOCTL_SET_READY", false},
    {RO730_IOCTL_IGNORED_638, 0x2218E0, "RO730_IOCTL_IGNORED_638", false},
    {RO730_IOCTL_GET_LATCH, 0x221928, "RO730_IOCTL_GET_LATCH", true},
    {RO730_IOCTL_MAP_SHARED_BUFFER, 0x221934, "RO730_IOCTL_MAP_SHARED_BUFFER", true},
    {RO730_IOCTL_GET_DSP_SLOT, 0x221940, "RO730_IOCTL_GET_DSP_SLOT", false},
    {RO730_IOCTL_DIVOD_CMD_1061, 0x221960, "RO730_IOCTL_DIVOD_CMD_1061", false},
    {RO730_IOCTL_READ_STATUS_SNAPSHOT, 0x2219A4, "RO730_IOCTL_READ_STATUS_SNAPSHOT", true},
    {RO730_IOCTL_RTC_FINISH, 0x2219B0, "RO730_IOCTL_RTC_FINISH", true},
    {RO730_IOCTL_POST_NOP, 0x2219E8, "RO730_IOCTL_POST_NOP", false},
    {RO730_IOCTL_PATH_DO, 0x221A00, "RO730_IOCTL_PATH_DO", true},
};

TEST(RequestCodes, KnownCodesHaveTheirValuesAndRows) {
  for (const KnownCode& known : kKnownCodes) {
    SCOPED_TRACE(known.name);
    EXPECT_EQ(known.constant, known.code);
    const RequestCodeEntry* entry = FindRequestCode(known.code);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, known.name);
    // Catches a flag that moved from one row to another, which the total of 100 sent requests
    // would not reveal.
    EXPECT_EQ(entry->librarySends, known.librarySends);
  }
}

TEST(RequestCodes, TableIsUsableAtCompileTime) {
  static_assert(RequestCode(0x601) == 0x221804);
  static_assert(RequestCode(0x680) == 0x221A00);
  static_assert(FindRequestCode(RO730_IOCTL_RTC_FINISH)->function == 0x66C);
  // An unknown code gives null in a constant expression too, so the search must stop at the end of
  // the table without reading past it.
  static_assert(FindRequestCode(0x12345678) == nullptr);
  // The compiler has already done the checks, so reaching this line is all that is left at run
  // time.
  SUCCEED();
}

}  // namespace
}  // namespace ro730
