// The binding of the motion library for the program: RO730DLL loaded through platform/os, every export
// resolved by its ordinal. This is the one file to change when the binding moves elsewhere.
#include <mutex>
#include <string>

#include "operator/motion_api.h"
#include "platform/os/module.h"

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
    std::string error;
    os::Module* module = os::LoadModule("RO730DLL", &error);
    if (module == nullptr) {
      binding.error = error.empty() ? std::string("RO730DLL could not be loaded") : error;
      return;
    }
#define RO730_OP_BIND(ordinal, name, returnType, parameters)                                    \
  if (void* address = os::GetProcAddressByOrdinal(module, (ordinal)); address != nullptr) {     \
    binding.api.name = reinterpret_cast<returnType(RO730_CALL*) parameters>(address);           \
  }
    RO730_EXPORT_LIST(RO730_OP_BIND)
#undef RO730_OP_BIND
  });
  return binding;
}

}  // namespace

MotionApi& LibraryApi() { return Bound().api; }
const std::string& LibraryLoadError() { return Bound().error; }

}  // namespace ro730::op
