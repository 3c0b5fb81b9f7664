// The DSP's data buffers: one per (type, axis), filled with 32-bit values five at a time by the host.
//
// Types: 1 FPGA image (bytes packed four to a word, little-endian), 2 DSP image (32-bit words), 3 position
// stream of an axis (i32: option 0 relative steps, 1 absolute targets in the command frame), 5 position table of
// an axis (f32: option 0 relative to the start point, 1 absolute), 4 and 6 plain storage. Streams feed one value
// per control period into the axis's command. Sizes are counted in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ro730::card {

// Capacity of a buffer type in bytes; 0 for a type the DSP does not know.
inline std::uint32_t BufferCapacity(int type) {
  switch (type) {
    case 1:
      return 0x80000;
    case 2:
      return 0xA0000;
    case 3:
    case 5:
      return 0x40000;
    case 4:
    case 6:
      return 0x10000;
    default:
      return 0;
  }
}

inline bool IsStreamType(int type) { return type == 3 || type == 5; }

struct DataBuffer {
  std::uint32_t size = 0;             // bytes it may hold
  std::vector<std::uint32_t> values;  // appended so far
  bool complete = false;              // the last piece arrived

  // Stream (types 3 and 5).
  bool running = false;
  std::size_t next = 0;       // index of the value the next control period takes
  std::size_t end = 0;        // values that run (from index 0)
  std::int64_t current = -1;  // index of the value running now
  bool loop = false;
  std::uint16_t option = 0;
  std::uint32_t length_word = 0;  // as last started (0: everything loaded)
  double start_c = 0;             // mechanical command at the start (type 5, option 0)

  std::uint32_t Bytes() const { return static_cast<std::uint32_t>(values.size() * 4); }
  // The loaded bytes in order, little-endian, the first `count`.
  std::vector<std::uint8_t> ImageBytes(std::size_t count) const {
    std::vector<std::uint8_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(values[i / 4] >> (8 * (i % 4))));
    return out;
  }
};

}  // namespace ro730::card
