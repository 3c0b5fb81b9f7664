/*
 * Holds the latest move in the staging fields and queues it when the next one arrives, with that
 * move's start speed as its end speed. A move that starts above the held move's maximum empties
 * the queue and ends the group's interpolation instead.
 */
#include "sources/driver/conti_staging.h"

#include <mutex>

#include "sources/driver/axis_checks.h"
#include "sources/driver/conti_feed.h"
#include "sources/driver/dsp_commands.h"
#include "sources/driver/reservation.h"

namespace ro730::driver {
namespace {

std::uint32_t Dword(const PathStagingRecord& r, int low) {
  return r.params[low] | (static_cast<std::uint32_t>(r.params[low + 1]) << 16);
}

constexpr int kRequestWords = 31;

}  // namespace

std::uint16_t StageQueuedMove(CardContext& card, std::uint32_t mask, const std::uint16_t* request_words,
                              const PathStagingRecord& part1, const PathStagingRecord& part2) {
  ContiStaging& s = card.staging;
  {
    std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
    if (card.queue.count >= 0x8000) return RO730KE_ContiInterpListFull;
    // For example, a start of 120.0f (0x42F00000) after a maximum of 100.0f (0x42C80000) is
    // refused; equal speeds pass.
    if (s.part1.valid != 0 && Dword(part1, 2) > Dword(s.part1, 4)) {
      card.queue.FreeAll();
    } else {
      // Every record of the step is queued, or none (a node that cannot be allocated refuses the move).
      PathStagingRecord previous = s.part1;
      // Patched in a copy, so a failed queueing leaves the staged move unchanged.
      previous.params[6] = part1.params[2];
      previous.params[7] = part1.params[3];
      const PathStagingRecord* records[2 + 10];
      int n = 0;
      // At most 1 + 1 + 10 records, the array's size. With nothing staged, n stays 0 and the move
      // is only held.
      if (s.part1.valid != 0) records[n++] = &previous;
      if (s.part2.valid != 0) records[n++] = &s.part2;
      for (int i = 0; i < s.path_count && i < static_cast<int>(s.path.size()); ++i) records[n++] = &s.path[i];
      const std::uint16_t queued = QueueRecordsLocked(card, records, n);
      if (queued != word::kSuccess) return queued;
      s.path_count = 0;
      s.part1 = part1;
      s.part2 = part2;
      for (int k = 0; k < kRequestWords; ++k) s.held_request[k] = request_words[k];
      return word::kSuccess;
    }
  }
  Answer unused;
  // Called with the lock already left. Its result is dropped, since the speed error is answered
  // either way.
  ContiInterpEnd(card, mask, &unused);
  return kContiInterpSpeedExceeded;
}

std::uint16_t ContiInterpEnd(CardContext& card, std::uint32_t mask, Answer* answer) {
  int first = 0;
  const std::uint16_t reserved = ReserveMailboxSlots(card, mask, 1, &first);
  if (reserved == word::kRegroupNeeded) {
    card.mailbox.PostNops(first, 1 + CountRegroupSlots(card, mask));
    return word::kGroupMismatch;
  }
  if (reserved != word::kSuccess) return reserved;
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(mask, &axis);
  if (w != word::kSuccess) {
    // The slot is already reserved here, so each failure from now on must fill it with a NOP.
    card.mailbox.PostNops(first, 1);
    return w;
  }
  // Only the lowest axis of the mask is sent, as a bit: 0x0C gives 0x04.
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << axis);
  const std::uint16_t posted = card.mailbox.Post(first, DSP_CMD_CONTI_INTERP_END, 1, &bit);
  if (posted != word::kSuccess) {
    card.mailbox.PostNops(first, 1);
    return posted;
  }
  answer->Posted(wait::kOneSlot, first);
  return word::kSuccess;
}

}  // namespace ro730::driver
