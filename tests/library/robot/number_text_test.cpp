/*
 * Checks the two readers that take a number from the start of a text and ignore what follows it.
 * Text without a leading number gives 0 instead of an error, and values outside the range
 * saturate.
 */
#include "library/robot/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ro730::robot {
namespace {

TEST(LeadingDecimal, ReadsOnlyPlainDecimalNumbers) {
  // An exponent counts only when digits follow it, so "2e+" is 2. Hex, "inf" and "nan" are not
  // numbers here. "-0" passes for either sign of zero.
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12", 12},     {"-1.5", -1.5}, {"+2", 2},           {".25", 0.25},  {"3.", 3},   {"1e3", 1000},
      {"1E-2", 0.01}, {"2e", 2},      {"2e+", 2},          {"1.5.3", 1.5}, {"  7x", 7}, {"", 0},
      {"-", 0},       {".", 0},       {"abc", 0},          {"0x10", 0},    {"inf", 0},  {"nan", 0},
      {"1,5", 1},     {"-0", 0},      {"1e400", HUGE_VAL}, {"1e-400", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingDecimal(c.text), c.value) << c.text;
}

TEST(LeadingInteger, SaturatesToThe32BitRange) {
  // The last row does not fit 64 bits either, so clamping must also hold for long digit strings.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"100", 100},
      {"-90", -90},
      {"+5", 5},
      {" 12abc", 12},
      {"1.9", 1},
      {"Null", 0},
      {"", 0},
      {"3000000000", std::numeric_limits<int32_t>::max()},
      {"-3000000000", std::numeric_limits<int32_t>::min()},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"99999999999999999999999", std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace ro730::robot
