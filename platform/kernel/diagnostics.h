// The error log, debug output and delays.
//
// Contract:
// - WriteErrorLogEntry() records the entry; ErrorLogEntries() answers every entry so far in the order written.
// - DebugPrint() records the formatted text as it stands (drivers put their own prefix, e.g. "RO730: ");
//   DebugOutput() answers the texts in order. With RO730_KERNEL_DEBUG set in the environment the texts also
//   go to stderr.
// - Delays wait through CurrentClock(): on a virtual clock they advance it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/status.h"

namespace ro730::kernel {

struct DeviceObject;

struct ErrorLogEntry {
  DeviceObject* device = nullptr;
  std::uint8_t major_function = 0;
  std::uint32_t error_code = 0;
  NtStatus final_status = kStatusSuccess;
  std::vector<std::uint32_t> dump_data;
  std::vector<std::string> strings;
};

void WriteErrorLogEntry(const ErrorLogEntry& entry);
std::vector<ErrorLogEntry> ErrorLogEntries();

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> DebugOutput();

// Clears the log and the debug output (tests).
void ClearDiagnostics();

void StallExecution(std::uint32_t microseconds);
void DelayExecution(std::int64_t nanoseconds);

}  // namespace ro730::kernel
