/*
 * Compares the generator with fixed sequences and with the recurrence x = x * 214013 + 2531011,
 * whose bits 16 to 30 are each draw. The Rand tests use objects that hold their own state, while
 * crt_srand and crt_rand work on a state kept per thread, which the last test shows with a second
 * thread.
 */
#include "platform/crt/rand.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ro730::crt {
namespace {

struct SeedCase {
  std::uint32_t seed;
  std::vector<int> first;
};

// Sequences of the Windows runtime's rand() after srand(seed).
TEST(Rand, KnownSequencesFromSeed) {
  const SeedCase cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}},
      {0xFFFFFFFFu, {35, 29739, 3374, 11141}},
  };
  for (const SeedCase& c : cases) {
    Rand r(c.seed);
    for (size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(r.Next(), c.first[i]) << "seed " << c.seed << " draw " << i;
    }
  }
}

TEST(Rand, DefaultsToSeedOneAndReseedRestarts) {
  Rand r;
  EXPECT_EQ(r.Next(), 41);
  EXPECT_EQ(r.Next(), 18467);
  r.Seed(1);
  EXPECT_EQ(r.Next(), 41);
}

TEST(Rand, MatchesTheRecurrenceOverManyDraws) {
  Rand r(12345);
  std::uint32_t x = 12345;
  for (int i = 0; i < 100000; ++i) {
    // Unsigned wrap-around at 32 bits is part of the recurrence. From seed 1, x becomes 2745024,
    // and 2745024 >> 16 is 41, the first draw.
    x = x * 214013u + 2531011u;
    const int v = r.Next();
    ASSERT_EQ(v, static_cast<int>((x >> 16) & 0x7FFF));
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandMax);
  }
}

TEST(CrtRand, EachThreadHasItsOwnGeneratorStartingAtSeedOne) {
  crt_srand(0);
  EXPECT_EQ(crt_rand(), 38);
  std::vector<int> other;
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) other.push_back(crt_rand());
  });
  t.join();
  EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334}));
  // The other thread's draws left this thread's sequence alone.
  EXPECT_EQ(crt_rand(), 7719);
  crt_srand(1);
  EXPECT_EQ(crt_rand(), 41);
}

}  // namespace
}  // namespace ro730::crt
