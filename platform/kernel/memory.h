// Kernel memory: physically contiguous buffers, memory descriptor lists (MDLs), user views of a buffer mapped
// into the calling process, and mapped device memory.
//
// Contract:
// - AllocateContiguousMemory() gives page-aligned memory whose modelled physical address (PhysicalAddress())
//   lies below `highest_address`, or nullptr when that cannot be met or a test made that size fail. The memory
//   is a shared-memory object so that it can be mapped a second time as a user view.
// - MapLockedPagesUser() maps the MDL's memory into the process the caller runs in (the process of the request
//   being dispatched) as a second mapping of the same pages and answers its address, or 0 on failure. The view
//   is recorded with that process; UnmapLockedPagesUser() must run in the same process (another process is a
//   kernel fault and nothing is unmapped). EndProcess() removes views left behind and reports a fault.
// - Views lie below 4 GB unless SetViewsAboveFourGigabytes(true); FailNextViewMappings(n) makes the next n
//   mappings fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/status.h"

namespace ro730::kernel {

constexpr std::size_t kPageSize = 4096;

void* AllocateContiguousMemory(std::size_t bytes, std::uint64_t highest_address);
void FreeContiguousMemory(void* memory);
std::uint64_t PhysicalAddress(const void* memory);

struct Mdl;

// nullptr when the memory is not from AllocateContiguousMemory() or when FailNextMdl() was called.
Mdl* AllocateMdl(void* memory, std::size_t bytes);
void BuildMdlForNonPagedPool(Mdl* mdl);
void FreeMdl(Mdl* mdl);
std::size_t MdlByteCount(const Mdl* mdl);

std::uint64_t MapLockedPagesUser(Mdl* mdl);
void UnmapLockedPagesUser(std::uint64_t address, Mdl* mdl);

// Device memory of a memory BAR (modelled as zeroed kernel memory); nullptr when FailNextIoSpaceMap().
void* MapIoSpace(std::uint64_t physical, std::size_t bytes);
void UnmapIoSpace(void* address, std::size_t bytes);

// Test hooks.
void FailContiguousSize(std::size_t bytes, bool fail);  // every allocation of exactly `bytes` fails
void ClearMemoryFaults();
void FailNextMdl();
void FailNextViewMappings(int count);
void SetViewsAboveFourGigabytes(bool above);
void FailNextIoSpaceMap();
// Number of contiguous buffers and views currently alive (leak checks).
int LiveContiguousBuffers();
int LiveUserViews();

}  // namespace ro730::kernel
