// The seal of a mailbox command: CRC-16 (polynomial 0x1021, initial value 0xFFFF, most significant bit first,
// no reflection, no final exclusive-or) over the command code and every parameter word that is not zero, each
// word low byte first. A result with bit 15 set is complemented, and a result of 0 (also after the
// complement) becomes 0x7FFF, so that a seal never reads as free (0), reserved (0x8002) or refused (bit 15).
#pragma once

#include <array>
#include <cstdint>

namespace ro730::driver {

class SealTable {
 public:
  // Builds the 256-entry table: entry i is the register after shifting i << 8 eight times.
  SealTable();

  std::uint16_t Entry(int i) const { return table_[i]; }
  // The raw CRC register over `bytes` (for checks against the published check value).
  std::uint16_t RawCrc(const std::uint8_t* bytes, int count) const;
  std::uint16_t Seal(std::uint16_t code, int count, const std::uint16_t* params) const;

 private:
  std::uint16_t Step(std::uint16_t crc, std::uint8_t byte) const;

  std::array<std::uint16_t, 256> table_{};
};

}  // namespace ro730::driver
