// The operator program's settings records: one axis's I/O configuration, one axis's motion parameters of
// the basic operation page, one card's interpolation parameters, and the record of one card.
//
// All fields are plain values; a value-initialised record is all zero. The defaults are those the settings
// store writes (settings_store.h).
#pragma once

#include <cstdint>

namespace ro730::op {

inline constexpr int kCardSlots = 16;  // card numbers 0..15
inline constexpr int kAxesPerCard = 6;
inline constexpr int kFilterGroups = 5;     // "LMT, ORG, SD", "INDEX", "INP, ALM", "EXP+/-", "EMG"
inline constexpr int kIntFactorFlags = 11;  // GDI-0 .. GDI-10
inline constexpr int kDivodGroups = 16;     // remote-I/O output groups

// One axis's I/O configuration, in the order the change test reads it.
struct AxisIoConfig {
  std::int32_t pulseMode = 0;     // 0..11, see the pulse-mode table of settings_store.cpp
  std::int32_t encoderMode = 0;   // 0 "1/1 AB Phase", 1 "1/2 AB Phase", 2 "1/4 AB Phase", 3 "CW/CCW"
  std::int32_t limitLogic = 0;    // 0 low, 1 high
  std::int32_t homeLogic = 0;
  std::int32_t nearHomeLogic = 0;
  std::int32_t indexLogic = 0;
  std::int32_t softLimitsPresent = 0;  // 1 when the three soft-limit values came from a file
  std::int32_t softLimitSource = 0;
  std::int32_t softLimitPlus = 0;
  std::int32_t softLimitMinus = 0;
  std::int32_t alarmEnable = 0;
  std::int32_t alarmLogic = 0;
  std::int32_t inpEnable = 0;
  std::int32_t inpLogic = 0;
  std::int32_t rdyEnable = 0;
  std::int32_t rdyLogic = 0;
  std::int32_t in3Enable = 0;
  std::int32_t in3Logic = 0;
  std::int32_t servoState = 0;       // 1: the servo-on output reads 0
  std::int32_t ercState = 0;         // 1: the ERC output reads 0
  std::int32_t alarmResetState = 0;  // 1: the alarm-reset output reads 0
  std::int32_t filterFlags[kFilterGroups] = {};
  std::uint16_t delayTime = 0;       // 0 none, 1 "3.84 us", 2 "30.72 us", 3 "245.76 us"
  std::uint16_t filterMask = 0;      // the filter flags as bits 0..4
  std::int32_t intFactorFlags[kIntFactorFlags] = {};
  std::uint16_t intFactor = 0;       // the INT-factor flags as bits 0..10; one setting per card
  std::int32_t applied = 0;          // 1: pushed to the card since it last changed
};

// One axis's parameters of the basic operation page.
struct AxisMotionParams {
  std::int32_t startVelocity = 0;
  std::int32_t driveVelocity = 0;
  std::int32_t acceleration = 0;
  std::int32_t deceleration = 0;
  std::int32_t jerk = 0;
  std::int32_t decelRate = 0;
  std::int32_t outputPulse = 0;
  std::int32_t homeMode = 0;
  std::int32_t homeSpeed = 0;
  std::int32_t profile = 0;       // 0 constant velocity, 1 T-curve, 2 S-curve
  std::int32_t asymmetric = 0;
  std::int32_t drivingMode = 0;   // 0 point to point, 1 continuous, 2 MPG, 3 reciprocation
  std::int16_t offsetPulse = 0;
  std::int32_t moving = 0;
  std::int32_t reciprocating = 0;
  std::int32_t lastForward = 0;
  std::int32_t jerkMax = 0, jerkMin = 0;
  std::int32_t accelMin = 0, accelMax = 0;
  std::int32_t speedMin = 0, speedMax = 0;
  std::int32_t mpgVelocity = 0;
  std::int32_t mpgOutputSpeed = 0;
  std::int32_t mpgPulseRatio = 0;
};

// One card's parameters of the interpolation move page.
struct InterpParams {
  std::int32_t mode = 0;  // 0..5: 2-axis line, 3-axis line, arc, and the same three absolute
  std::int32_t accelMode = 0;
  std::int32_t direction = 0;
  std::int32_t asymmetric = 0;
  std::int32_t finishPoint[3] = {};
  std::int32_t centrePoint[2] = {};
  std::int32_t mainAxis = 0, secondAxis = 0, thirdAxis = 0;
  std::int32_t startVelocity = 0;
  std::int32_t velocity = 0;
  std::int32_t acceleration = 0, deceleration = 0;
  std::int32_t jerk = 0, decelRate = 0;
  std::int32_t offsetPulse = 0;
  std::int32_t moving = 0;  // page state; not part of the change test
};

struct CardSettings {
  AxisIoConfig io[kAxesPerCard];
  AxisMotionParams motion[kAxesPerCard];
  InterpParams interp;
};

// The defaults of the store.
AxisIoConfig DefaultAxisIoConfig();
AxisMotionParams DefaultMotionParams();
InterpParams DefaultInterpParams();

}  // namespace ro730::op
