// Registry keys and values as user mode sees them, on the kernel's one registry store (platform/kernel).
//
// Contract:
// - Keys are opened from a root: kClassesRoot (the store's "SOFTWARE\Classes") or kLocalMachine (the store's
//   top, where the device keys live). Paths use backslashes and compare without regard to case.
// - Results are the error numbers of last_error.h: 0 on success, kErrorFileNotFound for a missing key or value,
//   kErrorInvalidParameter for a value of the other type, kErrorInvalidHandle for a bad key, kErrorAccessDenied
//   for a write through a key opened read-only; a write the store refuses answers its status's number.
// - Keys are opaque handles; each open or create is ended with RegCloseKey.
#pragma once

#include <cstdint>
#include <string>

namespace ro730::os {

using RegKey = std::uint64_t;
inline constexpr RegKey kInvalidRegKey = 0;
inline constexpr RegKey kClassesRoot = 0x80000000;
inline constexpr RegKey kLocalMachine = 0x80000002;

enum class RegAccess { kRead, kReadWrite };

// Opens an existing key.
std::int32_t RegOpenKey(RegKey root, const std::string& subkey, RegAccess access, RegKey* key);
// Opens the key, creating it (and the keys above it) when missing; always read-write.
std::int32_t RegCreateKey(RegKey root, const std::string& subkey, RegKey* key);
std::int32_t RegCloseKey(RegKey key);

std::int32_t RegQueryDword(RegKey key, const std::string& name, std::uint32_t* value);
// `name` empty: the key's default value.
std::int32_t RegQueryString(RegKey key, const std::string& name, std::string* value);
std::int32_t RegSetDword(RegKey key, const std::string& name, std::uint32_t value);
std::int32_t RegSetString(RegKey key, const std::string& name, const std::string& value);
// Deletes `subkey` of `root` with everything below it; kErrorFileNotFound when it is not there.
std::int32_t RegDeleteKey(RegKey root, const std::string& subkey);

// The store path a key stands for (tests and diagnostics); empty for a bad key.
std::string RegKeyPath(RegKey key);

}  // namespace ro730::os
