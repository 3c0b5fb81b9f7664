// The simulated machine's hardware as the kernel layer sees it: a device model on the PCI bus that answers
// configuration-space reads and port I/O within its I/O BARs, and drives one level-triggered interrupt line.
//
// Contract:
// - Offsets are relative to the start of the BAR named; a device model answers any offset inside the BAR's
//   length and answers accesses outside it the way unclaimed hardware does (reads all ones, writes ignored).
// - Port calls may come from any thread; a device model serialises them with its own lock. It never calls back
//   into the kernel while holding that lock, except InterruptSink::SetLevel, which only records the level and
//   wakes the interrupt thread (it never runs a service routine on the caller's thread).
// - The interrupt sink outlives the device model's use of it: the bus attaches a sink before the device's
//   resources are started and detaches it (AttachInterrupt(nullptr)) before it lets the device model go.
#pragma once

#include <cstdint>

namespace ro730::kernel {

// The kernel's end of one interrupt line. Level-triggered and shareable: the line stays asserted as long as
// the device model keeps it so, and the service routine runs again while it is.
class InterruptSink {
 public:
  virtual ~InterruptSink() = default;
  virtual void SetLevel(bool asserted) = 0;
};

class PortDevice {
 public:
  virtual ~PortDevice() = default;

  // The 256-byte PCI configuration space (vendor, device, BARs with their I/O flag, interrupt line and pin).
  virtual void ReadConfigSpace(std::uint8_t out[256]) = 0;
  // Length in bytes of I/O BAR `bar`, 0 when the BAR is absent.
  virtual std::uint32_t BarLength(int bar) const = 0;

  virtual std::uint8_t PortRead8(int bar, std::uint32_t offset) = 0;
  virtual std::uint16_t PortRead16(int bar, std::uint32_t offset) = 0;
  virtual void PortWrite8(int bar, std::uint32_t offset, std::uint8_t value) = 0;
  virtual void PortWrite16(int bar, std::uint32_t offset, std::uint16_t value) = 0;

  // Connects the device's interrupt pin to the kernel; nullptr disconnects it.
  virtual void AttachInterrupt(InterruptSink* sink) = 0;
};

}  // namespace ro730::kernel
