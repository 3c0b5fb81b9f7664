// The 82-byte request block every device request carries in both directions: `result` at byte 0, `selector`
// at byte 2, parameter words from byte 6 (params[k] at 6 + 2k), 32-bit answers from byte 2 (answers[i] at
// 2 + 4i) overlaying the request. Little-endian throughout.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace ro730::driver {

inline constexpr std::uint32_t kRequestBlockBytes = 82;
inline constexpr int kRequestParams = 38;
inline constexpr int kRequestAnswers = 20;

// Device request codes: device type 0x22, buffered, any access, function numbers 0x601..0x680.
constexpr std::uint32_t RequestCode(std::uint32_t function) { return (0x22u << 16) | (function << 2); }
// The function number of a code of this driver's form, or 0.
constexpr std::uint32_t RequestFunction(std::uint32_t code) {
  const std::uint32_t function = (code >> 2) & 0xFFF;
  return RequestCode(function) == code ? function : 0;
}

// The words a handler reads, taken out of the block before anything is answered.
struct RequestWords {
  std::uint16_t selector = 0;
  std::array<std::uint16_t, kRequestParams> params{};
  std::int32_t value = 0;  // the i32 at bytes 6-9
  std::int32_t extra = 0;  // the i32 at bytes 10-13

  static RequestWords From(const std::uint8_t* block) {
    RequestWords w;
    w.selector = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    for (int k = 0; k < kRequestParams; ++k) {
      w.params[k] = static_cast<std::uint16_t>(block[6 + 2 * k] | (block[7 + 2 * k] << 8));
    }
    std::uint32_t v = 0;
    std::uint32_t e = 0;
    for (int i = 3; i >= 0; --i) {
      v = (v << 8) | block[6 + i];
      e = (e << 8) | block[10 + i];
    }
    w.value = static_cast<std::int32_t>(v);
    w.extra = static_cast<std::int32_t>(e);
    return w;
  }
};

inline void WriteResult(std::uint8_t* block, std::uint16_t result) {
  block[0] = static_cast<std::uint8_t>(result);
  block[1] = static_cast<std::uint8_t>(result >> 8);
}

inline std::uint16_t ReadResult(const std::uint8_t* block) {
  return static_cast<std::uint16_t>(block[0] | (block[1] << 8));
}

inline void WriteAnswer(std::uint8_t* block, int index, std::int32_t value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block[2 + 4 * index + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::int32_t ReadAnswer(const std::uint8_t* block, int index) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | block[2 + 4 * index + i];
  return static_cast<std::int32_t>(v);
}

}  // namespace ro730::driver
