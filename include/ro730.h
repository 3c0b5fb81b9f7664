// The public header of the RO730 motion library (RO730DLL).
//
// The library exports plain C functions named ro730_<verb>_<object>. Each returns a signed 16-bit
// API result code (ro730/result_codes.h: 0 is SUCCESS_NO_ERROR, every failure is negative) and
// passes results through caller pointers; nothing is thrown across the boundary. A bad caller
// pointer gives ERROR_ACCESS_VIOLATION_DATA_COPY. Card numbers are the numbers set on the cards'
// switches; the exports that work on an open card accept 0..7. An axis argument is a mask with
// exactly one of bits 0..5 set; an axis-mask argument takes any bits below 64. Speeds are pulses
// per second, accelerations pulses per second squared, positions and distances signed pulses.
//
// Every export is declared below from the one list of ro730/exports.h, with its fixed ordinal.
#pragma once

#include <cstdint>

#include "ro730/exports.h"
#include "ro730/result_codes.h"

// The calling convention of the exports; the platform's default here.
#define RO730_CALL

// Marks the exports as visible outside the library.
#define RO730_EXPORT __attribute__((visibility("default")))

// ---------------------------------------------------------------------------------------------
// Records the exports fill or take. All are naturally aligned, fields in the order given.

// The axis information block that ro730_axisinfo_get writes (72 bytes). The meaning of the values
// other than those named is the DSP's; the library copies them unchanged.
struct AxisInfo {
  std::uint16_t axisStatus;
  std::int32_t encoderCounter;
  float speed;
  float acceleration;
  std::int32_t infoValue4;
  std::uint16_t infoWord5;
  std::uint16_t infoWord6;
  float controlParams[10];  // the axis's ten control parameters, index 0..9
  std::int32_t infoValue18;
  float commandCounter;
};
static_assert(sizeof(AxisInfo) == 72);

// One axis group record of DrramStatus: its first eight words, then its last four entries raw.
struct DrramGroup {
  std::uint16_t words[8];
  std::int32_t values[4];
};
static_assert(sizeof(DrramGroup) == 32);

// One per-axis word block of DrramStatus: the axis's 20 status words, named by their index in
// the block (word 3 is the group index, 6 the busy word, 8 the input enable, 10 the input status,
// 11 the input logic, 18 the compare-trigger status). The 32-bit fields hold the word
// sign-extended.
struct DrramAxisWords {
  std::int32_t value0;
  std::uint16_t word1;
  std::uint16_t word2;
  std::int32_t values3[3];
  std::uint16_t words6[10];
  std::int32_t value16;
  std::uint16_t words17[3];
};
static_assert(sizeof(DrramAxisWords) == 52);

// The copy of the card's whole status area that ro730_read_DRRAM_status writes (2168 bytes). The
// meanings of the words, bytes and values are the DSP's; the library copies them unchanged.
struct DrramStatus {
  std::uint16_t ring[24][16];   // the mailbox ring: per slot the command code, 14 parameters, flag
  std::uint16_t statusWords[38];  // 0 DSP version, 22 FPGA version, 26 global status, 28/29 interrupts
  std::uint8_t statusBytes[16];
  float statusValue;
  std::uint16_t extraWords[6];
  DrramGroup groups[6];
  float axisValues[6][32];  // per axis: counters, speed, acceleration, latch, parameters, positions
  DrramAxisWords axisWords[6];
  std::uint16_t tailWords[6];  // interrupt detail words
  std::int32_t lastInterruptCode;
  std::int32_t lastWord;
};
static_assert(sizeof(DrramStatus) == 2168);

// The helix of ro730_t_helical_move and ro730_abs_t_helical_move, passed by value (52 bytes). Only
// mode 0 is accepted; the eight values are sent as they are, and reserved is not read.
struct HelicalParams {
  std::uint8_t mode;
  float values[8];
  std::uint8_t reserved[16];
};
static_assert(sizeof(HelicalParams) == 52);

// Card information as the driver reads it from the card and publishes it as registry values.
struct CardInfo {
  std::uint8_t cardId;  // the switch number, 0..15
  std::uint8_t pcbMajor;
  std::uint8_t pcbMinor;
  std::uint8_t pldMajor;
  std::uint8_t pldMinor;
  std::uint16_t dspVersion;
  std::uint16_t fpgaVersion;
};

// The robot types of ro730_robot_init (its type argument is the code as a byte). Type 0 frees
// both slots of the card.
enum class RobotType : std::uint8_t {
  None = 0,
  TwoLinkPlanar = 1,
  RotaryDelta = 2,
  LinearDelta = 3,
  FourAxisArm = 5,
};

namespace ro730 {

// Move profiles of ro730_lines_move and ro730_abs_lines_move.
inline constexpr std::uint16_t kProfileTCurve = 0x6565;
inline constexpr std::uint16_t kProfileSCurve = 0x6666;

// Robot slots: two per card, each a block of 32 single-precision values.
inline constexpr int kRobotSlotCount = 2;
inline constexpr int kRobotParameterCount = 32;

// The number of parameter values ro730_robot_init reads for a type; 0 for a type it refuses.
constexpr int RobotValueCount(RobotType type) {
  switch (type) {
    case RobotType::TwoLinkPlanar: return 8;
    case RobotType::RotaryDelta: return 5;
    case RobotType::LinearDelta: return 5;
    case RobotType::FourAxisArm: return 10;
    default: return 0;
  }
}

// The length of the joint array of the kinematics exports for a type; 0 for no robot.
constexpr int RobotJointCount(RobotType type) {
  switch (type) {
    case RobotType::TwoLinkPlanar: return 4;
    case RobotType::RotaryDelta: return 3;
    case RobotType::LinearDelta: return 3;
    case RobotType::FourAxisArm: return 4;
    default: return 0;
  }
}

// The length of the pose array of the kinematics exports for a type; 0 for no robot.
constexpr int RobotPoseCount(RobotType type) {
  switch (type) {
    case RobotType::TwoLinkPlanar: return 5;  // x, y, z, rotation in degrees, elbow (+1 or -1)
    case RobotType::RotaryDelta: return 3;    // x, y, z
    case RobotType::LinearDelta: return 3;    // x, y, z
    case RobotType::FourAxisArm: return 4;    // x, y, z, rotation in radians
    default: return 0;
  }
}

// Entry types of ro730_robot_read_g_code.
inline constexpr std::int32_t kGCodeLine = 1;  // G01: x, y, z the end point
inline constexpr std::int32_t kGCodeArcG02 = 2;  // G02: x, y the centre, z the angle
inline constexpr std::int32_t kGCodeArcG03 = 3;  // G03: as G02

}  // namespace ro730

// ---------------------------------------------------------------------------------------------
// The exports

extern "C" {
#define RO730_DECLARE_EXPORT(ordinal, name, returnType, parameters) RO730_EXPORT returnType RO730_CALL name parameters;
RO730_EXPORT_LIST(RO730_DECLARE_EXPORT)
#undef RO730_DECLARE_EXPORT
}
