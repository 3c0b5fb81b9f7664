// The simulated RO730 PCI card as the bus sees it: 256 bytes of configuration space, BAR0 (32 bytes of
// 16-bit registers), BAR1 (a 256-byte window onto one page of the 4 KB DPRAM, chosen by the page register
// +8), and one level-triggered, shareable interrupt line. Behind the ports sits the DSP (dsp.h).
//
// Locking: the card keeps one mutex for all of its state (registers, DPRAM, DSP). Every port access takes it
// for the access alone, and the runner thread takes it for one DSP period at a time, so the host sees the
// DSP advance between its accesses as it would see a DSP running beside it. A sealing flag write runs the
// mailbox pass inside that one locked access. The card calls InterruptSink::SetLevel while holding its lock
// (the sink only records the level and wakes the interrupt thread, so this cannot deadlock and keeps the
// level changes in the order they happened); it never calls anything else outside itself under the lock.
// The card lock nests inside the host's interrupt lock, never around it.
//
// Misuse by the host (a port outside a BAR, a write to a read-only register, an unaligned word access) is
// answered as hardware would answer it and counted as a guest error; it never stops the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/card/card_config.h"
#include "platform/card/dsp.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/hardware.h"

namespace ro730::card {

inline constexpr std::uint32_t kRegisterBlockLength = 32;
inline constexpr std::uint32_t kDpramWindowLength = 256;

// Register offsets of BAR0.
namespace reg {
inline constexpr std::uint32_t kCardWord = 0;
inline constexpr std::uint32_t kPldVersion = 2;
inline constexpr std::uint32_t kDspReady = 4;
inline constexpr std::uint32_t kDspReset = 6;
inline constexpr std::uint32_t kPage = 8;
inline constexpr std::uint32_t kAcknowledge = 16;
inline constexpr std::uint32_t kIntStatus = 20;
inline constexpr std::uint32_t kIntEnable = 22;
}  // namespace reg

// The card word's switch code: switch number N stored bit-reversed and inverted.
std::uint16_t SwitchCode(int switch_number);

class PciCard final : public kernel::PortDevice {
 public:
  explicit PciCard(const CardConfig& config);
  ~PciCard() override;
  PciCard(const PciCard&) = delete;
  PciCard& operator=(const PciCard&) = delete;

  void ReadConfigSpace(std::uint8_t out[256]) override;
  std::uint32_t BarLength(int bar) const override;
  std::uint8_t PortRead8(int bar, std::uint32_t offset) override;
  std::uint16_t PortRead16(int bar, std::uint32_t offset) override;
  void PortWrite8(int bar, std::uint32_t offset, std::uint8_t value) override;
  void PortWrite16(int bar, std::uint32_t offset, std::uint16_t value) override;
  void AttachInterrupt(kernel::InterruptSink* sink) override;

  // Starts stepping the DSP through the current clock: in real time (times the time scale) on a real clock,
  // by the process's real-time runner thread (runner.h), or as virtual time advances on a VirtualClock.
  // StopRunner returns once the DSP is no longer stepped; the destructor stops it.
  // Without a runner the DSP moves only when a test steps it. In real time a host read of the alive word
  // (772) first lets the DSP catch up with the clock, so a runner thread that the scheduler delays never makes
  // a running DSP look frozen to the host's 2 ms check.
  void StartRunner();
  void StopRunner();

  const CardConfig& Config() const { return config_; }

 private:
  friend class CardTestInterface;
  struct Gate;

  std::uint16_t ReadRegister(std::uint32_t offset);
  void WriteRegister(std::uint32_t offset, std::uint16_t value);
  int DpramAddress(std::uint32_t offset) const { return (page_ & 0xF) * kPageSize + static_cast<int>(offset); }
  void HostWroteDpram(int address);
  void GuestError(const char* what, int bar, std::uint32_t offset);
  void UpdateLine();  // under the lock
  void CatchUp(kernel::Nanoseconds now);

  const CardConfig config_;
  std::mutex mutex_;
  Dsp dsp_;
  std::uint16_t page_ = 0x0080;
  std::uint16_t int_enable_ = 0;
  bool second_pending_ = false;
  bool removed_ = false;
  kernel::InterruptSink* sink_ = nullptr;
  bool line_ = false;
  int latch_address_ = -1;
  std::uint16_t latch_high_ = 0;
  int guest_errors_ = 0;
  std::string last_guest_error_;

  // Runner.
  int runner_token_ = 0;
  std::atomic<bool> real_time_{false};  // stepped by the real-time runner
  std::shared_ptr<Gate> gate_;
  int listener_id_ = 0;
  kernel::VirtualClock* vclock_ = nullptr;
  kernel::Nanoseconds clock_start_ = 0;
  kernel::Nanoseconds dsp_start_ = 0;
};

// The machine's factory for one card.
std::unique_ptr<PciCard> MakeCard(const CardConfig& config);

}  // namespace ro730::card
