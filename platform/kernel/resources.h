// Resource lists of a start request: one full descriptor, partial descriptors of ports, memory ranges and
// interrupts. The raw and translated lists of one start are index-parallel.
#pragma once

#include <cstdint>
#include <vector>

namespace ro730::kernel {

enum class ResourceType : std::uint8_t { kPort = 1, kInterrupt = 2, kMemory = 3 };

constexpr std::uint16_t kInterruptLatched = 1;  // interrupt flags; 0 = level-sensitive

struct ResourceDescriptor {
  ResourceType type = ResourceType::kPort;
  std::uint16_t flags = 0;
  bool shared = true;
  std::uint64_t start = 0;   // port or memory
  std::uint32_t length = 0;  // port or memory
  std::uint32_t level = 0;   // interrupt
  std::uint32_t vector = 0;  // interrupt
  std::uint64_t affinity = 0;
};

struct ResourceList {
  std::vector<ResourceDescriptor> descriptors;
};

}  // namespace ro730::kernel
