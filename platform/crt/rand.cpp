#include "platform/crt/rand.h"

namespace ro730::crt {
namespace {

// One generator per thread; a new thread's generator starts from seed 1.
Rand& ThreadRand() {
  thread_local Rand generator;
  return generator;
}

}  // namespace

void crt_srand(unsigned int seed) { ThreadRand().Seed(seed); }

int crt_rand() { return ThreadRand().Next(); }

}  // namespace ro730::crt
