/*
 * Converts Guid values to braced text and back. Parsing checks the shape and gathers the 32 hex
 * digits without their dashes, then cuts the fields at fixed positions; the caller's Guid is
 * written only once the whole text has passed.
 */
#include "platform/kernel/guid.h"

#include <cctype>
#include <cstdio>

namespace ro730::kernel {

std::string ToString(const Guid& g) {
  // The text takes 38 characters and a terminator, 39 bytes in all.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

bool ParseGuid(const std::string& input, Guid* guid) {
  std::string text = input;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  std::string hex;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (text[i] != '-') return false;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    hex += text[i];
  }
  auto field = [&](std::size_t at, std::size_t digits) {
    // Cannot throw: the digits were checked above, and at most 8 of them fit 32 bits.
    return static_cast<std::uint32_t>(std::stoul(hex.substr(at, digits), nullptr, 16));
  };
  Guid g;
  g.data1 = field(0, 8);
  g.data2 = static_cast<std::uint16_t>(field(8, 4));
  g.data3 = static_cast<std::uint16_t>(field(12, 4));
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(field(16 + 2 * i, 2));
  *guid = g;
  return true;
}

}  // namespace ro730::kernel
