/*
 * Finds driver modules on disk, loads them and keeps the resulting driver objects by name.
 * LoadDriverModule() derives the driver name from the file name, locates and opens the file, and
 * hands its entry routine to LoadDriver(), which registers the driver only if that routine
 * succeeds. One mutex guards the registry, and the registry owns the driver objects.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/kernel/pnp.h"
#include "platform/kernel/user_boundary.h"

namespace ro730::kernel {
namespace {

struct Drivers {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<DriverObject>> by_name;
};

Drivers& State() {
  static Drivers drivers;
  return drivers;
}

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string Folder(const std::string& path) {
  auto slash = path.rfind('/');
  // A file directly under the root gives an empty folder, and FindModule() adds the slash back.
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DriverName(const std::string& file_name) {
  std::string name = file_name.substr(file_name.rfind('/') == std::string::npos ? 0 : file_name.rfind('/') + 1);
  // "out/libfoo.so" becomes "foo", and a plain "foo" stays as it is.
  if (name.rfind("lib", 0) == 0) name = name.substr(3);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  return name;
}

}  // namespace

std::string FindModule(const std::string& file_name) {
  if (file_name.empty()) return {};
  // A name with a slash is taken as a path, without a search.
  if (file_name.find('/') != std::string::npos) return Exists(file_name) ? file_name : std::string();
  std::vector<std::string> folders;
  if (const char* path = std::getenv("RO730_MODULE_PATH")) {
    std::stringstream list(path);
    std::string folder;
    while (std::getline(list, folder, ':')) {
      if (!folder.empty()) folders.push_back(folder);
    }
  }
  char self[4096];
  // readlink() adds no terminator, so one byte is kept back for it.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    self[length] = '\0';
    folders.push_back(Folder(self));
  }
  folders.push_back("build/bin");
  // The first readable match wins: the environment's folders, then the executable's own, then
  // build/bin.
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/" + file_name;
    if (Exists(candidate)) return candidate;
  }
  return {};
}

NtStatus LoadDriver(const std::string& name, DriverEntryRoutine entry) {
  Drivers& drivers = State();
  std::lock_guard<std::mutex> lock(drivers.mutex);
  // Loading a name again succeeds without running the entry routine a second time.
  if (drivers.by_name.count(name) != 0) return kStatusSuccess;
  auto driver = std::make_unique<DriverObject>();
  driver->name = name;
  // Runs with the registry mutex held, so the entry routine must not call LoadDriver() or
  // FindDriver(). If it fails, the driver object is destroyed on return.
  NtStatus status = entry(driver.get());
  if (!IsSuccess(status)) return status;
  drivers.by_name[name] = std::move(driver);
  return kStatusSuccess;
}

NtStatus LoadDriverModule(const std::string& file_name) {
  std::string name = DriverName(file_name);
  if (FindDriver(name) != nullptr) return kStatusSuccess;
  std::string path = FindModule(file_name);
  if (path.empty()) return kStatusObjectNameNotFound;
  // RTLD_LOCAL keeps each module's symbols to itself; RTLD_NOW makes unresolved functions fail
  // here rather than at their first call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return kStatusObjectNameNotFound;
  auto entry = reinterpret_cast<DriverEntryRoutine>(dlsym(module, kDriverEntrySymbol));
  if (entry == nullptr) return kStatusObjectNameNotFound;  // the module stays loaded; it is harmless
  NtStatus status = LoadDriver(name, entry);
  if (DriverObject* driver = FindDriver(name)) driver->module = module;
  return status;
}

DriverObject* FindDriver(const std::string& name) {
  Drivers& drivers = State();
  std::lock_guard<std::mutex> lock(drivers.mutex);
  auto it = drivers.by_name.find(name);
  if (it == drivers.by_name.end()) {
    // The second try lets a file name such as "libfoo.so" find the driver "foo".
    it = drivers.by_name.find(DriverName(name));
    if (it == drivers.by_name.end()) return nullptr;
  }
  return it->second.get();
}

void UnloadDriversForTests() {
  std::map<std::string, std::unique_ptr<DriverObject>> taken;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // Emptying the registry first lets the unload routines run without the mutex. The objects live
    // until all of those routines have returned.
    taken.swap(State().by_name);
  }
  for (auto& [name, driver] : taken) {
    if (driver->unload != nullptr) driver->unload(driver.get());
  }
}

}  // namespace ro730::kernel
