/*
 * Keeps error log entries and debug texts in one process-wide store behind a single mutex, and
 * passes delays on to the current clock. Readers get copies taken under the lock, so a list
 * already handed out does not change while other threads keep writing.
 */
#include "platform/kernel/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/kernel/clock.h"

namespace ro730::kernel {
namespace {

struct Diagnostics {
  std::mutex mutex;
  std::vector<ErrorLogEntry> log;
  std::vector<std::string> debug;
};

Diagnostics& State() {
  static Diagnostics state;
  return state;
}

}  // namespace

void WriteErrorLogEntry(const ErrorLogEntry& entry) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().log.push_back(entry);
}

std::vector<ErrorLogEntry> ErrorLogEntries() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().log;
}

void DebugPrint(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut off; the buffer is terminated either way.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The echo happens before the lock is taken, so with several threads the order on stderr can
  // differ from the recorded order.
  if (std::getenv("RO730_KERNEL_DEBUG") != nullptr) std::fputs(buffer, stderr);
  std::lock_guard<std::mutex> lock(State().mutex);
  State().debug.emplace_back(buffer);
}

std::vector<std::string> DebugOutput() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().debug;
}

void ClearDiagnostics() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().log.clear();
  State().debug.clear();
}

void StallExecution(std::uint32_t microseconds) {
  // The cast comes before the multiplication, so the product is formed in Nanoseconds: 5
  // microseconds become 5000.
  CurrentClock().SleepFor(static_cast<Nanoseconds>(microseconds) * 1000);
}

void DelayExecution(std::int64_t nanoseconds) { CurrentClock().SleepFor(nanoseconds); }

}  // namespace ro730::kernel
