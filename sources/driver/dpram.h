// Paged access to the card's DPRAM and its registers.
//
// Contract:
// - A DPRAM byte address A (0..4095) is reached by writing (A >> 8) & 0xF to the page register and then
//   accessing BAR 1 at A & 0xFF. A 32-bit value is the word at A (low) and the word at A + 2 (high) under one
//   page selection.
// - The Sync* primitives each run as one synchronised section. When the card has no interrupt connection the
//   section cannot run: reads answer all ones (as a missing card would) and writes are dropped.
// - The unsynchronised Read/Write members are for use inside a section the caller already holds (Synchronize);
//   `select_page` false skips the page write when the caller has selected the page.
// - Register accesses need no section (one port access each).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "sources/driver/card_ports.h"

namespace ro730::driver {

class Dpram {
 public:
  explicit Dpram(CardPorts* ports) : ports_(ports) {}
  Dpram(const Dpram&) = delete;
  Dpram& operator=(const Dpram&) = delete;

  CardPorts* ports() const { return ports_; }
  void set_ports(CardPorts* ports) { ports_ = ports; }

  std::uint16_t ReadRegister(std::uint32_t offset);
  void WriteRegister(std::uint32_t offset, std::uint16_t value);

  std::uint8_t SyncReadByte(std::uint32_t address);
  std::uint16_t SyncReadWord(std::uint32_t address);
  void SyncWriteWord(std::uint32_t address, std::uint16_t value);
  std::uint32_t SyncReadDword(std::uint32_t address);

  // Inside a section.
  void SelectPage(std::uint32_t address);
  std::uint16_t ReadWord(std::uint32_t address, bool select_page = true);
  void WriteWord(std::uint32_t address, std::uint16_t value, bool select_page = true);
  std::uint8_t ReadByte(std::uint32_t address, bool select_page = true);

  // Runs `f()` as one synchronised section; false when it could not run.
  template <typename F>
  bool Synchronize(F&& f) {
    if (ports_ == nullptr) return false;
    using Fn = std::remove_reference_t<F>;
    return ports_->Synchronize([](void* context) { (*static_cast<Fn*>(context))(); }, &f);
  }

 private:
  CardPorts* ports_;
};

}  // namespace ro730::driver
