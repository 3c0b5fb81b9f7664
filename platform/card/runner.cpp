/*
 * Runs registered catch-up steps on one background thread, passing each the current clock time.
 * Add starts the thread with the first entry and Remove stops it with the last, while Loop sleeps,
 * copies the steps and calls them without holding mutex_, so a step may itself call Add. Where
 * both locks are needed, call_mutex_ is taken before mutex_.
 */
#include "platform/card/runner.h"

#include <algorithm>

#include "platform/kernel/clock.h"

namespace ro730::card {

RealTimeRunner& RealTimeRunner::Instance() {
  // Never destroyed: cards may go away during static destruction.
  static RealTimeRunner* runner = new RealTimeRunner();
  return *runner;
}

int RealTimeRunner::Add(CatchUp catch_up, std::int64_t wake_ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int token = next_token_++;
  entries_.push_back({token, std::move(catch_up), wake_ns > 0 ? wake_ns : 1'000'000});
  if (!thread_.joinable()) {
    // A new flag for each thread: Remove joins outside the locks, so a new thread can start while
    // the old one still has to see its own stop.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, stop = stop_] { Loop(stop); });
  }
  return token;
}

void RealTimeRunner::Remove(int token) {
  std::thread finished;
  {
    std::lock_guard<std::mutex> calls(call_mutex_);  // waits for a catch-up in progress
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; }),
                   entries_.end());
    if (entries_.empty() && thread_.joinable()) {
      stop_->store(true);
      finished = std::move(thread_);
    }
  }
  // Joined after both locks are released, because Loop needs call_mutex_ after its sleep before it
  // can return.
  if (finished.joinable()) finished.join();
}

void RealTimeRunner::Loop(const std::shared_ptr<std::atomic<bool>>& stop) {
  kernel::Clock& clock = kernel::RealClock();
  while (!stop->load()) {
    std::int64_t wake = 1'000'000;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Entry& e : entries_) wake = std::min(wake, e.wake_ns);
    }
    clock.SleepFor(wake);
    std::lock_guard<std::mutex> calls(call_mutex_);
    if (stop->load()) return;
    std::vector<CatchUp> steps;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Entry& e : entries_) steps.push_back(e.catch_up);
    }
    const std::int64_t now = kernel::CurrentClock().Now();
    for (auto& step : steps) step(now);
  }
}

}  // namespace ro730::card
