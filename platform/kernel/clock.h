// The one source of time for the whole stack: user-mode Sleep and the performance counter, kernel delays,
// timers, and the simulated card's DSP periods all read and wait through the current clock.
//
// Contract:
// - Now() is monotonic, in nanoseconds from an arbitrary origin.
// - SleepFor() blocks the caller for at least the given time on a real clock. On a virtual clock it advances
//   virtual time by that amount at once and returns (so a poll loop that sleeps 1 ms a turn runs in virtual
//   time), after running every listener with the new time.
// - The current clock is process-wide. A test installs a virtual clock with ScopedClock before it starts
//   anything that waits, and removes it after everything that waits has stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace ro730::kernel {

using Nanoseconds = std::int64_t;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanoseconds Now() const = 0;
  virtual void SleepFor(Nanoseconds duration) = 0;
  virtual bool IsVirtual() const { return false; }
};

// Real time: steady_clock and the thread's own sleep.
Clock& RealClock();

// Time that moves only when told to. Listeners run on the thread that advanced the time, outside the clock's
// lock, in the order they were added; a listener may not add or remove listeners.
class VirtualClock final : public Clock {
 public:
  using Listener = std::function<void(Nanoseconds now)>;

  VirtualClock() = default;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  Nanoseconds Now() const override;
  void SleepFor(Nanoseconds duration) override { Advance(duration); }
  bool IsVirtual() const override { return true; }

  void Advance(Nanoseconds duration);
  int AddListener(Listener listener);
  void RemoveListener(int id);

 private:
  mutable std::mutex mutex_;
  Nanoseconds now_ = 0;
  int next_id_ = 1;
  std::vector<std::pair<int, Listener>> listeners_;
};

// The clock in force (RealClock() unless a test installed another).
Clock& CurrentClock();

// Installs a clock for its lifetime and puts the previous one back after.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace ro730::kernel
