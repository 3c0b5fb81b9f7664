/*
 * Answers the driver's port reads from a tiny register model. BAR0 has sixteen bytes: the card id
 * at offset 0, a fixed word at 2 and zeros after it; reads elsewhere give all ones. Byte reads are
 * cut from word reads, so both widths agree.
 */
#include "tests/platform/kernel/test_config_space.h"
#include "tests/platform/os/test_driver.h"

namespace ro730::os::testing {

void FakeDevice::ReadConfigSpace(std::uint8_t out[256]) {
  kernel::testing::FillTestConfigSpace(out);
}

std::uint8_t FakeDevice::PortRead8(int bar, std::uint32_t offset) {
  // Offset 3 reads the word at 2, 0x0023, and shifts it by 8, giving 0x00; offset 2 gives 0x23.
  return static_cast<std::uint8_t>(PortRead16(bar, offset & ~1u) >> (8 * (offset & 1)));
}

std::uint16_t FakeDevice::PortRead16(int bar, std::uint32_t offset) {
  if (bar != 0 || offset >= 16) return 0xFFFF;
  if (offset == 0) return id_;
  if (offset == 2) return 0x0023;
  return 0;
}

// Only the presence of a sink is remembered; a null one means detached.
void FakeDevice::AttachInterrupt(kernel::InterruptSink* sink) { attached_ = sink != nullptr; }

}  // namespace ro730::os::testing
