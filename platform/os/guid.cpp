/*
 * Wraps the kernel's GUID parser and formatter by copying the four fields between the two types; a
 * failed parse leaves the caller's value untouched.
 */
#include "platform/os/guid.h"

#include "platform/kernel/guid.h"

namespace ro730::os {

bool ParseGuid(const std::string& text, Guid* guid) {
  kernel::Guid parsed;
  if (guid == nullptr || !kernel::ParseGuid(text, &parsed)) return false;
  *guid = Guid{parsed.data1, parsed.data2, parsed.data3, parsed.data4};
  return true;
}

std::string ToString(const Guid& guid) {
  return kernel::ToString(kernel::Guid{guid.data1, guid.data2, guid.data3, guid.data4});
}

}  // namespace ro730::os
