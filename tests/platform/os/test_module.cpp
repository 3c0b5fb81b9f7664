// A tiny module for the loader's tests: its attach refuses while RO730_TEST_MODULE_REFUSE is set, and it counts
// its attaches and detaches in a record the tests find by ordinal.
#include <cstdlib>

#include "platform/os/module_interface.h"

namespace {

struct Counters {
  int attaches = 0;
  int detaches = 0;
};
Counters counters;

int AddOne(int x) { return x + 1; }
int Twice(int x) { return 2 * x; }
Counters* GetCounters() { return &counters; }

const Ro730Export kExports[] = {
    {1, "add_one", reinterpret_cast<void*>(&AddOne)},
    {7, "twice", reinterpret_cast<void*>(&Twice)},
    {99, "counters", reinterpret_cast<void*>(&GetCounters)},
};
const Ro730ExportTable kTable = {3, kExports};

}  // namespace

extern "C" __attribute__((visibility("default"))) int RO730_ModuleEntry(uint32_t reason) {
  if (reason == kRo730ProcessAttach) {
    if (std::getenv("RO730_TEST_MODULE_REFUSE") != nullptr) return 0;
    ++counters.attaches;
  } else if (reason == kRo730ProcessDetach) {
    ++counters.detaches;
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) const Ro730ExportTable* RO730_ModuleExports() { return &kTable; }
