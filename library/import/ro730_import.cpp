#include "library/import/ro730_import.h"

#include "platform/os/module.h"

namespace ro730 {
namespace {

// The stand-in for an export that could not be bound.
template <typename Function>
struct Unbound;

template <typename Result, typename... Args>
struct Unbound<Result(RO730_CALL*)(Args...)> {
  static Result RO730_CALL Call(Args...) { return static_cast<Result>(ERROR_GENERIC_FAILURE); }
};

}  // namespace

Imports LoadImports(const std::string& moduleName) {
  Imports imports;
  os::Module* module = os::LoadModule(moduleName, &imports.error_);
  imports.loaded_ = module != nullptr;
#define RO730_IMPORT_BIND(ordinal, name, ret, params)                                             \
  {                                                                                               \
    void* address = module != nullptr ? os::GetProcAddressByOrdinal(module, ordinal) : nullptr;    \
    if (address != nullptr) {                                                                     \
      imports.name = reinterpret_cast<decltype(imports.name)>(address);                           \
    } else {                                                                                      \
      imports.name = &Unbound<decltype(imports.name)>::Call;                                      \
      imports.missing_.push_back(#name);                                                          \
    }                                                                                             \
  }
  RO730_EXPORT_LIST(RO730_IMPORT_BIND)
#undef RO730_IMPORT_BIND
  return imports;
}

const Imports& Import() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const Imports imports = LoadImports("RO730DLL");
  return imports;
}

}  // namespace ro730
