/*
 * Connects service routines to interrupt vectors and runs them on one thread per line. A line's
 * thread sleeps until its level is up, then walks the connected objects under the shared registry
 * lock and calls the matching routines, each under its object's own lock, until one claims the
 * interrupt. Synchronised sections take that same object lock on the caller's thread. Connecting
 * and disconnecting hold the registry lock exclusively, so the object list cannot change during a
 * walk.
 */
#include "platform/kernel/interrupt.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/kernel/sync.h"

namespace ro730::kernel {

class InterruptObject {
 public:
  explicit InterruptObject(const InterruptConnection& c) : connection(c) {}
  const InterruptConnection connection;
  std::mutex lock;
  // The thread that holds `lock`, or the default id when it is free. It serves only to let a
  // thread recognise itself as the holder, and a thread sees its own stores in order, so relaxed
  // access is enough.
  std::atomic<std::thread::id> owner{};
  std::atomic<std::uint64_t> services{0};
  std::atomic<int> line_waiting{0};
};

namespace {

struct Registry {
  std::shared_mutex mutex;  // shared while a line serves, exclusive to connect and disconnect
  std::vector<InterruptObject*> objects;
  std::mutex lines_mutex;
  std::set<InterruptLine*> lines;
  std::mutex fail_mutex;
  NtStatus fail_next = kStatusSuccess;
};

Registry& Interrupts() {
  static Registry registry;
  return registry;
}

void Enter(InterruptObject* object) {
  object->lock.lock();
  object->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void Leave(InterruptObject* object) {
  // Cleared while the lock is still held; after the unlock this store could wipe out the id of the
  // next holder.
  object->owner.store(std::thread::id(), std::memory_order_relaxed);
  object->lock.unlock();
}

}  // namespace

void FailNextConnect(NtStatus status) {
  std::lock_guard<std::mutex> lock(Interrupts().fail_mutex);
  Interrupts().fail_next = status;
}

NtStatus ConnectInterrupt(const InterruptConnection& connection, InterruptObject** interrupt) {
  *interrupt = nullptr;
  Registry& registry = Interrupts();
  {
    std::lock_guard<std::mutex> lock(registry.fail_mutex);
    if (registry.fail_next != kStatusSuccess) {
      NtStatus status = registry.fail_next;
      registry.fail_next = kStatusSuccess;
      return status;
    }
  }
  if (connection.service == nullptr) return kStatusInvalidParameter;
  auto* object = new InterruptObject(connection);
  {
    std::unique_lock<std::shared_mutex> lock(registry.mutex);
    for (InterruptObject* other : registry.objects) {
      // Sharing needs the consent of both sides: one exclusive connection, old or new, rules out a
      // second one on the same vector.
      if (other->connection.vector == connection.vector && (!other->connection.shared || !connection.shared)) {
        delete object;
        return kStatusInvalidParameter;
      }
    }
    registry.objects.push_back(object);
  }
  *interrupt = object;
  // A line that is asserted but was claimed by nobody sleeps until its generation changes. This
  // wake makes it walk the list again and find the new object.
  WakeInterruptLines();
  return kStatusSuccess;
}

void DisconnectInterrupt(InterruptObject* interrupt) {
  if (interrupt == nullptr) {
    ReportKernelFault("disconnect of no interrupt object");
    return;
  }
  // Going on would block forever, since Enter() below would wait for a lock this very thread
  // holds.
  if (interrupt->owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    ReportKernelFault("interrupt disconnected inside its own synchronised section");
    return;
  }
  Registry& registry = Interrupts();
  {
    // Exclusive access waits for walks in progress, including the service routines they run. Once
    // the object is erased, no later walk can find it.
    std::unique_lock<std::shared_mutex> lock(registry.mutex);
    auto it = std::find(registry.objects.begin(), registry.objects.end(), interrupt);
    if (it == registry.objects.end()) {
      ReportKernelFault("disconnect of an interrupt object that is not connected");
      return;
    }
    registry.objects.erase(it);
  }
  // A section on another thread may still hold the lock; wait for it before the object goes.
  Enter(interrupt);
  Leave(interrupt);
  delete interrupt;
}

bool SynchronizeExecution(InterruptObject* interrupt, SynchronizeRoutine routine, void* context) {
  if (interrupt == nullptr) {
    ReportKernelFault("synchronised section on no interrupt object");
    return false;
  }
  // The mutex is not recursive, so a nested section has to be refused before Enter().
  if (interrupt->owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    ReportKernelFault("synchronised section entered on a thread that holds the interrupt lock");
    return false;
  }
  Enter(interrupt);
  bool result = routine(context);
  Leave(interrupt);
  return result;
}

bool LineWaitingForLock(const InterruptObject* interrupt) {
  return interrupt->line_waiting.load(std::memory_order_acquire) > 0;
}

std::uint64_t ServiceCount(const InterruptObject* interrupt) {
  return interrupt->services.load(std::memory_order_acquire);
}

// ---- Lines ----

InterruptLine::InterruptLine(std::uint32_t vector) : vector_(vector) {
  {
    std::lock_guard<std::mutex> lock(Interrupts().lines_mutex);
    Interrupts().lines.insert(this);
  }
  // Started last, because Run() uses the mutex, the condition variable and the flags as soon as it
  // begins.
  thread_ = std::thread([this] { Run(); });
}

InterruptLine::~InterruptLine() {
  {
    // Leaving the set first keeps WakeInterruptLines() from reaching a line that is being
    // destroyed.
    std::lock_guard<std::mutex> lock(Interrupts().lines_mutex);
    Interrupts().lines.erase(this);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void InterruptLine::SetLevel(bool asserted) {
  std::lock_guard<std::mutex> lock(mutex_);
  level_ = asserted;
  // Counts every call, even one that leaves the level as it was, so that a thread waiting on the
  // generation looks again.
  ++generation_;
  cv_.notify_all();
}

void WakeInterruptLines() {
  std::lock_guard<std::mutex> lines(Interrupts().lines_mutex);
  for (InterruptLine* line : Interrupts().lines) line->SetLevelWake();
}

void InterruptLine::Run() {
  Registry& registry = Interrupts();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return level_ || stop_; });
    if (stop_) return;
    // Noted before the mutex is dropped, so a change during the walk is not lost. If 4 is seen
    // here and SetLevel() moves the generation to 5 meanwhile, the wait for an unclaimed level
    // ends at once.
    std::uint64_t seen = generation_;
    lock.unlock();
    bool claimed = false;
    {
      std::shared_lock<std::shared_mutex> objects(registry.mutex);
      for (InterruptObject* object : registry.objects) {
        if (object->connection.vector != vector_) continue;
        // Counted before blocking on the lock and taken back once it is held, which is what
        // LineWaitingForLock() observes.
        object->line_waiting.fetch_add(1, std::memory_order_acq_rel);
        Enter(object);
        object->line_waiting.fetch_sub(1, std::memory_order_acq_rel);
        claimed = object->connection.service(object, object->connection.context);
        object->services.fetch_add(1, std::memory_order_acq_rel);
        Leave(object);
        // Objects connected later are called only in a pass where no earlier one on this vector
        // claims.
        if (claimed) break;
      }
    }
    lock.lock();
    if (!claimed) {
      // Nobody owns the level now: wait for the line to change (or a new connection) instead of spinning.
      cv_.wait(lock, [&] { return stop_ || generation_ != seen; });
    } else {
      // Opens a gap for SetLevel() to take the mutex and lower the level; if it is still up, the
      // loop serves it again.
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
  }
}

}  // namespace ro730::kernel

namespace ro730::kernel {

void InterruptLine::SetLevelWake() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  cv_.notify_all();
}

}  // namespace ro730::kernel
