// The operating-system version the programs ask for.
//
// Contract: GetOsVersion answers a current NT-family system (10.0) unless a test has put another version in
// force with ScopedOsVersion; the override is process-wide and nests.
#pragma once

#include <cstdint>

namespace ro730::os {

inline constexpr std::uint32_t kPlatformWindows9x = 1;  // the 95/98/Me family
inline constexpr std::uint32_t kPlatformNt = 2;

struct OsVersion {
  std::uint32_t major = 10;
  std::uint32_t minor = 0;
  std::uint32_t build = 19045;
  std::uint32_t platform = kPlatformNt;
};

OsVersion GetOsVersion();

class ScopedOsVersion {
 public:
  explicit ScopedOsVersion(const OsVersion& version);
  ~ScopedOsVersion();
  ScopedOsVersion(const ScopedOsVersion&) = delete;
  ScopedOsVersion& operator=(const ScopedOsVersion&) = delete;

 private:
  bool had_previous_;
  OsVersion previous_;
};

}  // namespace ro730::os
