/*
 * Converts between the callers' units and the nanoseconds of the kernel clock, which is looked up
 * again at each call.
 */
#include "platform/os/time.h"

#include <thread>

#include "platform/kernel/clock.h"

namespace ro730::os {

void Sleep(std::uint32_t milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // The cast comes before the multiplication: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
  kernel::CurrentClock().SleepFor(static_cast<kernel::Nanoseconds>(milliseconds) * 1'000'000);
}

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(kernel::CurrentClock().Now() / 1'000'000); }

bool QueryPerformanceCounter(std::int64_t* out) {
  if (out == nullptr) return false;
  *out = kernel::CurrentClock().Now() / (1'000'000'000 / kPerformanceFrequency);
  return true;
}

bool QueryPerformanceFrequency(std::int64_t* out) {
  if (out == nullptr) return false;
  *out = kPerformanceFrequency;
  return true;
}

}  // namespace ro730::os
