// A small card model behind the driver's port seam, for tests of the card core without the kernel: a register
// block, the 4 KB DPRAM behind the page register, a log of DPRAM accesses, and an optional mailbox server that
// takes sealed slots in ring order the way the DSP does.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sources/driver/card_ports.h"
#include "sources/driver/seal.h"
#include "sources/driver/words.h"

namespace ro730::driver::testing {

struct Access {
  bool write;
  std::uint32_t address;  // DPRAM byte address, or 0x10000 + register offset
};

class FakeCard : public CardPorts {
 public:
  FakeCard() { regs_[reg::kDspReady / 2] = 0x80; }

  // --- CardPorts ---
  std::uint16_t Read16(int bar, std::uint32_t offset) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (removed) return 0xFFFF;
    if (bar == 0) return regs_[(offset / 2) % regs_.size()];
    const std::uint32_t a = Address(offset & ~1u);
    Note(false, a);
    if (on_read) on_read(a);
    return Word(a);
  }
  std::uint8_t Read8(int bar, std::uint32_t offset) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (removed) return 0xFF;
    if (bar == 0) return static_cast<std::uint8_t>(regs_[(offset / 2) % regs_.size()]);
    const std::uint32_t a = Address(offset);
    Note(false, a);
    return mem[a];
  }
  void Write16(int bar, std::uint32_t offset, std::uint16_t value) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (removed) return;
    if (bar == 0) {
      register_writes.push_back({offset, value});
      regs_[(offset / 2) % regs_.size()] = value;
      return;
    }
    const std::uint32_t a = Address(offset & ~1u);
    Note(true, a);
    if (a < addr::Slot(addr::kSlots) && a % 32 == addr::kFlagOffset && reject_reservation && value == 0x8002) {
      return;  // the DPRAM does not take the reserve mark
    }
    SetWord(a, value);
    if (a < addr::Slot(addr::kSlots) && a % 32 == addr::kFlagOffset && serve_mailbox) Serve();
  }
  bool Synchronize(void (*section)(void*), void* context) override {
    if (!connected) return false;
    std::lock_guard<std::mutex> lock(section_mutex_);
    in_section_ = std::this_thread::get_id();
    section(context);
    in_section_ = std::thread::id();
    ++sections;
    return true;
  }

  // --- model ---
  std::uint16_t Word(std::uint32_t a) const { return static_cast<std::uint16_t>(mem[a] | (mem[a + 1] << 8)); }
  void SetWord(std::uint32_t a, std::uint16_t v) {
    mem[a] = static_cast<std::uint8_t>(v);
    mem[a + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void SetDword(std::uint32_t a, std::uint32_t v) {
    SetWord(a, static_cast<std::uint16_t>(v));
    SetWord(a + 2, static_cast<std::uint16_t>(v >> 16));
  }
  std::uint16_t Flag(int slot) const { return Word(addr::SlotFlag(slot)); }
  void SetFlag(int slot, std::uint16_t v) { SetWord(addr::SlotFlag(slot), v); }
  std::uint16_t Code(int slot) const { return Word(addr::Slot(slot)); }
  std::uint16_t Param(int slot, int i) const { return Word(addr::Slot(slot) + 2 + 2 * i); }
  int CurrentSlot() const { return Word(addr::kCurrentSlot); }
  void SetCurrentSlot(int s) { SetWord(addr::kCurrentSlot, static_cast<std::uint16_t>(s)); }
  std::uint16_t Register(std::uint32_t offset) const { return regs_[offset / 2]; }
  void SetRegister(std::uint32_t offset, std::uint16_t v) { regs_[offset / 2] = v; }

  // One group per axis, every group finished, as a card shows after start-up.
  void OneGroupPerAxis() {
    for (int a = 0; a < kAxes; ++a) {
      SetGroup(a, {a});
    }
  }
  // Record g holds `members`; their axes point at g.
  void SetGroup(int g, const std::vector<int>& members) {
    for (int j = 0; j < 6; ++j) SetWord(addr::GroupMember(g, j), 0xFFFF);
    for (std::size_t j = 0; j < members.size(); ++j) {
      SetWord(addr::GroupMember(g, static_cast<int>(j)), static_cast<std::uint16_t>(members[j]));
      SetWord(addr::AxisWord(members[j], addr::kAxisGroup), static_cast<std::uint16_t>(g));
    }
    SetWord(addr::GroupCount(g), static_cast<std::uint16_t>(members.size()));
    SetWord(addr::GroupMotion(g), 0xFFFF);
  }

  // The DSP side of the ring: from 770, execute posted slots (seal or flag 1); refuse when asked.
  void Serve() {
    for (int guard = 0; guard < 48; ++guard) {
      const int p = CurrentSlot();
      if (p >= addr::kSlots) return;
      const std::uint16_t f = Flag(p);
      if (f == 0 || f == 0x8002 || (f & 0x8000)) return;
      if (refuse_next > 0) {
        --refuse_next;
        SetFlag(p, refuse_word);
        return;
      }
      executed.push_back(Code(p));
      SetCurrentSlot(NextSlot(p));
      SetFlag(p, 0);
    }
  }

  std::array<std::uint8_t, 4096> mem{};
  std::vector<Access> log;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> register_writes;
  std::vector<std::uint16_t> executed;
  std::function<void(std::uint32_t)> on_read;
  bool removed = false;
  bool connected = true;
  bool serve_mailbox = false;
  bool reject_reservation = false;
  int refuse_next = 0;
  std::uint16_t refuse_word = 0xF829;
  int sections = 0;
  int outside_section_accesses = 0;

 private:
  std::uint32_t Address(std::uint32_t offset) const { return (regs_[reg::kPage / 2] & 0xF) * 256u + (offset & 0xFF); }
  void Note(bool write, std::uint32_t a) {
    log.push_back({write, a});
    if (in_section_ != std::this_thread::get_id()) ++outside_section_accesses;
  }

  std::recursive_mutex mutex_;
  std::mutex section_mutex_;
  std::thread::id in_section_;
  std::array<std::uint16_t, 16> regs_{};
};

}  // namespace ro730::driver::testing
