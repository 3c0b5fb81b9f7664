/*
 * Answers the version from one process-wide override under version_mutex, or from OsVersion's
 * defaults when none is in force. Each ScopedOsVersion saves the state it found and restores it,
 * so scopes must end in reverse order.
 */
#include "platform/os/os_version.h"

#include <mutex>

namespace ro730::os {
namespace {
std::mutex version_mutex;
bool overridden = false;
OsVersion override_version;
}  // namespace

OsVersion GetOsVersion() {
  std::lock_guard<std::mutex> lock(version_mutex);
  return overridden ? override_version : OsVersion{};
}

ScopedOsVersion::ScopedOsVersion(const OsVersion& version) {
  std::lock_guard<std::mutex> lock(version_mutex);
  // The flag is saved with the value, so ending the outermost scope brings the defaults back.
  had_previous_ = overridden;
  previous_ = override_version;
  overridden = true;
  override_version = version;
}

ScopedOsVersion::~ScopedOsVersion() {
  std::lock_guard<std::mutex> lock(version_mutex);
  overridden = had_previous_;
  override_version = previous_;
}

}  // namespace ro730::os
