/*
 * Keeps one error number for each thread, so a failure on one thread cannot overwrite the number
 * another is about to read. The assertions stop the build when a listed number differs from the
 * kernel's. kErrorInvalidData and kErrorNoMoreItems are not among those compared.
 */
#include "platform/os/last_error.h"

#include "platform/kernel/status.h"

namespace ro730::os {

// The numbers shared with the kernel's status table must be the table's.
static_assert(kErrorSuccess == kernel::kErrorSuccess);
static_assert(kErrorInvalidFunction == kernel::kErrorInvalidFunction);
static_assert(kErrorFileNotFound == kernel::kErrorFileNotFound);
static_assert(kErrorAccessDenied == kernel::kErrorAccessDenied);
static_assert(kErrorInvalidHandle == kernel::kErrorInvalidHandle);
static_assert(kErrorNotReady == kernel::kErrorNotReady);
static_assert(kErrorBadCommand == kernel::kErrorBadCommand);
static_assert(kErrorGenFailure == kernel::kErrorGenFailure);
static_assert(kErrorInvalidParameter == kernel::kErrorInvalidParameter);
static_assert(kErrorInsufficientBuffer == kernel::kErrorInsufficientBuffer);
static_assert(kErrorBusy == kernel::kErrorBusy);

namespace {
// A new thread starts at 0, which equals kErrorSuccess.
thread_local std::uint32_t last_error = 0;
}  // namespace

std::uint32_t GetLastError() { return last_error; }
void SetLastError(std::uint32_t error) { last_error = error; }

}  // namespace ro730::os
