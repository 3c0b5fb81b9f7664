/*
 * Forwards port access and interrupt-synchronised sections to the kernel, checking first that the
 * port base or interrupt object is there.
 */
#include "sources/driver/kernel_ports.h"

namespace ro730::driver {
namespace {

struct Section {
  void (*section)(void*);
  void* context;
};

// Adapts a section without a result to the kernel's callback, which returns bool; always true, so
// a section cannot report failure through Synchronize().
bool RunSection(void* context) {
  auto* s = static_cast<Section*>(context);
  s->section(s->context);
  return true;
}

}  // namespace

std::uint16_t KernelPorts::Read16(int bar, std::uint32_t offset) {
  const kernel::PortAddress base = Bar(bar);
  return base == 0 ? 0xFFFF : kernel::ReadPortUshort(base + offset);
}

std::uint8_t KernelPorts::Read8(int bar, std::uint32_t offset) {
  const kernel::PortAddress base = Bar(bar);
  return base == 0 ? 0xFF : kernel::ReadPortUchar(base + offset);
}

void KernelPorts::Write16(int bar, std::uint32_t offset, std::uint16_t value) {
  const kernel::PortAddress base = Bar(bar);
  if (base != 0) kernel::WritePortUshort(base + offset, value);
}

bool KernelPorts::Synchronize(void (*section)(void* context), void* context) {
  kernel::InterruptObject* interrupt = Interrupt();
  if (interrupt == nullptr) return false;
  // May live on the stack because the kernel call returns only after the section has run.
  Section s{section, context};
  return kernel::SynchronizeExecution(interrupt, RunSection, &s);
}

}  // namespace ro730::driver
