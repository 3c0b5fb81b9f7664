// The operator program's view of the motion library: one callable per export, named as the export.
//
//   ro730::op::MotionApi& api = ro730::op::LibraryApi();
//   std::int16_t rc = api.ro730_open(card);
//
// Contract:
// - Every member of a MotionApi is callable. A default-constructed MotionApi answers every call with
//   ERROR_GENERIC_FAILURE and touches none of the out pointers; tests replace the members they need
//   (a recording fake), the program uses LibraryApi().
// - LibraryApi() binds every export of RO730DLL by its ordinal through the module loader on first use
//   and keeps the library loaded for the life of the process. Exports the library does not provide keep
//   the failing stand-in; LibraryLoadError() says why the library could not be loaded (empty when it was).
// - Only the program's user-interface thread calls the members (the library blocks its caller).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ro730.h"

namespace ro730::op {

struct MotionApi {
  MotionApi();

#define RO730_OP_API_MEMBER(ordinal, name, returnType, parameters) std::function<returnType parameters> name;
  RO730_EXPORT_LIST(RO730_OP_API_MEMBER)
#undef RO730_OP_API_MEMBER
};

MotionApi& LibraryApi();
const std::string& LibraryLoadError();

}  // namespace ro730::op
