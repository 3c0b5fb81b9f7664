// The mailbox seal: CRC-16 (polynomial 0x1021, initial 0xFFFF, MSB first, no reflection, no final XOR) over the
// command code and every non-zero parameter word, each word low byte first. A result with bit 15 set is
// complemented; a result of 0 becomes 0x7FFF. Seals therefore always lie in 1..0x7FFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ro730::card {

// The raw CRC register after feeding `length` bytes to an initial register of 0xFFFF.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t length);

// The seal of a slot with `code` and `count` parameter words (zero words do not enter it).
std::uint16_t SealOf(std::uint16_t code, const std::uint16_t* words, int count);

}  // namespace ro730::card
