/*
 * Gives user-mode style handles to paths in the kernel's registry store. An open key is only a
 * path and a write flag in open_keys, under keys_mutex; values stay in the store. Opening or
 * creating joins a root's path with a subkey and records the result, and the value calls fetch
 * that record and pass its path to the store. Store statuses are turned into Win32 error numbers
 * by Win32().
 */
#include "platform/os/registry.h"

#include <map>
#include <mutex>

#include "platform/kernel/registry.h"
#include "platform/kernel/status.h"

namespace ro730::os {
namespace {

// Holds no link to the store's key, so a handle outlives the deletion of its key and later calls
// act on whatever is at that path then.
struct OpenKey {
  std::string path;
  bool writable = false;
};

std::mutex keys_mutex;
std::map<RegKey, OpenKey> open_keys;
// Starts above kInvalidRegKey and below the two predefined roots. Numbers are not reused after a
// close, so a closed handle does not come to mean a newer key.
RegKey next_key = 0x1000;

std::int32_t Win32(kernel::NtStatus status) { return static_cast<std::int32_t>(kernel::Win32ErrorFromStatus(status)); }

// Accepts a predefined root or any open handle, which lets callers open a subkey relative to a key
// they hold. kLocalMachine gives an empty path, the top of the store, so failure is told by the
// result and not by an empty path.
bool RootPath(RegKey root, std::string* path) {
  if (root == kClassesRoot) {
    *path = "SOFTWARE\\Classes";
    return true;
  }
  if (root == kLocalMachine) {
    path->clear();
    return true;
  }
  std::lock_guard<std::mutex> lock(keys_mutex);
  auto it = open_keys.find(root);
  if (it == open_keys.end()) return false;
  *path = it->second.path;
  return true;
}

std::string Join(const std::string& base, const std::string& subkey) {
  // Outer backslashes are dropped to avoid doubled separators: "SOFTWARE\Classes" with "\CLSID\"
  // gives "SOFTWARE\Classes\CLSID". If either side is empty the other stands alone, without a
  // separator.
  std::string tail = subkey;
  while (!tail.empty() && tail.front() == '\\') tail.erase(tail.begin());
  while (!tail.empty() && tail.back() == '\\') tail.pop_back();
  if (base.empty()) return tail;
  if (tail.empty()) return base;
  return base + "\\" + tail;
}

RegKey NewKey(const std::string& path, bool writable) {
  std::lock_guard<std::mutex> lock(keys_mutex);
  RegKey key = next_key++;
  open_keys[key] = OpenKey{path, writable};
  return key;
}

// Copies the record out, so the store is called without keys_mutex held and another thread may
// close the key meanwhile.
bool Lookup(RegKey key, OpenKey* out) {
  std::lock_guard<std::mutex> lock(keys_mutex);
  auto it = open_keys.find(key);
  if (it == open_keys.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace

std::int32_t RegOpenKey(RegKey root, const std::string& subkey, RegAccess access, RegKey* key) {
  std::string base;
  if (key == nullptr || !RootPath(root, &base)) return static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
  std::string path = Join(base, subkey);
  // An empty path is the store's top and is opened without asking whether it exists.
  if (!path.empty() && !kernel::Registry().KeyExists(path)) {
    *key = kInvalidRegKey;
    return static_cast<std::int32_t>(kernel::kErrorFileNotFound);
  }
  *key = NewKey(path, access == RegAccess::kReadWrite);
  return 0;
}

// Succeeds without checking the store, so the handle may stand for a path where no key exists yet.
std::int32_t RegCreateKey(RegKey root, const std::string& subkey, RegKey* key) {
  std::string base;
  if (key == nullptr || !RootPath(root, &base)) return static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
  // The store makes a key when a value is first written under it.
  *key = NewKey(Join(base, subkey), true);
  return 0;
}

std::int32_t RegCloseKey(RegKey key) {
  std::lock_guard<std::mutex> lock(keys_mutex);
  // erase reports how many records it removed, so closing twice fails. Predefined roots are not in
  // the map and give the same error.
  return open_keys.erase(key) == 1 ? 0 : static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
}

std::int32_t RegQueryDword(RegKey key, const std::string& name, std::uint32_t* value) {
  OpenKey open;
  // Lookup knows only opened keys, so a predefined root must be opened before its values can be
  // read or written. The handle is checked before the output pointer, which decides the error when
  // both are bad.
  if (!Lookup(key, &open)) return static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
  if (value == nullptr) return static_cast<std::int32_t>(kernel::kErrorInvalidParameter);
  return Win32(kernel::Registry().ReadDword(open.path, name, value));
}

std::int32_t RegQueryString(RegKey key, const std::string& name, std::string* value) {
  OpenKey open;
  if (!Lookup(key, &open)) return static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
  if (value == nullptr) return static_cast<std::int32_t>(kernel::kErrorInvalidParameter);
  return Win32(kernel::Registry().ReadString(open.path, name, value));
}

std::int32_t RegSetDword(RegKey key, const std::string& name, std::uint32_t value) {
  OpenKey open;
  if (!Lookup(key, &open)) return static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
  // Refused here, before the store is asked; only keys from RegCreateKey or opened with kReadWrite
  // get past.
  if (!open.writable) return static_cast<std::int32_t>(kernel::kErrorAccessDenied);
  return Win32(kernel::Registry().SetDword(open.path, name, value));
}

std::int32_t RegSetString(RegKey key, const std::string& name, const std::string& value) {
  OpenKey open;
  if (!Lookup(key, &open)) return static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
  if (!open.writable) return static_cast<std::int32_t>(kernel::kErrorAccessDenied);
  return Win32(kernel::Registry().SetString(open.path, name, value));
}

std::int32_t RegDeleteKey(RegKey root, const std::string& subkey) {
  std::string base;
  if (!RootPath(root, &base)) return static_cast<std::int32_t>(kernel::kErrorInvalidHandle);
  std::string path = Join(base, subkey);
  // A subkey that is empty or only backslashes joins to the base itself, and deleting that would
  // take the root with everything below it.
  if (path.empty() || path == base) return static_cast<std::int32_t>(kernel::kErrorAccessDenied);
  if (!kernel::Registry().KeyExists(path)) return static_cast<std::int32_t>(kernel::kErrorFileNotFound);
  kernel::Registry().DeleteKey(path);
  return 0;
}

std::string RegKeyPath(RegKey key) {
  std::string path;
  // kLocalMachine also gives an empty string, since its path is the store's top; an empty result
  // alone does not prove a bad key.
  return RootPath(key, &path) ? path : std::string();
}

}  // namespace ro730::os
