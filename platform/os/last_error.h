// The calling thread's last error number, set by the services that fail with a false or invalid result.
//
// Contract: thread-local; a service that fails sets it; a service that succeeds leaves it as it was unless its
// contract says otherwise. Numbers are the kernel's Win32 numbers (platform/kernel/status.h) and the few below.
#pragma once

#include <cstdint>

namespace ro730::os {

inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorInvalidData = 13;

std::uint32_t GetLastError();
void SetLastError(std::uint32_t error);

}  // namespace ro730::os
