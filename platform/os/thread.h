// Threads the way the programs hold them: a handle that can be waited on and dropped while the thread runs.
//
// Contract:
// - StartThread runs `procedure` on a new thread and returns its handle, or null when no thread could be
//   started. Dropping every handle does not stop the thread; it runs to its end and frees itself.
// - Wait blocks until the thread has ended or `timeout_ms` of real time has passed (kInfinite: no bound);
//   true when it has ended. ExitCode is the procedure's result once ended.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ro730::os {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

class ThreadHandle {
 public:
  bool Wait(std::uint32_t timeout_ms);
  bool HasEnded();
  std::optional<std::uint32_t> ExitCode();

 private:
  friend std::shared_ptr<ThreadHandle> StartThread(std::function<std::uint32_t()> procedure);
  void Finish(std::uint32_t code);

  std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<std::uint32_t> exit_code_;
};

std::shared_ptr<ThreadHandle> StartThread(std::function<std::uint32_t()> procedure);

}  // namespace ro730::os
