/*
 * Answers questions about axes, groups and motion from words read through card.dpram, and keeps
 * much of what it reads in the CardContext. Axes are passed as masks, bit n for axis n:
 * AxisMaskToIndex() reduces a mask to its lowest axis, AxisMaskToGroup() looks up the group cached
 * by the group table refresh, and GetGroupInfo() reads that group's record. The group table must
 * therefore be filled before any group or motion query. MotionDone() also has memory: it notes a
 * running motion and fetches the finish reason once when it ends.
 */
#include "sources/driver/axis_checks.h"

#include <mutex>

namespace ro730::driver {
namespace {

// A signal is active when its status bit equals its logic bit, so the logic word sets the active
// level: with logic 0 a low input is active. In a zeroed record each signal thus counts as active,
// which is why many callers also test the enable bit.
bool Active(const AxisRecord& a, int signal) {
  return ((a.input_status >> signal) & 1) == ((a.input_logic >> signal) & 1);
}
bool Enabled(const AxisRecord& a, int signal) { return ((a.input_enable >> signal) & 1) != 0; }
bool EnabledActive(const AxisRecord& a, int signal) { return Enabled(a, signal) && Active(a, signal); }

// Signals 0 and 1 are the positive and negative limits, 2 is home and 4 the alarm; a disabled
// signal adds no flag.
std::int32_t LimitFlagsOf(const AxisRecord& a) {
  std::int32_t flags = 0;
  if (EnabledActive(a, 0)) flags |= error_flag::kLimitPositive;
  if (EnabledActive(a, 1)) flags |= error_flag::kLimitNegative;
  if (EnabledActive(a, 4)) flags |= error_flag::kAlarm;
  if (EnabledActive(a, 2)) flags |= error_flag::kHome;
  return flags;
}

}  // namespace

// The lowest set bit wins: mask 0b000110 gives index 1. Masks above 63 have a bit beyond the sixth
// axis and are refused. `index` is left untouched on failure.
std::uint16_t AxisMaskToIndex(std::uint32_t mask, int* index) {
  if (mask == 0) return word::kAxisNotAssigned;
  if (mask > 63) return word::kInvalidAxis;
  for (int a = 0; a < kAxes; ++a) {
    if (mask & (1u << a)) {
      *index = a;
      break;
    }
  }
  return word::kSuccess;
}

std::uint16_t AxisMaskToGroup(CardContext& card, std::uint32_t mask, int* group) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(mask, &axis);
  if (w != word::kSuccess) return w;
  std::uint16_t g;
  {
    // The refresh briefly sets each axis to kNoGroup before storing its new group; the lock keeps
    // that interim value from being read here.
    std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
    g = card.axes[axis].group;
  }
  if (g == kNoGroup) return word::kAxisNotAssigned;
  if (g >= kGroups) return word::kInvalidAxis;
  *group = g;
  return word::kSuccess;
}

int CountAxes(std::uint32_t mask) {
  int n = 0;
  for (int a = 0; a < kAxes; ++a) n += (mask >> a) & 1;
  return n;
}

std::uint16_t RefreshGlobalStatus(CardContext& card) {
  card.global.group_state = card.dpram.SyncReadWord(addr::kGroupState);
  card.global.global_status = card.dpram.SyncReadWord(addr::kGlobalStatus);
  card.global.busy_groups = card.dpram.SyncReadWord(addr::kBusyGroups);
  return word::kSuccess;
}

std::uint16_t RefreshAxisIoStatus(CardContext& card, std::uint32_t mask) {
  for (int a = 0; a < kAxes; ++a) {
    if ((mask & (1u << a)) == 0) continue;
    AxisRecord& axis = card.axes[a];
    axis.input_status = card.dpram.SyncReadWord(addr::AxisWord(a, addr::kAxisInputStatus));
    axis.input_logic = card.dpram.SyncReadWord(addr::AxisWord(a, addr::kAxisInputLogic));
    axis.input_enable = card.dpram.SyncReadWord(addr::AxisWord(a, addr::kAxisInputEnable));
  }
  return word::kSuccess;
}

// Takes no lock itself: the caller must hold shared_state_lock, as RefreshGroupTable() does.
void RefreshGroupTableLocked(CardContext& card) {
  for (int a = 0; a < kAxes; ++a) {
    card.axes[a].group = kNoGroup;
    card.axes[a].group = card.dpram.SyncReadWord(addr::AxisWord(a, addr::kAxisGroup));
  }
  for (int g = 0; g < kGroups; ++g) {
    GroupEntry& entry = card.groups[g];
    entry.count = 0;
    entry.members = 0;
    std::uint16_t count = card.dpram.SyncReadWord(addr::GroupCount(g));
    // A count larger than the number of axes cannot be valid, so the group is treated as empty and
    // no members are read.
    if (count > kAxes) count = 0;
    entry.count = count;
    for (int j = 0; j < count; ++j) {
      const std::uint16_t member = card.dpram.SyncReadWord(addr::GroupMember(g, j));
      // Members 0 and 2 give 0b101. Masking with 31 keeps the shift defined for any word read from
      // the card.
      entry.members = static_cast<std::uint16_t>(entry.members | (1u << (member & 31)));
    }
    entry.status1 = card.dpram.SyncReadWord(addr::GroupStatus1(g));
    entry.status2 = card.dpram.SyncReadWord(addr::GroupStatus2(g));
  }
}

std::uint16_t RefreshGroupTable(CardContext& card) {
  std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
  RefreshGroupTableLocked(card);
  return word::kSuccess;
}

std::uint16_t CheckEmergencyStop(CardContext& card) {
  RefreshGlobalStatus(card);
  return (card.global.global_status & 0x8000) ? word::kEmgActive : word::kSuccess;
}

std::uint16_t CheckGroupBusy(CardContext& card, std::uint32_t mask) {
  RefreshGlobalStatus(card);
  int group = 0;
  const std::uint16_t w = AxisMaskToGroup(card, mask, &group);
  if (w != word::kSuccess) return w;
  return (card.global.busy_groups & (1u << group)) ? word::kGroupBusy : word::kSuccess;
}

// Succeeds when, among the group's members, just the first listed one has its group_state bit set.
// Members 1, 2 and 4 make mask 0x16 and first bit 0x02: state 0x03 passes, 0x06 is a mismatch.
// `members` is filled in both cases, but not when the group lookup fails.
std::uint16_t CheckGroupState(CardContext& card, std::uint32_t mask, std::uint16_t* members) {
  RefreshGlobalStatus(card);
  int group = 0;
  GroupRecord record;
  const std::uint16_t w = GetGroupInfo(card, mask, &group, &record);
  if (w != word::kSuccess) return w;
  std::uint16_t member_mask = 0;
  for (int j = 0; j < record.count; ++j) member_mask = static_cast<std::uint16_t>(member_mask | (1u << (record.members[j] & 31)));
  *members = member_mask;
  // members[0] is valid because GetGroupInfo() refuses a group with count 0.
  const std::uint32_t first_bit = 1u << (record.members[0] & 31);
  return (card.global.group_state & member_mask) == first_bit ? word::kSuccess : word::kGroupMismatch;
}

std::uint16_t CheckCompareTriggerActive(CardContext& card, int axis) {
  const std::uint16_t w = card.dpram.SyncReadWord(addr::AxisWord(axis, addr::kAxisCompareTrigger));
  return (w & 0x4000) ? word::kConflictWithCmpTrig : word::kSuccess;
}

bool IsAxisBusy(CardContext& card, int axis) {
  return card.dpram.SyncReadWord(addr::AxisWord(axis, addr::kAxisBusy)) == 1;
}

// The returned error names all failing axes, while `flags` holds those of the highest-numbered
// one, as each failing axis overwrites it.
std::uint16_t CheckAxisLimitFlags(CardContext& card, std::uint32_t mask, std::int32_t* flags) {
  RefreshAxisIoStatus(card, mask);
  *flags = 0;
  std::uint32_t failing = 0;
  for (int a = 0; a < kAxes; ++a) {
    if ((mask & (1u << a)) == 0) continue;
    const std::int32_t f = LimitFlagsOf(card.axes[a]);
    if (f != 0) {
      card.axes[a].error_flags = f;
      *flags = f;
      failing |= 1u << a;
    }
  }
  return failing != 0 ? word::AxisError(failing) : word::kSuccess;
}

// Drops the limit a move leads away from, so an axis can leave a limit it stands on: with
// direction 1 the positive limit blocks and the negative does not. Alarm and home flags remain
// whatever the direction. The result is always kSuccess; blocked axes show up in `bits` alone.
std::uint16_t CheckMoveLimitFlags(CardContext& card, std::uint32_t mask, const std::array<std::uint8_t, 6>& directions,
                                  std::uint32_t* bits) {
  *bits = 0;
  for (int a = 0; a < kAxes; ++a) {
    if ((mask & (1u << a)) == 0) continue;
    std::int32_t flags = 0;
    CheckAxisLimitFlags(card, 1u << a, &flags);
    switch (directions[a]) {
      case 1: flags &= ~error_flag::kLimitNegative; break;
      case 0: flags &= ~error_flag::kLimitPositive; break;
      case 0xFF:
      case 0xFC: flags &= ~(error_flag::kLimitPositive | error_flag::kLimitNegative); break;
      default: break;
    }
    if (flags != 0) {
      card.axes[a].error_flags = flags;
      *bits |= 1u << a;
    }
  }
  return word::kSuccess;
}

std::uint16_t CheckAxesMotionDone(CardContext& card, std::uint32_t mask) {
  for (int a = 0; a < kAxes; ++a) {
    if ((mask & (1u << a)) == 0) continue;
    std::int32_t done = 0;
    std::int32_t status = 0;
    // Asked axis by axis because MotionDone() looks at the lowest axis of a mask only. An axis
    // without a valid group counts as done.
    MotionDone(card, 1u << a, &done, &status);
    if (done == 0) return word::kMotionNotDone;
  }
  return word::kSuccess;
}

std::uint16_t GetMotionDoneReason(CardContext& card, std::uint32_t mask, std::int32_t* status) {
  RefreshGlobalStatus(card);
  RefreshAxisIoStatus(card, mask);
  // Emergency stop outranks the other reasons and returns before the stop and homing marks are
  // consumed.
  if (card.global.global_status & 0x8000) {
    *status = finish::kEmergency;
    return word::kSuccess;
  }
  *status = 0;
  int axis = 0;
  if (AxisMaskToIndex(mask & 63, &axis) != word::kSuccess) return word::kSuccess;
  AxisRecord& a = card.axes[axis];
  std::int32_t s = 0;
  if (EnabledActive(a, 0)) s |= finish::kLimitPositive;
  if (EnabledActive(a, 1)) s |= finish::kLimitNegative;
  if (EnabledActive(a, 4)) s |= finish::kAlarm;
  if (s == 0) {
    // exchange(0) reads and clears the mark in one step, so a stop or homing is reported once.
    // With neither mark set, the move is taken to have run to its end.
    if (a.stopped.exchange(0) == 1) {
      s = finish::kStopCommand;
    } else if (a.homing.exchange(0) == 1) {
      s = finish::kAutoHome;
    } else {
      a.move_issued.exchange(0);
      s = finish::kFixedPulse;
    }
  }
  *status = s;
  return word::kSuccess;
}

// A stop command or a completed move has no counterpart among the error flags and adds none.
std::int32_t ErrorFlagsFromFinishStatus(std::int32_t status) {
  if (status == 0) return 0;
  std::int32_t flags = 0;
  if (status & finish::kLimitPositive) flags |= error_flag::kLimitPositive;
  if (status & finish::kLimitNegative) flags |= error_flag::kLimitNegative;
  if (status & finish::kEmergency) flags |= error_flag::kEmergency;
  if (status & finish::kAlarm) flags |= error_flag::kAlarm;
  if (status & finish::kAutoHome) flags |= error_flag::kHome;
  return flags;
}

// Translates the finish status held in the axis record without reading the card, so it is as
// recent as the last MotionDone() that updated it.
std::uint16_t PackAxisErrorBits(CardContext& card, std::uint32_t mask, std::int32_t* flags) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(mask, &axis);
  if (w != word::kSuccess) return w;
  *flags = ErrorFlagsFromFinishStatus(card.axes[axis].finish_status);
  return word::kSuccess;
}

std::uint16_t GetMdiStatus(CardContext& card, std::uint32_t mask, std::uint16_t input_status,
                           std::uint16_t global_status, std::uint16_t group_motion_word,
                           std::array<std::int32_t, 10>* values) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(mask, &axis);
  if (w != word::kSuccess) return w;
  AxisRecord& a = card.axes[axis];
  a.input_logic = card.dpram.SyncReadWord(addr::AxisWord(axis, addr::kAxisInputLogic));
  a.input_enable = card.dpram.SyncReadWord(addr::AxisWord(axis, addr::kAxisInputEnable));
  // A scratch record lets the helpers work on the caller's input_status without overwriting the
  // one stored in the axis.
  AxisRecord view;
  view.input_status = input_status;
  view.input_logic = a.input_logic;
  view.input_enable = a.input_enable;
  auto& v = *values;
  v[0] = group_motion_word == 0xFFFF ? 0 : 1;
  v[1] = EnabledActive(view, 0);
  v[2] = EnabledActive(view, 1);
  v[3] = (global_status & 0x8000) ? 1 : 0;
  v[4] = EnabledActive(view, 4);
  // Entries 5, 6 and 8 give the signal's state whether or not it is enabled, unlike the limits and
  // the alarm.
  v[5] = Active(view, 2);
  v[6] = Active(view, 3);
  v[7] = EnabledActive(view, 5);
  v[8] = Active(view, 9);
  v[9] = Enabled(view, 6) && !Active(view, 6);
  return word::kSuccess;
}

// The outputs stay untouched until the count has been checked, which also keeps the member loop
// within kAxes entries.
std::uint16_t GetGroupInfo(CardContext& card, std::uint32_t mask, int* group, GroupRecord* record) {
  int g = 0;
  const std::uint16_t w = AxisMaskToGroup(card, mask, &g);
  if (w != word::kSuccess) return w;
  const std::uint16_t count = card.dpram.SyncReadWord(addr::GroupCount(g));
  if (count == 0) return word::kAxisNotAssigned;
  if (count > kAxes) return word::kInvalidAxis;
  record->count = count;
  record->word898 = card.dpram.SyncReadWord(addr::GroupWord898(g));
  record->word900 = card.dpram.SyncReadWord(addr::GroupMotion(g));
  for (int j = 0; j < count; ++j) record->members[j] = card.dpram.SyncReadWord(addr::GroupMember(g, j));
  *group = g;
  return word::kSuccess;
}

// A motion word of 0xFFFF means idle. Polled as running, idle, idle, it gives done 0, 1, 1 and
// status 0, reason, reason: the first running poll clears the old result and the first idle one
// stores the new.
std::uint16_t MotionDone(CardContext& card, std::uint32_t mask, std::int32_t* done, std::int32_t* status) {
  *status = 0;
  *done = 0;
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(mask, &axis);
  if (w != word::kSuccess) return w;
  int group = 0;
  GroupRecord record;
  if (GetGroupInfo(card, mask, &group, &record) != word::kSuccess) {
    *done = 1;
    *status = 0;
    return word::kSuccess;
  }
  AxisRecord& a = card.axes[axis];
  if (record.word900 == 0xFFFF) {
    if (a.motion_seen) {
      std::int32_t reason = 0;
      // Called once per observed motion, since it consumes the stop and homing marks; a second
      // call after a stop would report kFixedPulse.
      GetMotionDoneReason(card, 1u << axis, &reason);
      a.finish_status = reason;
      a.error_flags = ErrorFlagsFromFinishStatus(reason);
      a.motion_seen = false;
    }
    *done = 1;
  } else {
    if (!a.motion_seen) {
      a.finish_status = 0;
      a.error_flags = 0;
      a.motion_seen = true;
    }
    *done = 0;
  }
  *status = a.finish_status;
  return word::kSuccess;
}

}  // namespace ro730::driver
