// The real-time runner: one thread for all cards of the process that wakes every millisecond (or the
// shortest wake interval of the cards it serves) and lets each card catch up with the clock. A thread per
// card would cost a wake-up per card per period; one shared thread keeps eight cards at about one percent of
// a core. The thread runs while at least one card is registered; removing the last one joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ro730::card {

class RealTimeRunner {
 public:
  using CatchUp = std::function<void(std::int64_t now)>;

  static RealTimeRunner& Instance();

  // Registers a card's catch-up step; returns a token for Remove.
  int Add(CatchUp catch_up, std::int64_t wake_ns);
  // Removes it; once Remove returns, the runner never calls that step again.
  void Remove(int token);

 private:
  struct Entry {
    int token;
    CatchUp catch_up;
    std::int64_t wake_ns;
  };
  void Loop(const std::shared_ptr<std::atomic<bool>>& stop);

  std::mutex mutex_;          // guards entries_, next_token_, thread_, stop_
  std::mutex call_mutex_;     // held while the runner calls catch-up steps
  std::vector<Entry> entries_;
  int next_token_ = 1;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stop_;  // the running thread's own stop flag
};

}  // namespace ro730::card
