/*
 * Runs a procedure on a detached thread and passes its result to whoever holds the handle. The
 * mutex guards the exit code, whose having a value is the one sign that the thread has ended;
 * Finish sets it and wakes every waiter.
 */
#include "platform/os/thread.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace ro730::os {

bool ThreadHandle::Wait(std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout_ms == kInfinite) {
    ended_.wait(lock, [this] { return exit_code_.has_value(); });
    return true;
  }
  return ended_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return exit_code_.has_value(); });
}

bool ThreadHandle::HasEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return exit_code_.has_value();
}

std::optional<std::uint32_t> ThreadHandle::ExitCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return exit_code_;
}

void ThreadHandle::Finish(std::uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  exit_code_ = code;
  ended_.notify_all();
}

std::shared_ptr<ThreadHandle> StartThread(std::function<std::uint32_t()> procedure) {
  auto handle = std::shared_ptr<ThreadHandle>(new ThreadHandle());
  try {
    // The lambda keeps its own reference, so the handle stays alive for Finish even after the
    // caller drops it.
    std::thread([handle, procedure = std::move(procedure)]() { handle->Finish(procedure()); }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return handle;
}

}  // namespace ro730::os
