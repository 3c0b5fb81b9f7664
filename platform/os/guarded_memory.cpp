#include "platform/os/guarded_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ro730::os {
namespace {

enum class Direction { kRead, kWrite };

// Copies between our memory and the caller's; the caller's side is the remote side of the system call.
bool Copy(Direction direction, void* ours, void* theirs, std::size_t size, std::size_t* copied) {
  std::size_t done = 0;
  bool ok = true;
  while (done < size) {
    iovec local{static_cast<char*>(ours) + done, size - done};
    iovec remote{static_cast<char*>(theirs) + done, size - done};
    ssize_t n = direction == Direction::kWrite ? process_vm_writev(getpid(), &local, 1, &remote, 1, 0)
                                               : process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (copied != nullptr) *copied = done;
  return ok;
}

}  // namespace

bool GuardedWrite(void* destination, const void* source, std::size_t size, std::size_t* copied) {
  if (size == 0) {
    if (copied != nullptr) *copied = 0;
    return true;
  }
  if (destination == nullptr) {
    if (copied != nullptr) *copied = 0;
    return false;
  }
  return Copy(Direction::kWrite, const_cast<void*>(source), destination, size, copied);
}

bool GuardedRead(void* destination, const void* source, std::size_t size, std::size_t* copied) {
  if (size == 0) {
    if (copied != nullptr) *copied = 0;
    return true;
  }
  if (source == nullptr) {
    if (copied != nullptr) *copied = 0;
    return false;
  }
  return Copy(Direction::kRead, destination, const_cast<void*>(source), size, copied);
}

}  // namespace ro730::os
