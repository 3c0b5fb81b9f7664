/*
 * Keeps the program's current kernel process id and the machine's booted flag in one heap-held
 * State, and ties both to the end of the program. ShutDownMachine ends the process first and runs
 * the shut-down hook after it.
 */
#include "platform/os/process.h"

#include "platform/kernel/user_boundary.h"

#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace ro730::os {
// The header declares ProcessId on its own; this stops the build if the kernel's type ever
// differs.
static_assert(std::is_same_v<ProcessId, kernel::ProcessId>);

namespace {

// Heap-held so that it outlives every static object; the end of the program runs through AtProgramEnd.
struct State {
  // Guards `current` only; boot_mutex guards `booted` and `hooks`. The latter is recursive because
  // hooks run with it held and may call back in on the same thread.
  std::mutex mutex;
  ProcessId current = 0;  // 0: none begun
  bool scoped = false;
  std::recursive_mutex boot_mutex;
  bool booted = false;
  MachineHooks hooks;
};

State& Get() {
  static State* state = new State;
  return *state;
}

void AtProgramEnd() { ShutDownMachine(); }

}  // namespace

void ArmProgramEnd() { std::atexit(AtProgramEnd); }

ProcessId CurrentProcess() {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.current == 0) {
    // Begun under the lock, so two threads asking first cannot each begin a process.
    s.current = kernel::BeginProcess();
    ArmProgramEnd();
  }
  return s.current;
}

void EndCurrentProcess() {
  State& s = Get();
  ProcessId ending;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ending = s.current;
    s.current = 0;
  }
  // Called after the lock is released: cleanup run by the kernel may ask for the current process,
  // and this mutex is not recursive.
  if (ending != 0) kernel::EndProcess(ending);
}

ScopedProcess::ScopedProcess() : id_(kernel::BeginProcess()) {
  State& s = Get();
  std::lock_guard<std::mutex> lock(s.mutex);
  previous_ = s.current;
  s.current = id_;
}

ScopedProcess::~ScopedProcess() {
  State& s = Get();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The outer process is current again before the inner one is ended.
    s.current = previous_;
  }
  kernel::EndProcess(id_);
}

void SetMachineHooks(MachineHooks hooks) {
  State& s = Get();
  std::lock_guard<std::recursive_mutex> lock(s.boot_mutex);
  s.hooks = std::move(hooks);
}

void EnsureMachineBooted() {
  State& s = Get();
  std::lock_guard<std::recursive_mutex> lock(s.boot_mutex);
  if (s.booted) return;
  s.booted = true;  // set first: a boot routine that enumerates does not boot again
  if (s.hooks.boot) s.hooks.boot();
  // Armed after the boot, so the exit handler runs before the destructors of static objects the
  // boot created.
  ArmProgramEnd();
}

void ShutDownMachine() {
  EndCurrentProcess();
  State& s = Get();
  std::lock_guard<std::recursive_mutex> lock(s.boot_mutex);
  // Makes repeated exit handlers harmless: after the first one clears the flag, the others stop
  // here.
  if (!s.booted) return;
  s.booted = false;
  if (s.hooks.shut_down) s.hooks.shut_down();
}

}  // namespace ro730::os
