// Copies through pointers a caller handed in, which may be wild: a bad address ends the copy with false, never
// with a fault. The kernel does the copy (process_vm_readv/writev on this process; where a sandbox forbids
// those, a pipe: write() from the source, read() into the destination), so a page that is unmapped, or not
// writable for a write, fails the system call instead of faulting the process. No signal handler is involved.
//
// Contract: bytes before the first bad one are copied (a copy that fails halfway keeps what it wrote), and
// `copied` (when given) says how many. A zero-length copy succeeds and touches nothing.
#pragma once

#include <cstddef>

namespace ro730::os {

// Writes `size` bytes from our own `source` to the caller's `destination`.
bool GuardedWrite(void* destination, const void* source, std::size_t size, std::size_t* copied = nullptr);
// Reads `size` bytes from the caller's `source` into our own `destination`.
bool GuardedRead(void* destination, const void* source, std::size_t size, std::size_t* copied = nullptr);

// The mechanism in use; the first refused process_vm call switches to the pipe for good. Tests may choose.
enum class GuardMethod { kProcessVm, kPipe };
void SetGuardMethod(GuardMethod method);
GuardMethod CurrentGuardMethod();

// Typed forms for one value.
template <typename T>
bool GuardedStore(T* destination, const T& value) {
  return GuardedWrite(destination, &value, sizeof(T));
}
template <typename T>
bool GuardedLoad(const T* source, T* value) {
  return GuardedRead(value, source, sizeof(T));
}

}  // namespace ro730::os
