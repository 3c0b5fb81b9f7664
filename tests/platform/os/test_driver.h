// A small function driver and a fake PCI device for the device-boundary tests: the driver registers one
// interface per card, publishes CardID/PCBVer from the device's first register at start, answers a few control
// codes, and admits one open handle per card.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/kernel/guid.h"
#include "platform/kernel/hardware.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/status.h"
#include "platform/os/guid.h"

namespace ro730::os::testing {

// {6B1C2D3E-0001-4A5B-8C9D-0E1F20314253}
inline const kernel::Guid kTestInterface{0x6B1C2D3E, 0x0001, 0x4A5B, {0x8C, 0x9D, 0x0E, 0x1F, 0x20, 0x31, 0x42, 0x53}};
// The same class as user mode names it.
inline const os::Guid kTestInterfaceClass{0x6B1C2D3E, 0x0001, 0x4A5B, {0x8C, 0x9D, 0x0E, 0x1F, 0x20, 0x31, 0x42, 0x53}};

inline constexpr std::uint32_t kControlEcho = 0x222000;      // out[i] = in[i] + 1, count = in_length
inline constexpr std::uint32_t kControlFail = 0x222004;      // invalid device state
inline constexpr std::uint32_t kControlWarn = 0x222008;      // device busy (a warning), 2 bytes 0xAB 0xCD
inline constexpr std::uint32_t kControlOverlong = 0x22200C;  // fills out, claims 4096 bytes

struct DriverCounters {
  std::atomic<int> creates{0};
  std::atomic<int> cleanups{0};
  std::atomic<int> closes{0};
  std::atomic<int> starts{0};
  std::atomic<int> removes{0};
};
DriverCounters& Counters();

// The entry routine (the module build exports it as DriverEntry too).
kernel::NtStatus TestDriverEntry(kernel::DriverObject* driver);

// Register 0 of BAR0 answers `id` (the switch number the driver publishes as CardID); register 2 answers 0x0023.
class FakeDevice final : public kernel::PortDevice {
 public:
  explicit FakeDevice(std::uint16_t id) : id_(id) {}
  void ReadConfigSpace(std::uint8_t out[256]) override;
  std::uint32_t BarLength(int bar) const override { return bar == 0 ? 16 : 0; }
  std::uint8_t PortRead8(int bar, std::uint32_t offset) override;
  std::uint16_t PortRead16(int bar, std::uint32_t offset) override;
  void PortWrite8(int, std::uint32_t, std::uint8_t) override {}
  void PortWrite16(int, std::uint32_t, std::uint16_t) override {}
  void AttachInterrupt(kernel::InterruptSink* sink) override;
  bool attached() const { return attached_.load(); }

 private:
  std::uint16_t id_;
  std::atomic<bool> attached_{false};
};

}  // namespace ro730::os::testing
