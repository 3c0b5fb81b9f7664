/*
 * Copies between this process's own memory and a pointer a caller supplied, with system calls
 * touching the memory so that a bad address comes back as an error. GuardedWrite and GuardedRead
 * settle the trivial cases and fix the direction, Copy picks the mechanism, and CopyProcessVm or
 * CopyPipe moves the bytes while counting them in done. The mechanism is one setting for the whole
 * process.
 */
#include "platform/os/guarded_memory.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace ro730::os {
namespace {

// Seen from the caller's memory: kWrite fills theirs from ours, kRead fills ours from theirs.
enum class Direction { kRead, kWrite };

std::atomic<GuardMethod> method{GuardMethod::kProcessVm};

// Copies between our memory and the caller's with the kernel doing the access to the caller's side, so a bad
// page there fails the system call instead of faulting this process.
bool CopyProcessVm(Direction direction, void* ours, void* theirs, std::size_t size, std::size_t* done, bool* unusable) {
  // One call may move fewer bytes than asked, so the loop goes on from *done until an error or a
  // zero count ends it.
  while (*done < size) {
    iovec local{static_cast<char*>(ours) + *done, size - *done};
    iovec remote{static_cast<char*>(theirs) + *done, size - *done};
    ssize_t n = direction == Direction::kWrite ? process_vm_writev(getpid(), &local, 1, &remote, 1, 0)
                                               : process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
      *unusable = true;  // not allowed here (a sandbox): use the pipe
      return false;
    }
    if (n <= 0) return false;
    *done += static_cast<std::size_t>(n);
  }
  return true;
}

// The same through a pipe: write() reads the source and read() writes the destination inside the kernel.
bool CopyPipe(Direction direction, void* ours, void* theirs, std::size_t size, std::size_t* done) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  bool ok = true;
  const char* from = static_cast<const char*>(direction == Direction::kWrite ? ours : theirs);
  char* to = static_cast<char*>(direction == Direction::kWrite ? theirs : ours);
  while (*done < size) {
    // This thread serves both ends of the pipe, so a chunk must fit into it whole or write() would
    // block with nobody reading. A copy of 10000 bytes goes as 4096, 4096 and 1808.
    std::size_t chunk = std::min<std::size_t>(size - *done, 4096);
    ssize_t in = write(fds[1], from + *done, chunk);
    if (in < 0 && errno == EINTR) continue;
    if (in <= 0) {
      ok = false;
      break;
    }
    // Drains just what the last write() put in, so the pipe is empty again before the next chunk.
    ssize_t out = 0;
    while (out < in) {
      ssize_t n = read(fds[0], to + *done + out, static_cast<std::size_t>(in - out));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out += n;
    }
    *done += static_cast<std::size_t>(out);
    // The destination stopped taking bytes; done already counts those that arrived.
    if (out < in) {
      ok = false;
      break;
    }
  }
  close(fds[0]);
  close(fds[1]);
  return ok;
}

bool Copy(Direction direction, void* ours, void* theirs, std::size_t size, std::size_t* copied) {
  std::size_t done = 0;
  bool ok;
  if (method.load() == GuardMethod::kProcessVm) {
    bool unusable = false;
    ok = CopyProcessVm(direction, ours, theirs, size, &done, &unusable);
    if (unusable) {
      // Later copies go straight to the pipe unless SetGuardMethod chooses again. This copy goes
      // on from done, so bytes already moved are not copied twice.
      method.store(GuardMethod::kPipe);
      ok = CopyPipe(direction, ours, theirs, size, &done);
    }
  } else {
    ok = CopyPipe(direction, ours, theirs, size, &done);
  }
  if (copied != nullptr) *copied = done;
  return ok;
}

}  // namespace

void SetGuardMethod(GuardMethod m) { method.store(m); }
GuardMethod CurrentGuardMethod() { return method.load(); }

bool GuardedWrite(void* destination, const void* source, std::size_t size, std::size_t* copied) {
  // Set before the early returns, so a zero size or a null pointer also reports 0 bytes.
  if (copied != nullptr) *copied = 0;
  if (size == 0) return true;
  if (destination == nullptr) return false;
  return Copy(Direction::kWrite, const_cast<void*>(source), destination, size, copied);
}

bool GuardedRead(void* destination, const void* source, std::size_t size, std::size_t* copied) {
  if (copied != nullptr) *copied = 0;
  if (size == 0) return true;
  if (source == nullptr) return false;
  return Copy(Direction::kRead, destination, const_cast<void*>(source), size, copied);
}

}  // namespace ro730::os
