/*
 * One process-wide atomic pointer selects the clock that CurrentClock returns. It starts at the
 * real clock, and ScopedClock swaps it and later restores it.
 */
#include "platform/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace ro730::kernel {
namespace {

class SteadyClock final : public Clock {
 public:
  Nanoseconds Now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepFor(Nanoseconds duration) override {
    // Zero and negative durations return at once.
    if (duration > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(duration));
  }
};

std::atomic<Clock*>& Current() {
  static std::atomic<Clock*> current{&RealClock()};
  return current;
}

}  // namespace

Clock& RealClock() {
  static SteadyClock clock;
  return clock;
}

Nanoseconds VirtualClock::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

// A duration of zero or less leaves the time unchanged but still runs the listeners.
void VirtualClock::Advance(Nanoseconds duration) {
  std::vector<std::pair<int, Listener>> listeners;
  Nanoseconds now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (duration > 0) now_ += duration;
    now = now_;
    // The copy lets listeners run after the mutex is released; a listener calling Now() under the
    // lock would deadlock.
    listeners = listeners_;
  }
  for (auto& entry : listeners) entry.second(now);
}

int VirtualClock::AddListener(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  int id = next_id_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

// An unknown id is ignored.
void VirtualClock::RemoveListener(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->first == id) {
      listeners_.erase(it);
      return;
    }
  }
}

// Acquire pairs with the release in ScopedClock, so a thread that sees a new pointer also sees the
// clock's construction.
Clock& CurrentClock() { return *Current().load(std::memory_order_acquire); }

// Nested scopes must end in reverse order, and the clock must outlive its scope because only its
// address is kept.
ScopedClock::ScopedClock(Clock& clock) : previous_(Current().exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { Current().store(previous_, std::memory_order_release); }

}  // namespace ro730::kernel
