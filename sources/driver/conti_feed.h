// The feeding side of the continuous-interpolation queue: linking records into the queue and posting the
// queued nodes two mailbox slots at a time.
//
// Contract:
// - QueueRecordsLocked() runs with the card's shared_state_lock held. It queues the records in order, all or
//   none: the nodes are allocated before any is linked, so a failed allocation leaves the queue and its
//   counter as they were and answers RO730KE_ContiInterpNoNode (0x8039). Each queued record takes the
//   counter's value as its sequence and adds 1; a counter of 0x8000 or more answers
//   RO730KE_ContiInterpListFull (0x803B).
// - ContiInterpFeed() runs in a request (request mutex held) with the card's global copies refreshed; it
//   takes shared_state_lock itself. It answers 0x8037 when no group is in continuous interpolation, 0x803A
//   on an empty queue, 0x8012 when two consecutive slots cannot be reserved (nothing left reserved), 0x8039
//   when only one node was left (it is posted with a NOP behind it), or kSuccess with {3, first, second}.
//   Unlinked nodes are freed after the lock is left.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

std::uint16_t QueueRecordsLocked(CardContext& card, const PathStagingRecord* const* records, int count);

std::uint16_t ContiInterpFeed(CardContext& card, Answer* answer);

// Test seam: after `successes` further node allocations the next one fails, once, as an exhausted pool
// would; -1 disarms it.
void FailQueueNodeAllocationAfter(int successes);

}  // namespace ro730::driver
