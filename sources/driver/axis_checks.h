// The axis and group bookkeeping of a card: refreshes of the driver's copies from the DPRAM, the checks the
// command routines run before they post, the finish status of a motion and the input-status values.
//
// Contract:
// - Axis masks: 0 answers kAxisNotAssigned, 64 and above kInvalidAxis; otherwise the lowest set bit is the
//   axis. Group indexes: 0..5 valid, 0xFFFF (no group) kAxisNotAssigned, anything else kInvalidAxis.
// - Every DPRAM read is its own synchronised section; a refresh as a whole is not atomic against the DSP.
// - The group table and the axes' group indexes are read and written under the card's shared_state_lock;
//   RefreshGroupTableLocked() expects the caller to hold it (the DPC), everything else takes it itself.
// - Input signal n is bit n of the status, logic and enable words: 0 limit plus, 1 limit minus, 2 home, 3 near
//   home, 4 alarm, 5 in-position, 6 servo ready (bit 9 is read as well). A signal is active when its status
//   bit equals its logic bit.
#pragma once

#include <array>
#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

// Finish status bits (DRIVE_FINISH_*).
namespace finish {
inline constexpr std::int32_t kStopCommand = 0x0004;
inline constexpr std::int32_t kFixedPulse = 0x0080;
inline constexpr std::int32_t kAutoHome = 0x0100;
inline constexpr std::int32_t kLimitPositive = 0x1000;
inline constexpr std::int32_t kLimitNegative = 0x2000;
inline constexpr std::int32_t kAlarm = 0x4000;
inline constexpr std::int32_t kEmergency = 0x8000;
}  // namespace finish

// Error flags of an axis.
namespace error_flag {
inline constexpr std::int32_t kLimitPositive = 0x04;
inline constexpr std::int32_t kLimitNegative = 0x08;
inline constexpr std::int32_t kAlarm = 0x10;
inline constexpr std::int32_t kEmergency = 0x20;
inline constexpr std::int32_t kHome = 0x80;
}  // namespace error_flag

std::uint16_t AxisMaskToIndex(std::uint32_t mask, int* index);
std::uint16_t AxisMaskToGroup(CardContext& card, std::uint32_t mask, int* group);
int CountAxes(std::uint32_t mask);

std::uint16_t RefreshGlobalStatus(CardContext& card);
std::uint16_t RefreshAxisIoStatus(CardContext& card, std::uint32_t mask);
std::uint16_t RefreshGroupTable(CardContext& card);
void RefreshGroupTableLocked(CardContext& card);

std::uint16_t CheckEmergencyStop(CardContext& card);
std::uint16_t CheckGroupBusy(CardContext& card, std::uint32_t mask);
std::uint16_t CheckGroupState(CardContext& card, std::uint32_t mask, std::uint16_t* members);
std::uint16_t CheckCompareTriggerActive(CardContext& card, int axis);
bool IsAxisBusy(CardContext& card, int axis);
std::uint16_t CheckAxisLimitFlags(CardContext& card, std::uint32_t mask, std::int32_t* flags);
// Directions per axis: 1 positive, 0 negative, 0xFF or 0xFC none. Always kSuccess; `bits` = failing axes.
std::uint16_t CheckMoveLimitFlags(CardContext& card, std::uint32_t mask, const std::array<std::uint8_t, 6>& directions,
                                  std::uint32_t* bits);
std::uint16_t CheckAxesMotionDone(CardContext& card, std::uint32_t mask);

std::uint16_t GetMotionDoneReason(CardContext& card, std::uint32_t mask, std::int32_t* status);
std::int32_t ErrorFlagsFromFinishStatus(std::int32_t status);
std::uint16_t PackAxisErrorBits(CardContext& card, std::uint32_t mask, std::int32_t* flags);
std::uint16_t GetMdiStatus(CardContext& card, std::uint32_t mask, std::uint16_t input_status,
                           std::uint16_t global_status, std::uint16_t group_motion_word,
                           std::array<std::int32_t, 10>* values);

// The group record of an axis as the DSP publishes it.
struct GroupRecord {
  std::int32_t word898 = 0;
  std::int32_t count = 0;
  std::int32_t word900 = 0;
  std::array<std::int32_t, kAxes> members{};
};

// The group of the axis `mask`: kAxisNotAssigned for no group or a member count of 0, kInvalidAxis for a group
// number above 5 or a count above 6 (so at most six members are ever handed out).
std::uint16_t GetGroupInfo(CardContext& card, std::uint32_t mask, int* group, GroupRecord* record);

// Whether the motion of the axis `mask` has ended, and its finish status. The finish status is composed once
// per motion, when the axis's group is first found finished after the motion was seen.
std::uint16_t MotionDone(CardContext& card, std::uint32_t mask, std::int32_t* done, std::int32_t* status);

}  // namespace ro730::driver
