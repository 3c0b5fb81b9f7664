// The continuous-interpolation queue of a card and the staging of the latest queued move: the records the
// driver posts later, on the feeder's requests. The requests and the DPC use it under the card's
// SharedStateLock.
#pragma once

#include <array>
#include <cstdint>
#include <list>

namespace ro730::driver {

// One staged or queued command: code, 14 words, valid word (1 when the record holds a command).
struct PathStagingRecord {
  std::uint16_t code = 0;
  std::array<std::uint16_t, 14> params{};
  std::uint16_t valid = 0;
};

struct ContiQueueNode {
  std::uint16_t sequence = 0;
  PathStagingRecord record;
};

struct ContiQueue {
  std::list<ContiQueueNode> nodes;  // front = next to post; an empty list holds no memory
  std::uint16_t count = 0;          // contiCount

  bool Empty() const { return nodes.empty(); }
  // Frees every node; the counter goes to 0.
  void FreeAll() {
    nodes.clear();
    count = 0;
  }
};

struct ContiStaging {
  std::array<std::uint16_t, 31> held_request{};
  PathStagingRecord part1;
  PathStagingRecord part2;
  std::array<PathStagingRecord, 10> path{};
  std::uint8_t path_count = 0;

  void Clear() { *this = ContiStaging{}; }
};

class CardContext;

// The DPC's part on a DSP group event (a positive cause word): with the card's shared_state_lock held, refresh
// the group table and end continuous interpolation on the groups that ran out of queued commands. This
// build refreshes the table only; the queue's routines take the group ends over.
void EndFinishedGroupsLocked(CardContext& card);

}  // namespace ro730::driver
