/*
 * Exercises the real clock, the virtual clock and the scoped choice of the current one. Virtual
 * time moves only through Advance and SleepFor, which then pass the new time to the listeners. A
 * ScopedClock makes its clock current and puts the previous one back when its scope ends.
 */
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace ro730::kernel {
namespace {

TEST(ClockTest, RealClockIsCurrentByDefaultAndMonotonic) {
  EXPECT_EQ(&CurrentClock(), &RealClock());
  EXPECT_FALSE(RealClock().IsVirtual());
  Nanoseconds a = RealClock().Now();
  RealClock().SleepFor(1000);
  EXPECT_GE(RealClock().Now(), a + 1000);
}

TEST(ClockTest, VirtualClockMovesOnlyWhenTold) {
  VirtualClock clock;
  EXPECT_EQ(clock.Now(), 0);
  clock.Advance(5);
  EXPECT_EQ(clock.Now(), 5);
  clock.SleepFor(1'000'000);
  EXPECT_EQ(clock.Now(), 1'000'005);
  EXPECT_TRUE(clock.IsVirtual());
}

TEST(ClockTest, ListenersRunInOrderWithNewTimeAndCanBeRemoved) {
  VirtualClock clock;
  std::vector<std::pair<int, Nanoseconds>> seen;
  int first = clock.AddListener([&](Nanoseconds now) { seen.emplace_back(1, now); });
  clock.AddListener([&](Nanoseconds now) { seen.emplace_back(2, now); });
  clock.SleepFor(10);
  clock.RemoveListener(first);
  clock.Advance(3);
  // The sleep to 10 reaches both listeners in the order they were added; the advance to 13 reaches
  // only the one left.
  std::vector<std::pair<int, Nanoseconds>> want{{1, 10}, {2, 10}, {2, 13}};
  EXPECT_EQ(seen, want);
}

TEST(ClockTest, ListenerMayReadTheClock) {
  VirtualClock clock;
  Nanoseconds read = -1;
  // The time must be updated before listeners run, and Now must be callable from inside one.
  clock.AddListener([&](Nanoseconds) { read = clock.Now(); });
  clock.Advance(7);
  EXPECT_EQ(read, 7);
}

TEST(ClockTest, ScopedClockInstallsAndRestoresNested) {
  VirtualClock outer, inner;
  {
    ScopedClock a(outer);
    EXPECT_EQ(&CurrentClock(), &outer);
    {
      ScopedClock b(inner);
      EXPECT_EQ(&CurrentClock(), &inner);
      CurrentClock().SleepFor(4);
    }
    EXPECT_EQ(&CurrentClock(), &outer);
  }
  EXPECT_EQ(&CurrentClock(), &RealClock());
  EXPECT_EQ(inner.Now(), 4);
  EXPECT_EQ(outer.Now(), 0);
}

}  // namespace
}  // namespace ro730::kernel
