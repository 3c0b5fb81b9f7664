/* What a loadable module of this tree exposes to the module loader (module.h): its entry routine, run at
 * process attach and detach, and its table of exports by ordinal.
 *
 * Contract:
 * - A module defines both symbols with C linkage and default visibility, under the names below.
 * - RO730_ModuleEntry(reason) is called with kRo730ProcessAttach once when the module is first loaded
 *   (a zero result refuses the load: the module is unloaded and the load fails), and with
 *   kRo730ProcessDetach once when the last reference is freed. It runs under the loader's lock, which is
 *   re-entrant on that thread: it may load other modules, but must not free its own module.
 * - RO730_ModuleExports() returns a table that lives as long as the module is loaded; ordinals are unique and
 *   non-zero; names are NUL-terminated. */
#ifndef RO730_PLATFORM_OS_MODULE_INTERFACE_H_
#define RO730_PLATFORM_OS_MODULE_INTERFACE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kRo730ProcessDetach = 0, kRo730ProcessAttach = 1 };

struct Ro730Export {
  uint16_t ordinal;
  const char* name;
  void* address;
};

struct Ro730ExportTable {
  uint32_t count;
  const struct Ro730Export* entries;
};

typedef int (*Ro730ModuleEntryFn)(uint32_t reason);
typedef const struct Ro730ExportTable* (*Ro730ModuleExportsFn)(void);

#define RO730_MODULE_ENTRY_SYMBOL "RO730_ModuleEntry"
#define RO730_MODULE_EXPORTS_SYMBOL "RO730_ModuleExports"

#ifdef __cplusplus
}
#endif

#endif /* RO730_PLATFORM_OS_MODULE_INTERFACE_H_ */
