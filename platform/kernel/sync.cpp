/*
 * Events pair a flag with a condition variable, and owned locks wrap a mutex with the id of the
 * thread holding it. Lock misuse is detected from that id before the mutex is touched, and is
 * added to a process-wide fault list that a reader empties when taking it.
 */
#include "platform/kernel/sync.h"

#include <chrono>
#include <cstdio>

namespace ro730::kernel {
namespace {

std::mutex& FaultMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& Faults() {
  static std::vector<std::string> faults;
  return faults;
}

}  // namespace

KernelEvent::KernelEvent(EventType type, bool signalled) : type_(type), signalled_(signalled) {}

void KernelEvent::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = true;
  if (type_ == EventType::kNotification) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void KernelEvent::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

bool KernelEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

NtStatus KernelEvent::Wait(std::int64_t timeout_ns) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout_ns < 0) {
    cv_.wait(lock, [&] { return signalled_; });
  } else if (!cv_.wait_for(lock, std::chrono::nanoseconds(timeout_ns), [&] { return signalled_; })) {
    return kStatusTimeout;
  }
  // The flag is cleared under the lock that saw it set, so two waiters cannot both consume one
  // Set(). Sets made before anyone waits do not add up.
  if (type_ == EventType::kSynchronization) signalled_ = false;
  return kStatusSuccess;
}

void ReportKernelFault(const std::string& text) {
  std::fprintf(stderr, "kernel fault: %s\n", text.c_str());
  std::lock_guard<std::mutex> lock(FaultMutex());
  Faults().push_back(text);
}

std::vector<std::string> TakeKernelFaults() {
  std::lock_guard<std::mutex> lock(FaultMutex());
  std::vector<std::string> taken;
  taken.swap(Faults());
  return taken;
}

void OwnedLock::Acquire() {
  if (HeldByCaller()) {
    ReportKernelFault(std::string(kind_) + " acquired twice on one thread");
    return;
  }
  mutex_.lock();
  // Relaxed order is enough because a thread only compares the owner with its own id, which no
  // other thread stores.
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void OwnedLock::Release() {
  if (!HeldByCaller()) {
    ReportKernelFault(std::string(kind_) + " released by a thread that does not hold it");
    return;
  }
  // The owner is cleared before unlocking; afterwards it could erase the id of the next holder.
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
}

bool OwnedLock::HeldByCaller() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

}  // namespace ro730::kernel
