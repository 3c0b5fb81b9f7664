// The pseudo-random generator of the Windows C runtime, which the firmware container's key derivation and the
// textured buttons rely on for their exact sequences. glibc's rand() gives a different sequence, so nothing in
// the tree may call std::rand() where one of these sequences is meant.
//
// The generator: x := x * 214013 + 2531011 (mod 2^32); each draw returns (x >> 16) & 0x7FFF, 0..32767.
// From seed 1 the first draws are 41, 18467, 6334, 26500, 19169.
//
// Contract:
// - Rand is a plain value: each object is its own generator, starting at seed 1 until Seed() is called.
//   Code that needs a repeatable sequence (a key derivation) should own a Rand rather than use the thread's.
// - crt_srand()/crt_rand() work on the calling thread's generator, as the multithreaded Windows runtime keeps
//   it: every thread has its own state, and a thread that never called crt_srand() starts from seed 1. One
//   thread's draws never change another thread's sequence.
#pragma once

#include <cstdint>

namespace ro730::crt {

// Largest value a draw returns.
inline constexpr int kRandMax = 0x7FFF;

class Rand {
 public:
  Rand() = default;
  explicit Rand(std::uint32_t seed) : state_(seed) {}

  // Restarts the sequence from the seed.
  void Seed(std::uint32_t seed) { state_ = seed; }

  // Advances the generator and returns the next value, 0..kRandMax.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t state_ = 1;
};

// Seeds the calling thread's generator.
void crt_srand(unsigned int seed);

// Draws from the calling thread's generator.
int crt_rand();

}  // namespace ro730::crt
