// Sleep, tick count and the performance counter, all read through the kernel's current clock
// (platform/kernel/clock.h), so that a test's virtual clock moves them.
//
// Contract: Sleep(ms) waits at least that long on the current clock (on a virtual clock it advances the clock
// and returns); Sleep(0) only yields. The performance counter counts 100 ns ticks of the current clock.
#pragma once

#include <cstdint>

namespace ro730::os {

inline constexpr std::int64_t kPerformanceFrequency = 10'000'000;  // ticks per second

void Sleep(std::uint32_t milliseconds);
// Milliseconds of the current clock, wrapping at 2^32.
std::uint32_t GetTickCount();
// Both return false (and leave *out) on a null pointer.
bool QueryPerformanceCounter(std::int64_t* out);
bool QueryPerformanceFrequency(std::int64_t* out);

}  // namespace ro730::os
