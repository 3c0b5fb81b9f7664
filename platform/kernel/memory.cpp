/*
 * Models contiguous kernel memory with memfd objects: each buffer owns a descriptor, a kernel
 * mapping and a reserved range of modelled physical addresses. An MDL borrows the buffer's
 * descriptor, and a user view is a further shared mapping of it, so a write through one address
 * shows at the other. Buffers, views and the switches that make calls fail share one state under
 * one mutex. A view needs an MDL that was allocated on a live buffer and then built, and a current
 * process to belong to.
 */
#include "platform/kernel/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/kernel/internal.h"
#include "platform/kernel/sync.h"

namespace ro730::kernel {

struct Mdl {
  void* memory = nullptr;
  std::size_t bytes = 0;
  // Borrowed from the buffer and not closed by FreeMdl(); it is usable for mapping only until
  // FreeContiguousMemory() closes it.
  int fd = -1;
  bool built = false;
};

namespace {

constexpr std::uint64_t kPhysicalBase = 0x00100000;  // the modelled physical memory starts at 1 MB
constexpr std::uint64_t kFourGigabytes = 0x100000000ULL;

struct Buffer {
  int fd;
  // The length rounded up to whole pages, as munmap() and the physical range need it.
  std::size_t bytes;
  std::uint64_t physical;
};

struct View {
  // Only compared with other process pointers here, not dereferenced.
  ProcessContext* process;
  std::size_t bytes;
};

struct Memory {
  std::mutex mutex;
  std::map<void*, Buffer> buffers;
  // Maps start to length. The order by start is what lets TakePhysical() find gaps in a single
  // pass.
  std::map<std::uint64_t, std::size_t> physical;  // allocated physical ranges
  std::set<std::size_t> failing_sizes;
  std::map<std::uint64_t, View> views;
  bool fail_mdl = false;
  int fail_views = 0;
  bool views_high = false;
  bool fail_io_space = false;
};

Memory& State() {
  static Memory state;
  return state;
}

// 1 and 4096 both give 4096, 4097 gives 8192, and 0 stays 0.
std::size_t RoundUp(std::size_t bytes) { return (bytes + kPageSize - 1) / kPageSize * kPageSize; }

// First fit in the modelled physical space below `highest`; 0 when nothing fits.
std::uint64_t TakePhysical(Memory& m, std::size_t bytes, std::uint64_t highest) {
  // Runs along the end of the last range passed. With ranges at 0x100000 and 0x103000, each 0x1000
  // long, a request for 0x2000 moves to 0x101000, ends exactly at 0x103000 and so takes that gap.
  std::uint64_t at = kPhysicalBase;
  for (const auto& [start, length] : m.physical) {
    if (at + bytes <= start) break;
    at = start + length;
  }
  // The limit is exclusive for the last byte: a range may end exactly at `highest`.
  if (at + bytes > highest) return 0;
  m.physical[at] = bytes;
  return at;
}

}  // namespace

void* AllocateContiguousMemory(std::size_t bytes, std::uint64_t highest_address) {
  if (bytes == 0) return nullptr;
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Compares the size as requested, before rounding: a failing size of 5000 leaves a request for
  // 8192 alone.
  if (m.failing_sizes.count(bytes) != 0) return nullptr;
  std::size_t size = RoundUp(bytes);
  std::uint64_t physical = TakePhysical(m, size, highest_address);
  // Zero can stand for failure because the modelled ranges start at 1 MB.
  if (physical == 0) return nullptr;
  int fd = memfd_create("ro730-contiguous", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (fd >= 0) close(fd);
    // The range was reserved before the memory existed, so each failure from here on has to give
    // it back.
    m.physical.erase(physical);
    return nullptr;
  }
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    m.physical.erase(physical);
    return nullptr;
  }
  m.buffers[memory] = Buffer{fd, size, physical};
  return memory;
}

void FreeContiguousMemory(void* memory) {
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  auto it = m.buffers.find(memory);
  if (it == m.buffers.end()) {
    ReportKernelFault("free of memory that is not a contiguous buffer");
    return;
  }
  // User views are separate mappings with their own hold on the pages; this removes only the
  // kernel mapping.
  munmap(memory, it->second.bytes);
  close(it->second.fd);
  m.physical.erase(it->second.physical);
  m.buffers.erase(it);
}

std::uint64_t PhysicalAddress(const void* memory) {
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (const auto& [start, buffer] : m.buffers) {
    auto* base = static_cast<const char*>(start);
    auto* p = static_cast<const char*>(memory);
    // Addresses inside a buffer count too: base + 0x10 gives physical + 0x10. The address just
    // past the end does not belong to it.
    if (p >= base && p < base + buffer.bytes) return buffer.physical + static_cast<std::uint64_t>(p - base);
  }
  return 0;
}

Mdl* AllocateMdl(void* memory, std::size_t bytes) {
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.fail_mdl) {
    m.fail_mdl = false;
    return nullptr;
  }
  // Only the exact start of a buffer is found, not an address within it; the length may reach the
  // rounded size.
  auto it = m.buffers.find(memory);
  if (it == m.buffers.end() || bytes > it->second.bytes) return nullptr;
  return new Mdl{memory, bytes, it->second.fd, false};
}

void BuildMdlForNonPagedPool(Mdl* mdl) { mdl->built = true; }

void FreeMdl(Mdl* mdl) { delete mdl; }

std::size_t MdlByteCount(const Mdl* mdl) { return mdl->bytes; }

std::uint64_t MapLockedPagesUser(Mdl* mdl) {
  ProcessContext* process = CurrentProcess();
  if (process == nullptr) {
    ReportKernelFault("user view mapped outside a process context");
    return 0;
  }
  if (mdl == nullptr || !mdl->built) {
    ReportKernelFault("user view of an MDL that was not built");
    return 0;
  }
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  // The countdown is used up only by calls that passed the process and MDL checks above.
  if (m.fail_views > 0) {
    --m.fail_views;
    return 0;
  }
  std::size_t size = RoundUp(mdl->bytes);
  int flags = MAP_SHARED;
  // Asks Linux for a low address, so that the view's address fits 32 bits.
  if (!m.views_high) flags |= MAP_32BIT;
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, mdl->fd, 0);
  if (view == MAP_FAILED) return 0;
  auto address = reinterpret_cast<std::uint64_t>(view);
  // Without MAP_32BIT the kernel may still choose a low address. The address given to the second
  // call is a hint, as MAP_FIXED is not set, so no existing mapping is replaced.
  if (m.views_high && address < kFourGigabytes) {
    // Ask again for a place above 4 GB.
    void* high = mmap(reinterpret_cast<void*>(0x7e0000000000ULL), size, PROT_READ | PROT_WRITE, MAP_SHARED,
                      mdl->fd, 0);
    munmap(view, size);
    if (high == MAP_FAILED) return 0;
    address = reinterpret_cast<std::uint64_t>(high);
  }
  m.views[address] = View{process, size};
  return address;
}

void UnmapLockedPagesUser(std::uint64_t address, Mdl* mdl) {
  (void)mdl;
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  auto it = m.views.find(address);
  if (it == m.views.end()) {
    ReportKernelFault("unmap of an address that is no user view");
    return;
  }
  // Outside a request the current process is nullptr, which matches no view, since views are
  // recorded only with a process.
  if (it->second.process != CurrentProcess()) {
    ReportKernelFault("user view unmapped outside the process that mapped it");
    return;
  }
  munmap(reinterpret_cast<void*>(address), it->second.bytes);
  m.views.erase(it);
}

void RemoveProcessViews(ProcessContext* process) {
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (auto it = m.views.begin(); it != m.views.end();) {
    if (it->second.process != process) {
      ++it;
      continue;
    }
    ReportKernelFault("process ended with a user view still mapped");
    munmap(reinterpret_cast<void*>(it->first), it->second.bytes);
    // Erasing invalidates the iterator, so the walk goes on from the one returned.
    it = m.views.erase(it);
  }
}

void* MapIoSpace(std::uint64_t physical, std::size_t bytes) {
  (void)physical;
  Memory& m = State();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.fail_io_space) {
      // One shot: the switch resets itself, even when the call asks for zero bytes.
      m.fail_io_space = false;
      return nullptr;
    }
  }
  return bytes == 0 ? nullptr : std::calloc(1, bytes);
}

void UnmapIoSpace(void* address, std::size_t bytes) {
  (void)bytes;
  std::free(address);
}

void FailContiguousSize(std::size_t bytes, bool fail) {
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (fail) {
    m.failing_sizes.insert(bytes);
  } else {
    m.failing_sizes.erase(bytes);
  }
}

void ClearMemoryFaults() {
  Memory& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Resets the failure switches and the view placement only; live buffers and views stay recorded.
  m.failing_sizes.clear();
  m.fail_mdl = false;
  m.fail_views = 0;
  m.views_high = false;
  m.fail_io_space = false;
}

void FailNextMdl() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().fail_mdl = true;
}

void FailNextViewMappings(int count) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Replaces what is left of an earlier count rather than adding to it; 0 cancels it.
  State().fail_views = count;
}

void SetViewsAboveFourGigabytes(bool above) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().views_high = above;
}

void FailNextIoSpaceMap() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().fail_io_space = true;
}

int LiveContiguousBuffers() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return static_cast<int>(State().buffers.size());
}

int LiveUserViews() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return static_cast<int>(State().views.size());
}

}  // namespace ro730::kernel
