/*
 * Values live in nested maps, first by normalised key path and then by lower-cased name, so
 * lookups ignore case while the first spelling of a name is kept for listing. Both typed setters
 * go through one private write, which consults the injected faults before it touches the maps.
 * Each public operation ends up taking the same non-recursive mutex once, so code that holds it
 * must not call another member that locks.
 */
#include "platform/kernel/registry.h"

#include <algorithm>
#include <cctype>

namespace ro730::kernel {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Trailing backslashes are dropped as well as case, so "Soft\App\" and "soft\app" name one key.
// Every path passed in must go through here, or it would miss the stored form.
std::string NormalKey(const std::string& key) {
  std::string k = Lower(key);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

}  // namespace

NtStatus RegistryStore::Set(const std::string& key, const std::string& name, Value value) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string k = NormalKey(key);
  std::string n = Lower(name);
  // The fault for this exact value is tried first, then the one with an empty name that covers the
  // whole key, so the specific one wins. Returning here, before any key is created, keeps a failed
  // write from leaving empty keys behind.
  for (const auto& probe : {std::make_pair(k, n), std::make_pair(k, std::string())}) {
    auto fault = faults_.find(probe);
    if (fault != faults_.end()) return fault->second;
  }
  // Create the key and the keys above it.
  for (std::size_t at = k.find('\\'); at != std::string::npos; at = k.find('\\', at + 1)) keys_[k.substr(0, at)];
  // The loop above makes only the parents: for "a\b\c" it creates "a" and "a\b", and this line
  // creates "a\b\c" itself.
  auto& values = keys_[k];
  auto it = values.find(n);
  if (it == values.end()) {
    values.emplace(n, Named{name, std::move(value)});
  } else {
    // Only the value is replaced, which may change its type; the name keeps its first spelling.
    it->second.value = std::move(value);
  }
  return kStatusSuccess;
}

NtStatus RegistryStore::SetDword(const std::string& key, const std::string& name, std::uint32_t value) {
  return Set(key, name, value);
}

NtStatus RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value) {
  return Set(key, name, value);
}

NtStatus RegistryStore::ReadDword(const std::string& key, const std::string& name, std::uint32_t* value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto k = keys_.find(NormalKey(key));
  if (k == keys_.end()) return kStatusObjectNameNotFound;
  auto v = k->second.find(Lower(name));
  if (v == k->second.end()) return kStatusObjectNameNotFound;
  // The type is checked before the variant is read, since a mismatched std::get would throw. On
  // every failure the caller's output is left untouched.
  if (!std::holds_alternative<std::uint32_t>(v->second.value)) return kStatusInvalidParameter;
  *value = std::get<std::uint32_t>(v->second.value);
  return kStatusSuccess;
}

NtStatus RegistryStore::ReadString(const std::string& key, const std::string& name, std::string* value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto k = keys_.find(NormalKey(key));
  if (k == keys_.end()) return kStatusObjectNameNotFound;
  auto v = k->second.find(Lower(name));
  if (v == k->second.end()) return kStatusObjectNameNotFound;
  if (!std::holds_alternative<std::string>(v->second.value)) return kStatusInvalidParameter;
  *value = std::get<std::string>(v->second.value);
  return kStatusSuccess;
}

bool RegistryStore::KeyExists(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.count(NormalKey(key)) != 0;
}

void RegistryStore::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string k = NormalKey(key);
  for (auto it = keys_.begin(); it != keys_.end();) {
    // The character after the prefix must be a backslash, so deleting "a\b" takes "a\b\c" but
    // leaves "a\bc". The whole map is scanned because a subtree need not be contiguous: "a\b 2"
    // sorts between "a\b" and "a\b\c".
    bool below = it->first == k || (it->first.size() > k.size() && it->first.compare(0, k.size(), k) == 0 &&
                                    it->first[k.size()] == '\\');
    it = below ? keys_.erase(it) : std::next(it);
  }
}

std::vector<std::string> RegistryStore::ValueNames(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  auto k = keys_.find(NormalKey(key));
  if (k != keys_.end()) {
    for (const auto& [lower, named] : k->second) names.push_back(named.name);
  }
  return names;
}

void RegistryStore::FailWrites(const std::string& key, const std::string& name, NtStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The key need not exist yet, and a second call for the same pair replaces the status.
  faults_[{NormalKey(key), Lower(name)}] = status;
}

void RegistryStore::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

void RegistryStore::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_.clear();
  faults_.clear();
}

RegistryStore& Registry() {
  static RegistryStore store;
  return store;
}

}  // namespace ro730::kernel
