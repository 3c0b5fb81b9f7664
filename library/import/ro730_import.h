// The programs' binding of the motion library: every export of ro730/exports.h resolved by its ordinal
// through the module loader (platform/os/module.h), which runs the library's process attach.
//
//   const ro730::Imports& api = ro730::Import();
//   if (!api.loaded()) { /* api.error() says why */ }
//   std::int16_t rc = api.ro730_open(card);
//
// Contract:
// - Import() loads "RO730DLL" on first use (thread-safe) and keeps it loaded for the life of the process.
// - Every member is callable: an export the library does not provide, or every export when the load
//   failed (a refused process attach included), is bound to a stand-in that calls nothing and returns
//   ERROR_GENERIC_FAILURE. missing() lists the names of the exports so bound; an empty list and loaded()
//   mean the program has the whole library.
// - LoadImports(name) binds a module of another name (tests); each call loads it once more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ro730.h"

namespace ro730 {

class Imports {
 public:
#define RO730_IMPORT_MEMBER(ordinal, name, ret, params) ret(RO730_CALL* name) params = nullptr;
  RO730_EXPORT_LIST(RO730_IMPORT_MEMBER)
#undef RO730_IMPORT_MEMBER

  bool loaded() const { return loaded_; }
  const std::string& error() const { return error_; }
  const std::vector<std::string>& missing() const { return missing_; }

 private:
  friend Imports LoadImports(const std::string& moduleName);
  bool loaded_ = false;
  std::string error_;
  std::vector<std::string> missing_;
};

// Loads `moduleName` and binds every export by ordinal as described above.
Imports LoadImports(const std::string& moduleName);

// The process's binding of RO730DLL.
const Imports& Import();

}  // namespace ro730
