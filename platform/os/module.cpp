/*
 * Loads shared objects by bare name, shares one record among all loads of the same file, and looks
 * up their exports in a table the module supplies. LoadModule turns a name into a file through
 * FindFile, then reuses a record in `loaded` or opens the file and runs its attach routine. The
 * Module pointer a caller gets is the address of that list element. The calls that take one first
 * look it up with IsLoaded under loader_mutex, so a pointer that was already freed is turned away
 * before it is read.
 */
#include "platform/os/module.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/os/module_interface.h"

namespace ro730::os {
namespace fs = std::filesystem;

// One loaded file. `path` is the key for sharing, `entry` and `table` stay null when the module
// lacks the matching symbol, and `references` is at least 1 whenever LoadModule hands the record
// out.
struct Module {
  std::string path;
  void* handle = nullptr;
  int references = 0;
  Ro730ModuleEntryFn entry = nullptr;
  const Ro730ExportTable* table = nullptr;
};

namespace {

// Recursive because attach and detach routines run with it held and may call LoadModule
// themselves; a plain mutex would deadlock there.
std::recursive_mutex loader_mutex;
// Guarded by loader_mutex. Callers hold pointers to the elements, so a container that moves its
// elements when it grows would break their handles.
std::list<Module> loaded;  // stable addresses

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The folders searched, in order: those of RO730_MODULE_PATH (colon-separated, the setting the kernel's module
// search reads too), then the folder of the running program. Never the current folder.
std::vector<fs::path> SearchFolders() {
  std::vector<fs::path> folders;
  if (const char* setting = std::getenv("RO730_MODULE_PATH")) {
    std::stringstream list(setting);
    std::string folder;
    while (std::getline(list, folder, ':')) {
      // "a::b" splits into "a", "" and "b". The empty part is dropped because joining it with a
      // file name gives a relative path, which would look in the current folder.
      if (!folder.empty()) folders.push_back(folder);
    }
  }
  std::error_code code;
  // The link names the executable itself. If it cannot be read, the error code keeps this from
  // throwing and the program's folder is just left out.
  fs::path self = fs::read_symlink("/proc/self/exe", code);
  if (!code) folders.push_back(self.parent_path());
  return folders;
}

std::string DescribeFolders() {
  std::string text;
  for (const fs::path& folder : SearchFolders()) text += (text.empty() ? "" : ", ") + folder.string();
  return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  // The size test comes first: without it a text shorter than the tail would make the offset wrap
  // round.
  return text.size() >= tail.size() && strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// Returns the first match, or an empty string. "RO730DLL.dll" loses its ending and is tried as
// "libRO730DLL.so", then "RO730DLL.so"; a name ending in ".so" is tried only as given. Only the
// endings ignore case, the rest must match the file's spelling.
std::string FindFile(const std::string& name) {
  std::string base = name;
  if (EndsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
  std::vector<std::string> candidates;
  if (EndsWithNoCase(base, ".so")) {
    candidates = {base};
  } else {
    candidates = {"lib" + base + ".so", base + ".so"};
  }
  std::error_code code;
  // Folders form the outer loop, so the second candidate in an earlier folder wins over the first
  // candidate in a later one.
  for (const fs::path& folder : SearchFolders()) {
    for (const std::string& candidate : candidates) {
      if (fs::is_regular_file(folder / candidate, code)) return (folder / candidate).string();
    }
  }
  return {};
}

// Compares addresses without dereferencing `module`, so it can be asked about a pointer whose
// record is gone. The caller must hold loader_mutex, since the list is walked here.
bool IsLoaded(Module* module) {
  for (Module& m : loaded) {
    if (&m == module) return true;
  }
  return false;
}

}  // namespace

Module* LoadModule(const std::string& name, std::string* error) {
  // Checked before any file is looked for. The ".." test matches anywhere, so "a..b" is refused
  // too.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos) {
    SetError(error, "module name '" + name + "' is not a bare name");
    return nullptr;
  }
  std::string path = FindFile(name);
  if (path.empty()) {
    SetError(error, "module '" + name + "' not found in " + DescribeFolders());
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(loader_mutex);
  std::error_code code;
  // Resolving links makes two names for one file end at the same record, with one attach and one
  // count. If resolving fails, the path as found serves as the key.
  std::string canonical = fs::canonical(path, code).string();
  if (code) canonical = path;
  for (Module& m : loaded) {
    if (m.path == canonical) {
      // A further load only raises the count; the attach routine is not run again.
      ++m.references;
      return &m;
    }
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
  // keeps the module's symbols from resolving those of modules loaded later.
  void* handle = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    SetError(error, "module '" + name + "' cannot be loaded: " + (why != nullptr ? why : "unknown reason"));
    return nullptr;
  }
  Module module;
  module.path = canonical;
  module.handle = handle;
  module.references = 1;
  module.entry = reinterpret_cast<Ro730ModuleEntryFn>(dlsym(handle, RO730_MODULE_ENTRY_SYMBOL));
  auto exports = reinterpret_cast<Ro730ModuleExportsFn>(dlsym(handle, RO730_MODULE_EXPORTS_SYMBOL));
  // The table is fetched before the attach routine runs, and the pointer is kept for the module's
  // lifetime.
  module.table = exports != nullptr ? exports() : nullptr;
  // A refusing module is closed without a detach call and never enters `loaded`.
  if (module.entry != nullptr && module.entry(kRo730ProcessAttach) == 0) {
    dlclose(handle);
    SetError(error, "module '" + name + "' refused to attach");
    return nullptr;
  }
  loaded.push_back(module);
  // The list holds a copy of the local record, so the handle must be the address of that copy.
  return &loaded.back();
}

bool FreeModule(Module* module) {
  std::lock_guard<std::recursive_mutex> lock(loader_mutex);
  if (module == nullptr || !IsLoaded(module)) return false;
  // With two references the first call leaves 1 and stops here; the second reaches 0 and goes on
  // to unload.
  if (--module->references > 0) return true;
  // Detach has to come before dlclose, which may unmap its code. The record is still listed at
  // this point, so the routine can still look up its own exports.
  if (module->entry != nullptr) module->entry(kRo730ProcessDetach);
  dlclose(module->handle);
  loaded.remove_if([module](const Module& m) { return &m == module; });
  return true;
}

void* GetProcAddressByOrdinal(Module* module, std::uint16_t ordinal) {
  std::lock_guard<std::recursive_mutex> lock(loader_mutex);
  // Ordinal 0 is turned away because valid ordinals are non-zero.
  if (module == nullptr || !IsLoaded(module) || module->table == nullptr || ordinal == 0) return nullptr;
  // The lock keeps another thread from unloading the module during the scan. It is released on
  // return, so the caller needs its own reference for as long as it uses the address.
  for (std::uint32_t i = 0; i < module->table->count; ++i) {
    if (module->table->entries[i].ordinal == ordinal) return module->table->entries[i].address;
  }
  return nullptr;
}

void* GetProcAddressByName(Module* module, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(loader_mutex);
  if (module == nullptr || !IsLoaded(module) || module->table == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < module->table->count; ++i) {
    const char* entry = module->table->entries[i].name;
    // An entry may have no name, and comparing a std::string with a null pointer is undefined,
    // hence the null test first. Names must match in case.
    if (entry != nullptr && name == entry) return module->table->entries[i].address;
  }
  return nullptr;
}

std::string ModulePath(Module* module) {
  std::lock_guard<std::recursive_mutex> lock(loader_mutex);
  // A null or already freed handle gives an empty string.
  return module != nullptr && IsLoaded(module) ? module->path : std::string();
}

}  // namespace ro730::os
