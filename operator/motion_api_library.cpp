// The binding of the motion library for the program: the library's import layer (every export of
// RO730DLL resolved by its ordinal through platform/os), one callable per export. This is the one file
// that knows how the library is bound.
#include <mutex>
#include <string>

#include "library/import/ro730_import.h"
#include "operator/motion_api.h"

namespace ro730::op {
namespace {

struct Binding {
  MotionApi api;
  std::string error;
};

Binding& Bound() {
  static Binding binding;
  static std::once_flag once;
  std::call_once(once, [] {
    const Imports& imports = Import();
    if (!imports.loaded()) {
      binding.error = imports.error().empty() ? std::string("RO730DLL could not be loaded") : imports.error();
    }
#define RO730_OP_BIND(ordinal, name, returnType, parameters) binding.api.name = imports.name;
    RO730_EXPORT_LIST(RO730_OP_BIND)
#undef RO730_OP_BIND
  });
  return binding;
}

}  // namespace

MotionApi& LibraryApi() { return Bound().api; }
const std::string& LibraryLoadError() { return Bound().error; }

}  // namespace ro730::op
