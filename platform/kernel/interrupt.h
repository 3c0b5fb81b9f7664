// Interrupt objects: connection of a service routine to an interrupt vector, the interrupt lock shared by
// the service routine and synchronised sections, and delivery on the line's interrupt thread.
//
// Contract:
// - Each card's line has its own interrupt thread (made by the PCI bus, see pnp.h). While the line is
//   asserted the thread runs the service routines connected to the line's vector, each under its object's
//   interrupt lock, in connection order until one claims the interrupt, and again while the line stays
//   asserted (level-triggered, shared).
// - SynchronizeExecution() runs `routine` under the same lock, on the caller's thread, and answers its result.
//   A line raised while a section is held (also from within the section) is served after the lock is released,
//   on the interrupt thread; no service routine ever runs on a thread that holds the lock. Entering a section
//   on a thread that already holds it is reported as a kernel fault and the routine is not run (answers false).
// - DisconnectInterrupt() waits until the service routine is not running and guarantees it is not run again.
// - ConnectInterrupt() fails with the status set by FailNextConnect() (tests), or kStatusInvalidParameter when
//   no line has that vector.
#pragma once

#include <cstdint>

#include "platform/kernel/status.h"

namespace ro730::kernel {

class InterruptObject;

using InterruptServiceRoutine = bool (*)(InterruptObject* interrupt, void* context);
using SynchronizeRoutine = bool (*)(void* context);

enum class InterruptMode { kLevelSensitive, kLatched };

struct InterruptConnection {
  InterruptServiceRoutine service = nullptr;
  void* context = nullptr;
  std::uint32_t vector = 0;
  std::uint8_t irql = 0;
  std::uint8_t synchronize_irql = 0;
  InterruptMode mode = InterruptMode::kLevelSensitive;
  bool shared = true;
  std::uint64_t affinity = 1;
};

NtStatus ConnectInterrupt(const InterruptConnection& connection, InterruptObject** interrupt);
void DisconnectInterrupt(InterruptObject* interrupt);
bool SynchronizeExecution(InterruptObject* interrupt, SynchronizeRoutine routine, void* context);

// Test hook: the next ConnectInterrupt() fails with `status`.
void FailNextConnect(NtStatus status);
// Number of service routine calls made on the object so far.
std::uint64_t ServiceCount(const InterruptObject* interrupt);
// True while an interrupt thread waits for the object's lock to run the service routine.
bool LineWaitingForLock(const InterruptObject* interrupt);

}  // namespace ro730::kernel
