// Interface-class identifiers as user mode names them.
//
// Contract: a plain value with the usual four fields; ParseGuid reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (braces optional, any case) and answers false on anything else; ToString gives the braced upper-case form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ro730::os {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const Guid&, const Guid&) = default;
};

bool ParseGuid(const std::string& text, Guid* guid);
std::string ToString(const Guid& guid);

}  // namespace ro730::os
