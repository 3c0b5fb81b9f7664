// Loading modules by name, with their attach routine able to refuse, and finding their exports by ordinal.
//
// Contract:
// - `name` is a bare module name ("RO730DLL", "RO730DLL.dll" or "libRO730DLL.so"); names holding a path
//   separator or ".." are refused. The file is looked for in the folders of env RO730_MODULE_PATH
//   (colon-separated), then in the folder of the running program; never in the current folder. "<base>" is
//   tried as "lib<base>.so", then "<base>.so", in each folder in turn.
// - Loads are counted per module: the first runs the module's attach (module_interface.h); a refusal unloads
//   it and fails the load. FreeModule of the last reference runs the detach and unloads it.
// - A module without the entry symbol loads without an attach; one without an export table has no ordinals.
// - On failure, LoadModule returns null and `error` (when given) says why.
#pragma once

#include <cstdint>
#include <string>

namespace ro730::os {

struct Module;  // opaque; valid until its last FreeModule

Module* LoadModule(const std::string& name, std::string* error = nullptr);
// Returns false for a handle that is not loaded.
bool FreeModule(Module* module);
// Address of the export with that ordinal or name; null when the module has none.
void* GetProcAddressByOrdinal(Module* module, std::uint16_t ordinal);
void* GetProcAddressByName(Module* module, const std::string& name);
// The native file that was loaded.
std::string ModulePath(Module* module);

}  // namespace ro730::os
