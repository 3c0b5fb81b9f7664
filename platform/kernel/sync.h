// Kernel synchronisation objects: events, spin locks and fast mutexes, and the report of misuse.
//
// Contract:
// - KernelEvent: a notification event stays set until Clear(); a synchronisation event lets one waiter
//   through and clears itself. Wait() is bounded by its timeout (kWaitForever waits without bound) and
//   answers kStatusSuccess or kStatusTimeout. Waits use real time: the threads that set events run on their
//   own.
// - SpinLock and FastMutex are not recursive. Acquiring one that the calling thread already holds, or releasing
//   one it does not hold, is reported through ReportKernelFault() and otherwise ignored (no deadlock, no
//   undefined behaviour); tests read the reports with TakeKernelFaults().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/status.h"

namespace ro730::kernel {

constexpr std::int64_t kWaitForever = -1;

enum class EventType { kNotification, kSynchronization };

class KernelEvent {
 public:
  explicit KernelEvent(EventType type = EventType::kNotification, bool signalled = false);
  KernelEvent(const KernelEvent&) = delete;
  KernelEvent& operator=(const KernelEvent&) = delete;

  void Set();
  void Clear();
  bool IsSet() const;
  NtStatus Wait(std::int64_t timeout_ns = kWaitForever);

 private:
  const EventType type_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_;
};

// A misuse of a kernel object (recursion, release by a non-owner, a leftover mapping, ...). Recorded with
// the text and echoed to stderr.
void ReportKernelFault(const std::string& text);
std::vector<std::string> TakeKernelFaults();

// The lock both SpinLock and FastMutex are: not recursive, knows its holder, and reports misuse under its
// kind's name ("spin lock", "fast mutex").
class OwnedLock {
 public:
  OwnedLock(const OwnedLock&) = delete;
  OwnedLock& operator=(const OwnedLock&) = delete;

  void Acquire();
  void Release();
  bool HeldByCaller() const;

 protected:
  explicit OwnedLock(const char* kind) : kind_(kind) {}
  ~OwnedLock() = default;

 private:
  const char* const kind_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

class SpinLock : public OwnedLock {
 public:
  SpinLock() : OwnedLock("spin lock") {}
};

class FastMutex : public OwnedLock {
 public:
  FastMutex() : OwnedLock("fast mutex") {}
};

}  // namespace ro730::kernel
