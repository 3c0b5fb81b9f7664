// Status values of the kernel layer and their translation to the error numbers user mode reports.
//
// Contract:
// - NtStatus is a signed 32-bit value; IsError() is true for the error severity (top two bits set), IsSuccess()
//   for success and information severities.
// - Win32ErrorFromStatus() is the one table that turns a status into the error number GetLastError() shows
//   after a failed call; statuses not in the table map to ERROR_MR_MID_NOT_FOUND (317), as the system does.
#pragma once

#include <cstdint>

namespace ro730::kernel {

using NtStatus = std::int32_t;

constexpr NtStatus kStatusSuccess = 0x00000000;
constexpr NtStatus kStatusPending = 0x00000103;
constexpr NtStatus kStatusMoreProcessingRequired = static_cast<NtStatus>(0xC0000016);
constexpr NtStatus kStatusUnsuccessful = static_cast<NtStatus>(0xC0000001);
constexpr NtStatus kStatusNotImplemented = static_cast<NtStatus>(0xC0000002);
constexpr NtStatus kStatusInvalidHandle = static_cast<NtStatus>(0xC0000008);
constexpr NtStatus kStatusInvalidParameter = static_cast<NtStatus>(0xC000000D);
constexpr NtStatus kStatusNoSuchDevice = static_cast<NtStatus>(0xC000000E);
constexpr NtStatus kStatusInvalidDeviceRequest = static_cast<NtStatus>(0xC0000010);
constexpr NtStatus kStatusAccessDenied = static_cast<NtStatus>(0xC0000022);
constexpr NtStatus kStatusBufferTooSmall = static_cast<NtStatus>(0xC0000023);
constexpr NtStatus kStatusObjectNameNotFound = static_cast<NtStatus>(0xC0000034);
constexpr NtStatus kStatusDeletePending = static_cast<NtStatus>(0xC0000056);
constexpr NtStatus kStatusInsufficientResources = static_cast<NtStatus>(0xC000009A);
constexpr NtStatus kStatusDeviceNotReady = static_cast<NtStatus>(0xC00000A3);
constexpr NtStatus kStatusNotSupported = static_cast<NtStatus>(0xC00000BB);
constexpr NtStatus kStatusInvalidDeviceState = static_cast<NtStatus>(0xC0000184);
constexpr NtStatus kStatusIoDeviceError = static_cast<NtStatus>(0xC0000185);
constexpr NtStatus kStatusDeviceBusy = static_cast<NtStatus>(0x80000011);
constexpr NtStatus kStatusPowerStateInvalid = static_cast<NtStatus>(0xC00002D3);
constexpr NtStatus kStatusTimeout = 0x00000102;

constexpr bool IsSuccess(NtStatus s) { return s >= 0; }
constexpr bool IsError(NtStatus s) { return (static_cast<std::uint32_t>(s) >> 30) == 3; }

// Win32 error numbers used by the table.
constexpr std::uint32_t kErrorSuccess = 0;
constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorNotReady = 21;
constexpr std::uint32_t kErrorBadCommand = 22;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorNotSupported = 50;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorBusy = 170;
constexpr std::uint32_t kErrorMrMidNotFound = 317;
constexpr std::uint32_t kErrorIoPending = 997;
constexpr std::uint32_t kErrorIoDevice = 1117;
constexpr std::uint32_t kErrorDeviceRemoved = 1617;
constexpr std::uint32_t kErrorNoSystemResources = 1450;
constexpr std::uint32_t kErrorTimeout = 1460;

struct StatusErrorPair {
  NtStatus status;
  std::uint32_t error;
};

// The translation table, in the order the statuses are declared above.
inline constexpr StatusErrorPair kStatusToWin32[] = {
    {kStatusSuccess, kErrorSuccess},
    {kStatusPending, kErrorIoPending},
    {kStatusTimeout, kErrorTimeout},
    {kStatusUnsuccessful, kErrorGenFailure},
    {kStatusNotImplemented, kErrorInvalidFunction},
    {kStatusInvalidHandle, kErrorInvalidHandle},
    {kStatusInvalidParameter, kErrorInvalidParameter},
    {kStatusNoSuchDevice, kErrorFileNotFound},
    {kStatusInvalidDeviceRequest, kErrorInvalidFunction},
    {kStatusAccessDenied, kErrorAccessDenied},
    {kStatusBufferTooSmall, kErrorInsufficientBuffer},
    {kStatusObjectNameNotFound, kErrorFileNotFound},
    {kStatusDeletePending, kErrorAccessDenied},
    {kStatusInsufficientResources, kErrorNoSystemResources},
    {kStatusDeviceNotReady, kErrorNotReady},
    {kStatusNotSupported, kErrorNotSupported},
    {kStatusInvalidDeviceState, kErrorBadCommand},
    {kStatusIoDeviceError, kErrorIoDevice},
    {kStatusDeviceBusy, kErrorBusy},
    {kStatusPowerStateInvalid, kErrorNotReady},
};

constexpr std::uint32_t Win32ErrorFromStatus(NtStatus status) {
  for (const auto& pair : kStatusToWin32) {
    if (pair.status == status) return pair.error;
  }
  return kErrorMrMidNotFound;
}

}  // namespace ro730::kernel
