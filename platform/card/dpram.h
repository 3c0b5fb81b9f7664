// The card's 4 KB dual-ported RAM as the DSP sees it: flat, byte addresses 0..4095, little-endian words,
// dwords low word first, f32 as IEEE singles. Not synchronised: the card's lock guards every access.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace ro730::card {

inline constexpr int kDpramSize = 4096;
inline constexpr int kPageSize = 256;
inline constexpr int kSlotCount = 24;
inline constexpr int kSlotSize = 32;
// A slot holds its code word at byte 0, fourteen parameter words at bytes 2 to 29 and the flag
// word in the last two bytes. The 24 slots take 24 * 32 = 768 bytes, so the ring ends exactly
// where the status area begins.
inline constexpr int kSlotFlagOffset = 30;

class Dpram {
 public:
  // Byte addresses wrap modulo 4096 instead of running off the array: 4097 reads byte 1.
  std::uint8_t Read8(int addr) const { return bytes_[addr & 0xFFF]; }
  void Write8(int addr, std::uint8_t v) { bytes_[addr & 0xFFF] = v; }
  std::uint16_t Read16(int addr) const {
    // The mask wraps the address and also drops its lowest bit, so 771 reads the word at 770 and
    // addr + 1 stays within the array.
    addr &= 0xFFE;
    return static_cast<std::uint16_t>(bytes_[addr] | (bytes_[addr + 1] << 8));
  }
  void Write16(int addr, std::uint16_t v) {
    addr &= 0xFFE;
    bytes_[addr] = static_cast<std::uint8_t>(v & 0xFF);
    bytes_[addr + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  std::uint32_t Read32(int addr) const {
    // The halves are two separate word reads, each masked by itself. At address 4094 the high word
    // therefore comes from address 0.
    return Read16(addr) | (static_cast<std::uint32_t>(Read16(addr + 2)) << 16);
  }
  void Write32(int addr, std::uint32_t v) {
    Write16(addr, static_cast<std::uint16_t>(v & 0xFFFF));
    Write16(addr + 2, static_cast<std::uint16_t>(v >> 16));
  }
  std::int32_t ReadI32(int addr) const { return static_cast<std::int32_t>(Read32(addr)); }
  void WriteI32(int addr, std::int32_t v) { Write32(addr, static_cast<std::uint32_t>(v)); }
  float ReadF32(int addr) const {
    std::uint32_t raw = Read32(addr);
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
  }
  void WriteF32(int addr, float f) {
    std::uint32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    Write32(addr, raw);
  }
  // Clears from up to but not including to. Unlike the accessors it does not wrap, so callers must
  // keep 0 <= from <= to <= 4096 with from below 4096.
  void Clear(int from, int to) { std::memset(&bytes_[from], 0, static_cast<std::size_t>(to - from)); }

 private:
  std::array<std::uint8_t, kDpramSize> bytes_{};
};

// Slot addresses.
inline int SlotAddr(int slot) { return slot * kSlotSize; }
inline int SlotFlagAddr(int slot) { return slot * kSlotSize + kSlotFlagOffset; }
// Parameter words run from 0 to 13; word 14 would land on the flag. Slot 2, word 3 is at 2 * 32 +
// 2 + 6 = 72.
inline int SlotWordAddr(int slot, int word) { return slot * kSlotSize + 2 + 2 * word; }

// Fixed DPRAM addresses of the status area.
namespace addr {
inline constexpr int kDspVersion = 768;
inline constexpr int kCurrentSlot = 770;
inline constexpr int kAlive = 772;
inline constexpr int kPeriodCounter = 774;
inline constexpr int kScanWord = 776;
inline constexpr int kGroupState = 780;
inline constexpr int kBusyGroups = 782;
inline constexpr int kInputModules = 784;
inline constexpr int kOutputImage = 800;
inline constexpr int kFpgaVersion = 816;
inline constexpr int kBusSpeed = 818;
inline constexpr int kBusState = 820;
inline constexpr int kDspState = 822;
inline constexpr int kGlobalStatus = 824;
inline constexpr int kGeneralOutputs = 826;
inline constexpr int kIntStatus = 828;
inline constexpr int kIntFactor = 830;
inline constexpr int kSystemIntMask = 832;
inline constexpr int kServoPeriod = 834;
inline constexpr int kCtrlPeriodMult = 836;
inline constexpr int kLastCode = 838;
inline constexpr int kLastRefusal = 840;
inline constexpr int kExecutedCount = 842;
inline constexpr int kHandWheel = 844;
inline constexpr int kAxisStateBytes = 848;
inline constexpr int kAxisGroupBytes = 856;
inline constexpr int kDspTime = 864;
inline constexpr int kFlashProgress = 868;
inline constexpr int kFlashState = 870;
inline constexpr int kBufferBytes = 872;    // dword: bytes appended to the buffer used last
inline constexpr int kPathItems = 876;
inline constexpr int kGroupRecords = 880;   // + 24 g
inline constexpr int kGroupRecordSize = 24;
inline constexpr int kAxisDwords = 1024;    // + 128 a
inline constexpr int kAxisDwordBlock = 128;
inline constexpr int kAxisWords = 1792;     // + 40 a
inline constexpr int kAxisWordBlock = 40;
inline constexpr int kIntDetail = 2032;     // six words
inline constexpr int kIntCause = 2044;
inline constexpr int kPublication = 2046;
inline constexpr int kStatusEnd = 2048;

// Group 1 at offset 4 is 880 + 24 + 4 = 908. Six records fill the space up to 1024, where the axis
// dwords begin, so a larger g would overlap them.
inline int Group(int g, int offset) { return kGroupRecords + kGroupRecordSize * g + offset; }
// An axis block has room for k from 0 to 31. Six blocks end at 1792, the start of the axis words.
inline int AxisDword(int a, int k) { return kAxisDwords + kAxisDwordBlock * a + 4 * k; }
// Here i runs from 0 to 19, and six blocks end at 2032, where the interrupt detail begins.
inline int AxisWord(int a, int i) { return kAxisWords + kAxisWordBlock * a + 2 * i; }
}  // namespace addr

}  // namespace ro730::card
