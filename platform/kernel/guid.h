// Globally unique identifiers, as interface classes use them.
//
// Contract: Guid is a plain value; ToString() gives the braced upper-case form "{XXXXXXXX-XXXX-XXXX-XXXX-
// XXXXXXXXXXXX}" and ParseGuid() reads that form (braces optional, any case), false on anything else.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ro730::kernel {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const Guid&, const Guid&) = default;
};

std::string ToString(const Guid& guid);
bool ParseGuid(const std::string& text, Guid* guid);

}  // namespace ro730::kernel
