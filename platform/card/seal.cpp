/*
 * Computes a 16-bit CRC byte by byte from a table built at compile time, and derives the mailbox
 * seal from it. Crc16 and SealOf both start at 0xFFFF and chain Feed, so the order of the bytes
 * matters.
 */
#include "platform/card/seal.h"

#include <array>

namespace ro730::card {
namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    std::uint16_t reg = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      reg = static_cast<std::uint16_t>((reg & 0x8000) ? (reg << 1) ^ 0x1021 : (reg << 1));
    }
    table[i] = reg;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

std::uint16_t Feed(std::uint16_t reg, std::uint8_t byte) {
  // The table entry stands for eight single-bit shifts of the register's high byte combined with
  // the new byte.
  return static_cast<std::uint16_t>(kTable[(byte ^ (reg >> 8)) & 0xFF] ^ (reg << 8));
}

}  // namespace

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t length) {
  std::uint16_t reg = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) reg = Feed(reg, bytes[i]);
  return reg;
}

std::uint16_t SealOf(std::uint16_t code, const std::uint16_t* words, int count) {
  std::uint16_t reg = 0xFFFF;
  reg = Feed(reg, static_cast<std::uint8_t>(code & 0xFF));
  reg = Feed(reg, static_cast<std::uint8_t>(code >> 8));
  for (int i = 0; i < count; ++i) {
    if (words[i] == 0) continue;
    reg = Feed(reg, static_cast<std::uint8_t>(words[i] & 0xFF));
    reg = Feed(reg, static_cast<std::uint8_t>(words[i] >> 8));
  }
  // For example 0x8001 becomes 0x7FFE, while 0xFFFF becomes 0 and is then replaced by 0x7FFF.
  if (reg & 0x8000) reg = static_cast<std::uint16_t>(~reg);
  if (reg == 0) reg = 0x7FFF;
  return reg;
}

}  // namespace ro730::card
