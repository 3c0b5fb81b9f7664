/*
 * Links command records to the tail of a card's queue and posts them from its head, up to two per
 * feed. Both sides work on the same list and counter under shared_state_lock, which the queueing
 * side expects to be held and the feeding side takes itself.
 */
#include "sources/driver/conti_feed.h"

#include <atomic>
#include <list>
#include <mutex>
#include <new>

#include "ro730/request.h"
#include "sources/driver/dsp_commands.h"

namespace ro730::driver {
namespace {

// Allocations left before the one that fails; -1: none fails.
std::atomic<int> g_allocations_before_failure{-1};

bool AllocationFails() {
  int left = g_allocations_before_failure.load();
  while (left >= 0) {
    // Set to 2, two calls pass, the third fails and leaves -1, which disarms the countdown. A lost
    // exchange reloads left and retries.
    if (g_allocations_before_failure.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

}  // namespace

void FailQueueNodeAllocationAfter(int successes) { g_allocations_before_failure.store(successes); }

std::uint16_t QueueRecordsLocked(CardContext& card, const PathStagingRecord* const* records, int count) {
  if (count <= 0) return word::kSuccess;
  // The whole batch must fit: at 0x7FFE two records are accepted, three refused.
  if (card.queue.count >= 0x8000 || card.queue.count + count > 0x8000) return RO730KE_ContiInterpListFull;
  std::list<ContiQueueNode> fresh;
  try {
    for (int i = 0; i < count; ++i) {
      if (AllocationFails()) throw std::bad_alloc();
      fresh.push_back(ContiQueueNode{static_cast<std::uint16_t>(card.queue.count + i), *records[i]});
    }
  } catch (const std::bad_alloc&) {
    return RO730KE_ContiInterpNoNode;
  }
  // Splicing relinks nodes without allocating, so it cannot fail halfway.
  card.queue.nodes.splice(card.queue.nodes.end(), fresh);
  card.queue.count = static_cast<std::uint16_t>(card.queue.count + count);
  return word::kSuccess;
}

std::uint16_t ContiInterpFeed(CardContext& card, Answer* answer) {
  if (card.global.busy_groups == 0) return RO730KE_ContiInterpNotStarted;
  // Declared before the lock guard because locals are destroyed in reverse order.
  std::list<ContiQueueNode> posted;  // freed when the lock is left
  std::lock_guard<SharedStateLock> lock(card.shared_state_lock);
  if (card.queue.Empty()) return RO730KE_ContiInterpListEmpty;
  int first = 0;
  const std::uint16_t reserved = card.mailbox.Reserve(2, &first);
  if (reserved != word::kSuccess) return reserved;
  const int second = NextSlot(first);

  // Takes the head out of the queue and posts it; a failed post puts it back.
  auto post_head = [&](int slot) {
    const ContiQueueNode& head = card.queue.nodes.front();
    const std::uint16_t w = card.mailbox.Post(slot, head.record.code, 14, head.record.params.data());
    if (w != word::kSuccess) return w;
    // Unlinked only after a successful post, so a failed one leaves the head queued.
    posted.splice(posted.end(), card.queue.nodes, card.queue.nodes.begin());
    if (card.queue.count > 0) --card.queue.count;
    return word::kSuccess;
  };

  std::uint16_t w = post_head(first);
  if (w != word::kSuccess) {
    card.mailbox.Release(first, 2);
    return w;
  }
  if (card.queue.Empty()) {
    card.mailbox.PostNops(second, 1);
    return RO730KE_ContiInterpNoNode;
  }
  w = post_head(second);
  if (w != word::kSuccess) {
    // The first command is already posted, so only the second slot gets a NOP; its node stays at
    // the head.
    card.mailbox.PostNops(second, 1);
    return w;
  }
  answer->Posted(wait::kSlotRange, first, second);
  return word::kSuccess;
}

}  // namespace ro730::driver
