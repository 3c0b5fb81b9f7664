// The library's per-process table of card records, indexed by card number (0..15), and the globals of
// card discovery.
//
// Contract:
// - The table and its globals live for the life of the process and are read and written without locks: the
//   programs call the card exports from one thread (the continuous-interpolation feeder reads only the
//   records of cards it was started on).
// - A record is empty (cardId kNoCard), discovered (cardId, devicePath and revisions set, cardPresent 1) or
//   open (also deviceHandle, statusArea and axisCache). Only ro730_open makes a record open, and only
//   ro730_close (or a failed open, for the handle it has just opened) closes its handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/robot/robot_slots.h"
#include "platform/os/device_io.h"

namespace ro730::library {

inline constexpr int kCardRecordCount = 16;
inline constexpr std::uint16_t kNoCard = 0xFFFF;
inline constexpr std::size_t kDevicePathSize = 260;  // with the terminating NUL

// The speed range and mechanical parameters of one axis, cached by open and by the mechanical-parameter
// setting.
struct AxisCache {
  std::uint32_t minSpeed = 0;  // always 1 once filled
  std::uint32_t maxSpeed = 0;  // mechParams[0] saturated into 0..UINT32_MAX (MaxSpeedOf)
  float mechParams[5] = {};    // in the order of the answers of RO730_IOCTL_GET_MECH_PARAM
};

struct CardRecord {
  os::Handle deviceHandle = os::kInvalidHandle;
  std::uint16_t cardId = kNoCard;
  char devicePath[kDevicePathSize] = {};  // NUL-terminated; empty = none
  std::uint8_t pcbVersion[2] = {};        // major, minor
  std::uint8_t pldVersion[2] = {};        // major, minor
  void* statusArea = nullptr;             // the process's view of the card's shared buffer; null while closed
  AxisCache axisCache[6];
  std::uint16_t contiGroupMask = 0;
  robot::RobotSlots robot = {};           // the two robot configuration slots of the card

  bool IsOpen() const { return deviceHandle != os::kInvalidHandle; }
};

struct CardTable {
  CardRecord records[kCardRecordCount];
  std::uint8_t cardPresent[kCardRecordCount] = {};
  std::uint16_t cardCount = 0;  // non-zero: the discovery result is cached
  int attachCount = 0;
};

// The table of this process.
CardTable& Cards();

// The record of card number `card`, or nullptr when card > 15.
CardRecord* RecordOf(std::uint32_t card);

// True when `path` fits devicePath with its terminator (fewer than kDevicePathSize bytes). A scan skips
// an interface whose path does not fit: a cut path would open nothing, or another device.
bool FitsDevicePath(const char* path);

// Puts every record, flag and count back to the empty state of process attach (robot slots included).
// Handles are forgotten, not closed: only for the first attach.
void ClearCardTable();

// The speed limit cached from the first mechanical parameter: truncated toward zero and saturated, so
// NaN and values below 1 give 0 and values of 2^32 or more give UINT32_MAX.
std::uint32_t MaxSpeedOf(float maxSpeedParam);

// Fills `cache` from the five answers of RO730_IOCTL_GET_MECH_PARAM (float bits).
void FillAxisCache(AxisCache& cache, const std::uint32_t answers[5]);

}  // namespace ro730::library
