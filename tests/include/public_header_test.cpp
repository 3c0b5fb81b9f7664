// The public header compiles as C++, declares every export with C linkage and the records the
// exports take have their layouts. Nothing is called: the library is not linked here.
#include "ro730.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

// Every parameter list of the export list forms a function type, and each declared export has it.
#define RO730_CHECK_EXPORT_TYPE(ordinal, name, returnType, parameters)        \
  using name##_type = returnType parameters;                                  \
  static_assert(std::is_same_v<decltype(name), name##_type>, #name);          \
  static_assert(std::is_same_v<returnType, std::int16_t>, #name " returns the API code");
// Expands the checks once per export. For ro730_open it creates the alias ro730_open_type from the
// listed return type and parameters, then compares it with decltype(ro730_open). decltype does not
// evaluate its operand, so naming the function needs no definition at link time. A mismatch stops
// the build and prints the export's name.
RO730_EXPORT_LIST(RO730_CHECK_EXPORT_TYPE)
#undef RO730_CHECK_EXPORT_TYPE

// A few signatures spelled out as the export tables give them.
static_assert(std::is_same_v<decltype(ro730_scan), std::int16_t(std::uint16_t*, std::uint8_t*)>);
// The card number is 16 bits wide here, while ro730_open takes it as 8 bits; is_same_v demands the
// exact width.
static_assert(std::is_same_v<decltype(ro730_get_cardinfo),
                             std::int16_t(std::uint16_t, std::uint8_t*, std::uint16_t*, std::uint16_t*)>);
static_assert(std::is_same_v<decltype(ro730_open), std::int16_t(std::uint8_t)>);
// A call would silently convert between signed and unsigned arguments, but is_same_v does not. The
// last parameter must therefore stay signed and the four before it unsigned.
static_assert(std::is_same_v<decltype(ro730_t_move), std::int16_t(std::uint8_t, std::uint16_t, std::uint32_t,
                                                                  std::uint32_t, std::uint32_t, std::uint32_t,
                                                                  std::int32_t)>);
static_assert(std::is_same_v<decltype(ro730_motion_done),
                             std::int16_t(std::uint8_t, std::uint16_t, std::uint8_t*, std::uint16_t*)>);
static_assert(std::is_same_v<decltype(ro730_axisinfo_get), std::int16_t(std::uint8_t, std::uint16_t, AxisInfo*)>);
static_assert(std::is_same_v<decltype(ro730_read_DRRAM_status), std::int16_t(std::uint8_t, DrramStatus*)>);
// HelicalParams is passed by value, so its size and layout are part of the calling convention and
// not just of the data. The layout test further down pins both.
static_assert(std::is_same_v<decltype(ro730_t_helical_move),
                             std::int16_t(std::uint8_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t,
                                          std::uint32_t, std::uint32_t, HelicalParams, std::uint16_t)>);
// const on the pointed-to float is part of the function type, so dropping it from the declaration
// would fail here.
static_assert(std::is_same_v<decltype(ro730_robot_init),
                             std::int16_t(std::uint8_t, std::uint8_t, const float*, std::int32_t*)>);
static_assert(std::is_same_v<decltype(ro730_robot_following_config),
                             std::int16_t(std::uint8_t, std::uint16_t, std::uint16_t, std::uint16_t, float,
                                          std::int32_t, float, float, float)>);

TEST(PublicHeader, AxisInfoFieldsAreNaturallyAligned) {
  // The last field starts at byte 68 and the record ends at 72, so nothing follows it but its own
  // four bytes.
  EXPECT_EQ(sizeof(AxisInfo), 72u);
  EXPECT_EQ(offsetof(AxisInfo, axisStatus), 0u);
  EXPECT_EQ(offsetof(AxisInfo, encoderCounter), 4u);
  EXPECT_EQ(offsetof(AxisInfo, speed), 8u);
  EXPECT_EQ(offsetof(AxisInfo, acceleration), 12u);
  EXPECT_EQ(offsetof(AxisInfo, infoValue4), 16u);
  // Two 16-bit fields at 20 and 22 fill one four-byte unit together, which lets controlParams
  // start at 24 without padding. Removing or widening one would shift the rest of the record.
  EXPECT_EQ(offsetof(AxisInfo, infoWord5), 20u);
  EXPECT_EQ(offsetof(AxisInfo, infoWord6), 22u);
  // The control parameters take the 40 bytes from 24 up to 64.
  EXPECT_EQ(offsetof(AxisInfo, controlParams), 24u);
  EXPECT_EQ(offsetof(AxisInfo, infoValue18), 64u);
  EXPECT_EQ(offsetof(AxisInfo, commandCounter), 68u);
}

TEST(PublicHeader, DrramStatusFieldsAreNaturallyAligned) {
  // The total size guards the end of the record, which the field offsets alone would not show.
  EXPECT_EQ(sizeof(DrramStatus), 2168u);
  EXPECT_EQ(offsetof(DrramStatus, ring), 0u);
  // The difference between neighbouring offsets is the room a block takes: the ring has 768 bytes
  // and the status words 844 - 768 = 76. A changed array length therefore shows up at the field
  // after it.
  EXPECT_EQ(offsetof(DrramStatus, statusWords), 768u);
  EXPECT_EQ(offsetof(DrramStatus, statusBytes), 844u);
  EXPECT_EQ(offsetof(DrramStatus, statusValue), 860u);
  EXPECT_EQ(offsetof(DrramStatus, extraWords), 864u);
  EXPECT_EQ(offsetof(DrramStatus, groups), 876u);
  EXPECT_EQ(offsetof(DrramStatus, axisValues), 1068u);
  EXPECT_EQ(offsetof(DrramStatus, axisWords), 1836u);
  EXPECT_EQ(offsetof(DrramStatus, tailWords), 2148u);
  EXPECT_EQ(offsetof(DrramStatus, lastInterruptCode), 2160u);
  EXPECT_EQ(offsetof(DrramStatus, lastWord), 2164u);
  // These offsets count from the start of one DrramAxisWords element, not from the start of
  // DrramStatus.
  EXPECT_EQ(offsetof(DrramAxisWords, words6), 20u);
  EXPECT_EQ(offsetof(DrramAxisWords, value16), 40u);
  EXPECT_EQ(offsetof(DrramAxisWords, words17), 44u);
}

// Four bytes come before the values, which take 36 - 4 = 32 bytes; the reserved part takes the
// remaining 52 - 36 = 16.
TEST(PublicHeader, HelicalParamsIsFiftyTwoBytesWithTheValuesFromByteFour) {
  EXPECT_EQ(sizeof(HelicalParams), 52u);
  EXPECT_EQ(offsetof(HelicalParams, values), 4u);
  EXPECT_EQ(offsetof(HelicalParams, reserved), 36u);
}

TEST(PublicHeader, RobotTypesAndTheirArrays) {
  using ro730::RobotJointCount;
  using ro730::RobotPoseCount;
  using ro730::RobotValueCount;
  EXPECT_EQ(static_cast<int>(RobotType::TwoLinkPlanar), 1);
  EXPECT_EQ(static_cast<int>(RobotType::FourAxisArm), 5);
  EXPECT_EQ(RobotValueCount(RobotType::TwoLinkPlanar), 8);
  EXPECT_EQ(RobotValueCount(RobotType::RotaryDelta), 5);
  EXPECT_EQ(RobotValueCount(RobotType::LinearDelta), 5);
  EXPECT_EQ(RobotValueCount(RobotType::FourAxisArm), 10);
  // Number 4 lies between the named types but is none of them. The count functions answer zero for
  // such a value, so a caller can use zero to recognise an unsupported type.
  EXPECT_EQ(RobotValueCount(static_cast<RobotType>(4)), 0);
  EXPECT_EQ(RobotJointCount(RobotType::TwoLinkPlanar), 4);
  EXPECT_EQ(RobotPoseCount(RobotType::TwoLinkPlanar), 5);
  EXPECT_EQ(RobotPoseCount(RobotType::FourAxisArm), 4);
  EXPECT_EQ(RobotPoseCount(RobotType::None), 0);
  for (RobotType type : {RobotType::TwoLinkPlanar, RobotType::RotaryDelta, RobotType::LinearDelta,
                         RobotType::FourAxisArm}) {
    // An array of kRobotParameterCount values must hold the longest list, which is the ten values
    // of the four-axis arm.
    EXPECT_LE(RobotValueCount(type), ro730::kRobotParameterCount);
  }
}

TEST(PublicHeader, ResultCodesComeWithThePublicHeader) {
  EXPECT_EQ(SUCCESS_NO_ERROR, 0);
  // Using the name lookup here proves that including ro730.h alone is enough to reach it.
  EXPECT_STREQ(ro730::ResultCodeName(ERROR_ACCESS_VIOLATION_DATA_COPY), "ERROR_ACCESS_VIOLATION_DATA_COPY");
}

}  // namespace
