#include "platform/os/last_error.h"

namespace ro730::os {
namespace {
thread_local std::uint32_t last_error = 0;
}  // namespace

std::uint32_t GetLastError() { return last_error; }
void SetLastError(std::uint32_t error) { last_error = error; }

}  // namespace ro730::os
