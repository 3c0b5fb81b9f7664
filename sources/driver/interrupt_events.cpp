/*
 * Ends continuous interpolation from the DPC by combining the refreshed group table with the state
 * of the card's one queue, then posting the end command through the mailbox without waiting for
 * the DSP to carry it out.
 */
#include "sources/driver/interrupt_events.h"

#include <bit>

#include "sources/driver/axis_checks.h"
#include "sources/driver/conti_queue.h"
#include "sources/driver/dsp_commands.h"

namespace ro730::driver {

std::uint16_t PostGroupEndLocked(CardContext& card, int group, int* slot) {
  if (group < 0 || group >= kGroups) return word::kInvalidAxis;
  const std::uint16_t members = card.groups[group].members;
  if (members == 0 || members > 63) return word::kAxisNotAssigned;
  // One member stands for the whole group, the lowest set bit: members 0x06 posts 0x02.
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << std::countr_zero(members));
  int first = 0;
  const std::uint16_t reserved = card.mailbox.Reserve(1, &first);
  if (reserved != word::kSuccess) return reserved;
  const std::uint16_t posted = card.mailbox.Post(first, DSP_CMD_CONTI_INTERP_END, 1, &bit);
  if (posted != word::kSuccess) {
    card.mailbox.Release(first, 1);
    return posted;
  }
  *slot = first;
  return word::kSuccess;
}

void EndFinishedGroupsLocked(CardContext& card) {
  RefreshGroupTableLocked(card);
  for (int g = 0; g < kGroups; ++g) {
    const GroupEntry& entry = card.groups[g];
    if ((entry.status1 & 1) == 0 || (entry.status2 & 1) == 0) continue;
    int slot = 0;
    if (!card.queue.Empty()) {
      // A second word of 0x0001 has a zero high byte and is skipped here; 0x0101 goes on to free
      // the queue.
      if ((entry.status2 >> 8) == 0) continue;  // ran dry: the feeder is still filling the queue
      card.queue.FreeAll();
      PostGroupEndLocked(card, g, &slot);
      continue;
    }
    if (PostGroupEndLocked(card, g, &slot) == word::kSuccess) card.queue.count = 0;
  }
}

}  // namespace ro730::driver
