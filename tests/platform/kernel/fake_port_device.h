// A small device model for the kernel's tests: BAR0 holds four registers, BAR1 a 256-byte window of memory.
//   BAR0 +0  status, bit 0 = interrupt pending (read)
//   BAR0 +2  write: acknowledge (clears pending)
//   BAR0 +4  interrupt enable (read/write, low byte)
//   BAR0 +6  write: raise the interrupt with the written value as its code; read: the last code
//   BAR0 +8  scratch register
// The line is asserted while pending and enabled.
#pragma once

#include <mutex>

#include "platform/kernel/hardware.h"
#include "tests/platform/kernel/test_config_space.h"

namespace ro730::kernel::testing {

class FakePortDevice final : public PortDevice {
 public:
  void ReadConfigSpace(std::uint8_t out[256]) override {
    FillTestConfigSpace(out);
  }
  std::uint32_t BarLength(int bar) const override { return bar == 0 ? 32 : bar == 1 ? 256 : 0; }

  std::uint8_t PortRead8(int bar, std::uint32_t offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bar == 1 && offset < 256) return window_[offset];
    return static_cast<std::uint8_t>(Read(bar, offset));
  }
  std::uint16_t PortRead16(int bar, std::uint32_t offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bar == 1 && offset + 1 < 256) return static_cast<std::uint16_t>(window_[offset] | window_[offset + 1] << 8);
    return Read(bar, offset);
  }
  void PortWrite8(int bar, std::uint32_t offset, std::uint8_t value) override {
    if (bar == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (offset < 256) window_[offset] = value;
      return;
    }
    PortWrite16(bar, offset, value);
  }
  void PortWrite16(int bar, std::uint32_t offset, std::uint16_t value) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (bar == 1) {
      if (offset + 1 < 256) {
        window_[offset] = static_cast<std::uint8_t>(value);
        window_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
      }
      return;
    }
    if (bar != 0) return;
    switch (offset) {
      case 2: pending_ = false; break;
      case 4: enable_ = (value & 0xFF) != 0; break;
      case 6: pending_ = true; code_ = value; break;
      case 8: scratch_ = value; break;
      default: break;
    }
    UpdateLine();
  }
  void AttachInterrupt(InterruptSink* sink) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
  }

  // Raises the interrupt from the device side (as the card's own thread would).
  void Raise(std::uint16_t code) { PortWrite16(0, 6, code); }
  bool HasSink() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ != nullptr;
  }

 private:
  std::uint16_t Read(int bar, std::uint32_t offset) {
    if (bar != 0) return 0xFFFF;
    switch (offset) {
      case 0: return pending_ ? 1 : 0;
      case 4: return enable_ ? 1 : 0;
      case 6: return code_;
      case 8: return scratch_;
      default: return offset < 32 ? 0 : 0xFFFF;
    }
  }
  // SetLevel only records and wakes, so it may be called under the device's lock.
  void UpdateLine() {
    if (sink_ != nullptr) sink_->SetLevel(pending_ && enable_);
  }

  std::mutex mutex_;
  InterruptSink* sink_ = nullptr;
  bool pending_ = false;
  bool enable_ = false;
  std::uint16_t code_ = 0;
  std::uint16_t scratch_ = 0;
  std::uint8_t window_[256] = {};
};

}  // namespace ro730::kernel::testing
