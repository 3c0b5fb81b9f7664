// The process context of the running program on the kernel boundary, and the hooks through which the machine
// boots and shuts down.
//
// Contract:
// - The program has one current process context, begun on first use. Handles opened by CreateDeviceFile
//   belong to it. EndCurrentProcess() (and the end of the program) ends it: the kernel runs the driver's
//   cleanup and close for every handle still open. The next use begins a new context.
// - A test may run code as another process with ScopedProcess: while it lives, handles open in a process
//   context of its own; its end ends that context. Scopes nest; they are process-wide, not per thread.
// - Machine hooks: platform/machine installs a boot routine, run once before the first device-interface
//   enumeration, and a shut-down routine, run at the end of the program after the process context has ended
//   (or by ShutDownMachine(), after which the next enumeration boots again).
#pragma once

#include <cstdint>
#include <functional>

namespace ro730::os {

// The kernel's id of a process context.
using ProcessId = std::uint32_t;

ProcessId CurrentProcess();
void EndCurrentProcess();

class ScopedProcess {
 public:
  ScopedProcess();
  ~ScopedProcess();
  ScopedProcess(const ScopedProcess&) = delete;
  ScopedProcess& operator=(const ScopedProcess&) = delete;
  ProcessId id() const { return id_; }

 private:
  ProcessId id_;
  ProcessId previous_;
};

struct MachineHooks {
  std::function<void()> boot;
  std::function<void()> shut_down;
};

// Replaces the hooks; an empty routine does nothing.
void SetMachineHooks(MachineHooks hooks);
// Runs the boot routine unless it has run since the last shut-down. Thread-safe; a second caller waits.
void EnsureMachineBooted();
// Ends the current process context, then runs the shut-down routine if the machine was booted.
void ShutDownMachine();

// Makes the end of the program (exit or return from main) end the process context and shut the machine down
// before the static objects created so far go: exit handlers run in the reverse order of their registration,
// so the services arm it again after each use that may create kernel state (a new process context, a boot, an
// open). Repeated arming is harmless; the shut-down runs once per boot.
void ArmProgramEnd();

}  // namespace ro730::os
