// A test's view of the card through its ports, the way the driver reaches it: paged DPRAM words, slot
// reservation and sealed posts.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/card/pci_card.h"
#include "platform/card/seal.h"

namespace ro730::card::testing {

class HostPort {
 public:
  explicit HostPort(PciCard& card) : card_(card) {}

  std::uint16_t Reg(std::uint32_t offset) { return card_.PortRead16(0, offset); }
  void SetReg(std::uint32_t offset, std::uint16_t v) { card_.PortWrite16(0, offset, v); }

  std::uint16_t Word(int address) {
    card_.PortWrite16(0, reg::kPage, static_cast<std::uint16_t>(address / kPageSize));
    return card_.PortRead16(1, static_cast<std::uint32_t>(address % kPageSize));
  }
  void SetWord(int address, std::uint16_t v) {
    card_.PortWrite16(0, reg::kPage, static_cast<std::uint16_t>(address / kPageSize));
    card_.PortWrite16(1, static_cast<std::uint32_t>(address % kPageSize), v);
  }
  std::uint32_t Dword(int address) {
    const std::uint32_t lo = Word(address);
    return lo | (static_cast<std::uint32_t>(Word(address + 2)) << 16);
  }
  float Float(int address) {
    const std::uint32_t raw = Dword(address);
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
  }
  std::uint16_t Flag(int slot) { return Word(SlotFlagAddr(slot)); }
  std::uint16_t CurrentSlot() { return Word(addr::kCurrentSlot); }

  // Reservation of one slot: code and words zeroed, flag 0x8002.
  void Reserve(int slot) {
    SetWord(SlotAddr(slot), 0);
    for (int i = 0; i < 14; ++i) SetWord(SlotWordAddr(slot, i), 0);
    SetWord(SlotFlagAddr(slot), 0x8002);
  }
  // A post into a reserved slot: code, words, then the seal (or `flag` when given).
  std::uint16_t Post(int slot, std::uint16_t code, std::vector<std::uint16_t> words, int flag = -1) {
    Reserve(slot);
    SetWord(SlotAddr(slot), code);
    std::array<std::uint16_t, 14> w{};
    for (std::size_t i = 0; i < words.size() && i < 14; ++i) {
      w[i] = words[i];
      SetWord(SlotWordAddr(slot, static_cast<int>(i)), words[i]);
    }
    const std::uint16_t seal = flag >= 0 ? static_cast<std::uint16_t>(flag) : SealOf(code, w.data(), 14);
    SetWord(SlotFlagAddr(slot), seal);
    return seal;
  }
  // Posts at the DSP's current slot and returns the slot used.
  int PostNext(std::uint16_t code, std::vector<std::uint16_t> words = {}) {
    const int slot = CurrentSlot();
    Post(slot, code, std::move(words));
    return slot;
  }

  // A two-slot post the way the driver makes one: the DSP's current slot and the next both reserved, then the
  // first half posted, then the second. Returns the first slot.
  int PostPair(std::uint16_t code1, std::vector<std::uint16_t> first, std::uint16_t code2,
               std::vector<std::uint16_t> second) {
    const int slot = CurrentSlot();
    const int next = (slot + 1) % kSlotCount;
    Reserve(slot);
    Reserve(next);
    Post(slot, code1, std::move(first));
    Post(next, code2, std::move(second));
    return slot;
  }

  // The first half of a move: the axis or group, the profile, then each value as a float in two words.
  static std::vector<std::uint16_t> MoveWords(std::uint16_t target, std::uint16_t profile,
                                              std::initializer_list<float> values) {
    std::vector<std::uint16_t> words = {target, profile};
    for (float f : values) {
      for (std::uint16_t x : FloatWords(f)) words.push_back(x);
    }
    return words;
  }

  static std::vector<std::uint16_t> FloatWords(float f) {
    std::uint32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    return {static_cast<std::uint16_t>(raw & 0xFFFF), static_cast<std::uint16_t>(raw >> 16)};
  }

 private:
  PciCard& card_;
};

}  // namespace ro730::card::testing
