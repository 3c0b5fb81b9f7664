// The registry store shared by the kernel (device keys written by drivers) and user mode (reads of device keys,
// keys the programs write such as AppID keys).
//
// Contract:
// - Keys are paths with backslashes, compared case-insensitively; value names likewise. Setting a value
//   creates its key and the keys above it.
// - Values are REG_DWORD or REG_SZ. Reads of a missing key or value give kStatusObjectNameNotFound, a read of
//   the other type kStatusInvalidParameter.
// - A test can make writes fail: FailWrites(key, name, status) makes every write of that value (name empty:
//   every value of that key) answer `status` and store nothing until ClearFaults().
// - All members are thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/kernel/status.h"

namespace ro730::kernel {

class RegistryStore {
 public:
  using Value = std::variant<std::uint32_t, std::string>;

  NtStatus SetDword(const std::string& key, const std::string& name, std::uint32_t value);
  NtStatus SetString(const std::string& key, const std::string& name, const std::string& value);
  NtStatus ReadDword(const std::string& key, const std::string& name, std::uint32_t* value) const;
  NtStatus ReadString(const std::string& key, const std::string& name, std::string* value) const;
  bool KeyExists(const std::string& key) const;
  // Removes the key, its values and every key below it.
  void DeleteKey(const std::string& key);
  // Names of the values of `key` as first written, sorted case-insensitively.
  std::vector<std::string> ValueNames(const std::string& key) const;

  void FailWrites(const std::string& key, const std::string& name, NtStatus status);
  void ClearFaults();
  // Removes everything (tests).
  void Clear();

 private:
  NtStatus Set(const std::string& key, const std::string& name, Value value);

  mutable std::mutex mutex_;
  struct Named {
    std::string name;  // as first written
    Value value;
  };
  std::map<std::string, std::map<std::string, Named>> keys_;  // by lower-cased key, lower-cased name
  std::map<std::pair<std::string, std::string>, NtStatus> faults_;
};

// The process-wide store.
RegistryStore& Registry();

}  // namespace ro730::kernel
