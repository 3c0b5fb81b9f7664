/*
 * Reserves runs of mailbox slots and fills them in order, with a slot cursor that moves on after
 * each group command posted. If the axes of a mask do not already form exactly one group, the
 * reservation grows, and the caller must use the extra slots first: one release for each group
 * involved, then one setup. The group table is read under the shared lock, which is let go before
 * anything is reserved or posted.
 */
#include "sources/driver/reservation.h"

#include <mutex>

#include "sources/driver/axis_checks.h"

namespace ro730::driver {
namespace {

// The group numbers of the axes of `mask`, as a bit set; the caller holds shared_state_lock.
std::uint32_t GroupsOfLocked(const CardContext& card, std::uint32_t mask) {
  std::uint32_t groups = 0;
  for (int a = 0; a < kAxes; ++a) {
    if ((mask & (1u << a)) == 0) continue;
    // Axes that share a group set the same bit and count once; a group number out of range adds
    // nothing.
    const std::uint16_t g = card.axes[a].group;
    if (g < kGroups) groups |= 1u << g;
  }
  return groups;
}

}  // namespace

// Example: if axes 0 and 1 are in group 0 and axis 2 is in group 2, mask 7 gives two releases and
// one setup, so 3.
int CountRegroupSlots(CardContext& card, std::uint32_t mask) {
  std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
  return CountAxes(GroupsOfLocked(card, mask)) + 1;
}

std::uint16_t ReserveMailboxSlots(CardContext& card, std::uint32_t mask, int count, int* first) {
  bool regroup = false;
  if (mask != 0) {
    if (mask > 63) return word::kInvalidAxis;
    int axis = 0;
    AxisMaskToIndex(mask, &axis);
    std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
    // The members must equal the mask exactly: mask 3 still needs a regroup when group 0 holds
    // axes 0, 1 and 2.
    if (card.groups[axis].members != mask) {
      regroup = true;
      count += CountAxes(GroupsOfLocked(card, mask)) + 1;
    }
  }
  const std::uint16_t w = card.mailbox.Reserve(count, first);
  if (w != word::kSuccess) return w;
  return regroup ? word::kRegroupNeeded : word::kSuccess;
}

std::uint16_t PostGroupRelease(CardContext& card, int group, int* slot) {
  if (group < 0 || group >= kGroups) return word::kInvalidAxis;
  const std::uint16_t param = static_cast<std::uint16_t>(group);
  const std::uint16_t w = card.mailbox.Post(*slot, dsp::kGroupRelease, 1, &param);
  // On failure the cursor stays where it is, at the first slot not yet filled.
  if (w != word::kSuccess) return w;
  *slot = NextSlot(*slot);
  return word::kSuccess;
}

std::uint16_t PostGroupSetup(CardContext& card, int group, int count, const std::uint16_t* members, int* slot) {
  if (group < 0 || group >= kGroups || count < 0 || count > kAxes) return word::kInvalidAxis;
  std::uint16_t params[2 + kAxes] = {static_cast<std::uint16_t>(group), static_cast<std::uint16_t>(count)};
  for (int j = 0; j < count; ++j) params[2 + j] = members[j];
  const std::uint16_t w = card.mailbox.Post(*slot, dsp::kGroupSetup, count + 2, params);
  if (w != word::kSuccess) return w;
  *slot = NextSlot(*slot);
  return word::kSuccess;
}

std::uint16_t RegroupAxes(CardContext& card, std::uint32_t mask, int* slot) {
  int lowest = 0;
  const std::uint16_t w = AxisMaskToIndex(mask, &lowest);
  if (w != word::kSuccess) return w;
  std::uint32_t groups;
  {
    std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
    // The axes already form this group, so nothing is posted and the cursor does not move.
    if (card.groups[lowest].members == mask) return word::kSuccess;
    groups = GroupsOfLocked(card, mask);
  }
  for (int g = 0; g < kGroups; ++g) {
    if ((groups & (1u << g)) == 0) continue;
    const std::uint16_t r = PostGroupRelease(card, g, slot);
    if (r != word::kSuccess) return r;
  }
  std::uint16_t members[kAxes] = {};
  int count = 0;
  // Members are listed in ascending order, so the first one equals the group number passed to the
  // setup.
  for (int a = 0; a < kAxes; ++a) {
    if (mask & (1u << a)) members[count++] = static_cast<std::uint16_t>(a);
  }
  return PostGroupSetup(card, lowest, count, members, slot);
}

std::uint16_t PostSingleCommand(CardContext& card, std::uint16_t code, int count, const std::uint16_t* params,
                                Answer* answer) {
  int slot = 0;
  // Mask 0 skips the group check, so kRegroupNeeded cannot come back here.
  const std::uint16_t reserved = ReserveMailboxSlots(card, 0, 1, &slot);
  if (reserved != word::kSuccess) return reserved;
  const std::uint16_t posted = card.mailbox.Post(slot, code, count, params);
  if (posted != word::kSuccess) {
    // The reserved slot is given back, as no command will fill it now.
    card.mailbox.Release(slot, 1);
    return posted;
  }
  answer->Posted(wait::kOneSlot, slot);
  return word::kSuccess;
}

std::uint16_t DefaultIntFactor(CardContext& card, Answer* answer) {
  return PostSingleCommand(card, dsp::kIntFactorDefault, 0, nullptr, answer);
}

}  // namespace ro730::driver
