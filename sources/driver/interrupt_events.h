// The DPC's handling of a DSP group event: ends continuous interpolation on the groups whose chain has run
// out or was aborted. Declared with the queue (conti_queue.h: EndFinishedGroupsLocked); this header adds the
// end post the DPC uses while it holds the shared-state lock.
//
// Contract:
// - EndFinishedGroupsLocked(card) runs with card.shared_state_lock held (the DPC, or a test in its place).
//   It refreshes the group table and, for every group g with bit 0 set in both status words (892 + 24g,
//   894 + 24g): with queued nodes and a non-zero high byte of the second word (an abort) it frees the queue
//   and ends the group; with queued nodes and a zero high byte (the path ran dry while the feeder is still
//   feeding) it leaves the group alone; with an empty queue it ends the group and, when the end was posted,
//   sets the queue counter to 0. A failed end is skipped; the next group is still looked at.
// - PostGroupEndLocked() posts DSP_CMD_CONTI_INTERP_END for group g (whose members the table names, so no
//   regrouping is needed) into one slot it reserves; it never takes shared_state_lock and never waits.
#pragma once

#include <cstdint>

#include "sources/driver/card_context.h"

namespace ro730::driver {

std::uint16_t PostGroupEndLocked(CardContext& card, int group, int* slot);

}  // namespace ro730::driver
