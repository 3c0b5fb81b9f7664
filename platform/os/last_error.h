// The calling thread's last error number, set by the services that fail with a false or invalid result.
//
// Contract: thread-local; a service that fails sets it; a service that succeeds leaves it as it was unless its
// contract says otherwise. The numbers are the system's error numbers; device requests map the kernel's
// statuses onto them through the kernel's one table, so any of that table's numbers may appear.
#pragma once

#include <cstdint>

namespace ro730::os {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorBadCommand = 22;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorBusy = 170;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;

std::uint32_t GetLastError();
void SetLastError(std::uint32_t error);

}  // namespace ro730::os
