// The continuous-interpolation requests through the dispatcher on the simulated card: building the words of
// queued moves, reading the queue counter and the axes' command counters, and running the card's DSP.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "sources/driver/conti_feed.h"
#include "sources/driver/interrupt_events.h"
#include "tests/sources/driver/routines/routine_fixture.h"

namespace ro730::driver::testing {

// The 31 request words of a line move: mask, T-curve, start, driving and end speed, acceleration twice, one
// float per axis in ascending axis order, direction words by axis, and the queue flag.
inline std::array<std::uint16_t, 31> LineWords(std::uint16_t mask, float start, float drive, float accel,
                                               std::initializer_list<float> values, std::uint16_t queue) {
  std::array<std::uint16_t, 31> p = SpeedWords(mask, start, drive, accel);
  int k = 12;
  auto v = values.begin();
  for (int a = 0; a < 6; ++a) {
    p[24 + a] = 0xFF;
    if ((mask & (1u << a)) == 0 || v == values.end()) continue;
    PutFloat(p, k, *v);
    p[24 + a] = *v >= 0 ? 1 : 0;
    k += 2;
    ++v;
  }
  p[30] = queue;
  return p;
}

// An arc (relative or absolute): centre and end of the two axes, direction 0 clockwise, 1 counter-clockwise.
inline std::array<std::uint16_t, 31> ArcWords(std::uint16_t mask, float start, float drive, float accel,
                                              std::pair<float, float> centre, std::pair<float, float> end,
                                              std::uint16_t direction, std::uint16_t queue) {
  std::array<std::uint16_t, 31> p = SpeedWords(mask, start, drive, accel);
  PutFloat(p, 12, centre.first);
  PutFloat(p, 14, centre.second);
  PutFloat(p, 18, end.first);
  PutFloat(p, 20, end.second);
  p[24] = direction;
  p[28] = queue;
  return p;
}

class ContiTest : public RoutineTest {
 protected:
  void TearDown() override { FailQueueNodeAllocationAfter(-1); }

  std::int32_t QueueCount() {
    Reply r = Send(0x664, {});
    EXPECT_EQ(r.result(), word::kSuccess);
    return r.answer(0);
  }
  float Counter(int axis) { return test.ReadF32(1104 + 128 * axis); }
  std::uint16_t BusyGroups() { return test.ReadWord(782); }
  // Puts the axes of `mask` into continuous interpolation through the request.
  void Configure(std::uint16_t mask) {
    Reply r = Send(0x660, {mask});
    ASSERT_EQ(r.result(), word::kSuccess);
    ASSERT_EQ(r.answer(0), wait::kOneSlot);
    ASSERT_EQ(DoneCheck(check::kOneSlot, r.answer(1)), word::kCommandDone);
    RefreshGroupTable(core);
  }
  // Runs the DSP until the group of `lead` has no motion (bounded).
  bool RunUntilIdle(int lead, int max_ticks = 200000) {
    for (int t = 0; t < max_ticks; t += 10) {
      test.Step(10);
      if (test.ReadWord(900 + 24 * lead) == 0xFFFF && (BusyGroups() & (1u << lead)) == 0) return true;
    }
    return false;
  }
  // Sends CONTINUE_START_NEXT until the queue is empty; answers how many feeds posted two nodes.
  int FeedAll(int bound = 10000) {
    int fed = 0;
    for (int i = 0; i < bound; ++i) {
      Reply r = Send(0x662, {});
      if (r.result() != word::kSuccess) {
        last_feed_word = r.result();
        return fed;
      }
      EXPECT_EQ(DoneCheck(check::kSlotRange, r.answer(1), r.answer(2)), word::kCommandDone);
      ++fed;
    }
    return fed;
  }
  // What the DPC does on a positive cause, with the lock held as there.
  void GroupEvent() {
    std::lock_guard<SharedStateLock> lock(core.shared_state_lock);
    EndFinishedGroupsLocked(core);
  }

  std::uint16_t last_feed_word = 0;
};

}  // namespace ro730::driver::testing
