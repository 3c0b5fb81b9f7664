// The kernel tests' driver module (libro730_kernel_test_driver.so): a small function driver for the fake
// device, written the way a card driver uses the kernel.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/kernel/guid.h"
#include "platform/kernel/interrupt.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/sync.h"

namespace ro730::kernel::testing {

// {6B1F3E20-5C7A-4D2B-9E41-0A7730C0FFEE}
inline const Guid kTestInterface{0x6B1F3E20, 0x5C7A, 0x4D2B, {0x9E, 0x41, 0x0A, 0x77, 0x30, 0xC0, 0xFF, 0xEE}};

constexpr std::uint32_t Code(std::uint32_t function) { return (0x22u << 16) | (function << 2); }
// in[0..3] = information to answer; the driver writes 0xA0 + i into byte i of the system buffer up to the
// larger length and answers success.
constexpr std::uint32_t kCodeFill = Code(0x801);
// in[0..3] = the status to answer; the driver scribbles 0xEE over the buffer first.
constexpr std::uint32_t kCodeFail = Code(0x802);
// Maps the shared buffer into the caller; out = address (8 bytes), size (4 bytes).
constexpr std::uint32_t kCodeMap = Code(0x803);
constexpr std::uint32_t kCodeUnmap = Code(0x804);
// Inside a synchronised section: raises the fake device's interrupt, waits (bounded) until the interrupt
// thread waits for the lock, and answers in out[0..7] the service count seen inside the section and in
// out[8] 1 when the thread was seen waiting.
constexpr std::uint32_t kCodeRaiseInSection = Code(0x805);

constexpr int kMaxDpcValues = 16;

struct TestExtension {
  DeviceObject* self;
  DeviceObject* lower;
  DeviceObject* pdo;
  std::string* link;
  PortAddress bar0;
  PortAddress bar1;
  InterruptObject* interrupt;
  std::atomic<int> open_count;
  void* buffer;
  std::size_t buffer_size;
  Mdl* mdl;
  std::uint64_t view;
  SpinLock values_lock;
  int dpc_count;
  std::uintptr_t dpc_values[kMaxDpcValues];
  std::atomic<std::uint64_t> isr_thread_hash;
  std::atomic<int> isr_calls;
  bool started;
  std::uint8_t config[256];
};

}  // namespace ro730::kernel::testing
