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
  std::thread old;
  std::lock_guard<std::mutex> lock(mutex_);
  const int token = next_token_++;
  entries_.push_back({token, std::move(catch_up), wake_ns > 0 ? wake_ns : 1'000'000});
  if (!running_) {
    if (thread_.joinable()) thread_.detach();  // a finished loop that nobody joined
    running_ = true;
    thread_ = std::thread([this] { Loop(); });
  }
  return token;
}

void RealTimeRunner::Remove(int token) {
  std::lock_guard<std::mutex> calls(call_mutex_);  // waits for a catch-up in progress
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; }),
                 entries_.end());
}

void RealTimeRunner::Loop() {
  kernel::Clock& clock = kernel::RealClock();
  for (;;) {
    std::int64_t wake = 1'000'000;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (entries_.empty()) {
        running_ = false;
        return;
      }
      for (const Entry& e : entries_) wake = std::min(wake, e.wake_ns);
    }
    clock.SleepFor(wake);
    std::lock_guard<std::mutex> calls(call_mutex_);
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
