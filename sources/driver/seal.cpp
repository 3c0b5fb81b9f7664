/*
 * Computes a command's seal byte by byte through a lookup table that the constructor fills and the
 * other methods only read.
 */
#include "sources/driver/seal.h"

namespace ro730::driver {

SealTable::SealTable() {
  for (int i = 0; i < 256; ++i) {
    std::uint16_t r = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      r = static_cast<std::uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : (r << 1));
    }
    table_[i] = r;
  }
}

std::uint16_t SealTable::Step(std::uint16_t crc, std::uint8_t byte) const {
  // The entry picked by the register's high byte and the input byte replaces eight single-bit
  // shifts.
  return static_cast<std::uint16_t>(table_[(byte ^ (crc >> 8)) & 0xFF] ^ (crc << 8));
}

std::uint16_t SealTable::RawCrc(const std::uint8_t* bytes, int count) const {
  std::uint16_t crc = 0xFFFF;
  for (int i = 0; i < count; ++i) crc = Step(crc, bytes[i]);
  return crc;
}

std::uint16_t SealTable::Seal(std::uint16_t code, int count, const std::uint16_t* params) const {
  std::uint16_t crc = 0xFFFF;
  auto feed = [&](std::uint16_t w) {
    crc = Step(crc, static_cast<std::uint8_t>(w & 0xFF));
    crc = Step(crc, static_cast<std::uint8_t>(w >> 8));
  };
  feed(code);
  for (int i = 0; i < count; ++i) {
    // Skipped zeros leave no trace: parameters {5, 0} and {0, 5} get the same seal.
    if (params[i] != 0) feed(params[i]);
  }
  // Must precede the zero test: 0xFFFF complements to 0, which then becomes 0x7FFF.
  if (crc & 0x8000) crc = static_cast<std::uint16_t>(~crc);
  if (crc == 0) crc = 0x7FFF;
  return crc;
}

}  // namespace ro730::driver
