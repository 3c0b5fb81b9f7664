/*
 * Writes and deletes the program's registry keys by walking one table, kScript, so both directions
 * cover the same keys. Registration stops at the first failure and leaves earlier keys in place;
 * removal carries on through the table, and its error text is that of the last failure.
 */
#include "operator/app_registration.h"

#include "platform/os/last_error.h"
#include "platform/os/registry.h"

namespace ro730::op {
namespace {

// The registration script: the keys below "AppID" with their one string value each.
struct ScriptKey {
  const char* subkey;
  const char* value_name;  // "" = the key's default value
  const char* value;
};

constexpr ScriptKey kScript[] = {
    {"{98F00EBE-729C-4491-B80F-1C1122B19194}", "", "RO730_MotionDemo"},
    {"RO730_MotionDemo.EXE", "AppID", kAppId},
};

std::string KeyPath(const ScriptKey& key) { return std::string(kAppIdKey) + "\\" + key.subkey; }

// Returns false in every case so that callers can return or assign it directly; the text reads
// like "cannot write AppID\RO730_MotionDemo.EXE (error 5)".
bool Fail(std::string* error, const std::string& why, std::int32_t code) {
  if (error != nullptr) *error = why + " (error " + std::to_string(code) + ")";
  return false;
}

}  // namespace

bool RegisterAppId(std::string* error) {
  for (const ScriptKey& row : kScript) {
    os::RegKey key = os::kInvalidRegKey;
    std::int32_t rc = os::RegCreateKey(os::kClassesRoot, KeyPath(row), &key);
    if (rc != 0) return Fail(error, "cannot create " + KeyPath(row), rc);
    rc = os::RegSetString(key, row.value_name, row.value);
    // Closed before rc is tested, so a failed write does not leak the key.
    os::RegCloseKey(key);
    if (rc != 0) return Fail(error, "cannot write " + KeyPath(row), rc);
  }
  return true;
}

bool UnregisterAppId(std::string* error) {
  bool ok = true;
  for (const ScriptKey& row : kScript) {
    const std::int32_t rc = os::RegDeleteKey(os::kClassesRoot, KeyPath(row));
    if (rc != 0 && rc != static_cast<std::int32_t>(os::kErrorFileNotFound)) ok = Fail(error, "cannot remove " + KeyPath(row), rc);
  }
  return ok;
}

}  // namespace ro730::op
