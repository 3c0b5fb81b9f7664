/*
 * Exercises the kernel model's status translation, its driver stacks, deferred calls (DPCs), and
 * its locks and events. Dispatch, completion and DPC routines are plain functions, so they reach
 * the running test's data through globals that the fixtures or the routines themselves set first.
 * A request goes down three devices by CallDriver and comes back up through completion routines,
 * with each step added to a shared trace. Misuse of the kernel is recorded as a fault rather than
 * stopping the program, and TakeKernelFaults returns and empties that record. A test that provokes
 * faults must therefore take them itself, or the fixture's final check fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/objects.h"
#include "platform/kernel/status.h"
#include "platform/kernel/sync.h"

namespace ro730::kernel {
namespace {

// ---- Status table ----

struct StatusCase {
  NtStatus status;
  std::uint32_t error;
};

// Several statuses share one error code, so the translation cannot be reversed: delete-pending and
// access-denied both give 5. The last row casts a raw value instead of using a named constant, and
// expects 317.
TEST(StatusTest, TranslatesTheStatusesDriversAnswer) {
  const StatusCase cases[] = {
      {kStatusSuccess, 0},
      {kStatusInvalidDeviceRequest, 1},
      {kStatusNotImplemented, 1},
      {kStatusDeletePending, 5},
      {kStatusAccessDenied, 5},
      {kStatusInsufficientResources, 1450},
      {kStatusDeviceNotReady, 21},
      {kStatusInvalidParameter, 87},
      {kStatusBufferTooSmall, 122},
      {kStatusObjectNameNotFound, 2},
      {kStatusIoDeviceError, 1117},
      {kStatusInvalidHandle, 6},
      {static_cast<NtStatus>(0xC0DEC0DE), 317},
  };
  for (const auto& c : cases) {
    // std::hex affects just the status printed when the check fails, which tells which row was
    // wrong.
    EXPECT_EQ(Win32ErrorFromStatus(c.status), c.error) << std::hex << c.status;
  }
}

// A warning is neither a success nor an error, so "not IsSuccess" and "IsError" are different
// questions. Pending counts as success, which means a caller cannot take IsSuccess as proof that a
// request has finished.
TEST(StatusTest, SeverityClasses) {
  EXPECT_TRUE(IsError(kStatusInsufficientResources));
  EXPECT_FALSE(IsError(kStatusDeviceBusy));  // a warning
  EXPECT_FALSE(IsSuccess(kStatusDeviceBusy));
  EXPECT_TRUE(IsSuccess(kStatusPending));
  EXPECT_FALSE(IsError(kStatusSuccess));
}

// ---- Requests through a stack of three test drivers ----

struct Trace {
  std::vector<std::string> events;
};
// Points at the fixture's trace_. StackTest::SetUp must set it before a request is sent, since the
// routines below use it without a null check.
Trace* g_trace = nullptr;
NtStatus g_bottom_status = kStatusSuccess;

// Completes the request at once, inside the dispatch call. The io_status fields are filled before
// CompleteRequest because the completion routines above run within that call. The return value
// comes from the global, so the request is not touched after completion.
NtStatus BottomDispatch(DeviceObject*, Irp* irp) {
  g_trace->events.push_back("bottom dispatch");
  irp->io_status.status = g_bottom_status;
  irp->io_status.information = 7;
  CompleteRequest(irp);
  return g_bottom_status;
}

// Records its context and whether it was given its own driver's device, known by the type 2 that
// SetUp passes to CreateDevice. Returning success lets completion go on to the driver above.
NtStatus MiddleCompletion(DeviceObject* device, Irp* irp, void* context) {
  g_trace->events.push_back(std::string("middle completion ") + static_cast<const char*>(context) +
                            (device != nullptr && device->type == 2 ? " on middle" : " on ?"));
  (void)irp;
  return kStatusSuccess;
}

NtStatus MiddleDispatch(DeviceObject* device, Irp* irp) {
  g_trace->events.push_back("middle dispatch");
  CopyCurrentStackLocationToNext(irp);
  // The context parameter is a plain void pointer, hence the cast. MiddleCompletion just reads the
  // text, so the literal is never written.
  SetCompletionRoutine(irp, MiddleCompletion, const_cast<char*>("ctx"));
  return CallDriver(device->attached_to, irp);
}

// Holds the address of a local in TopDispatch, so it is valid just while that call is running.
KernelEvent* g_top_event = nullptr;
NtStatus TopCompletion(DeviceObject* device, Irp*, void*) {
  g_trace->events.push_back(std::string("top completion") + (device != nullptr && device->type == 3 ? " on top" : ""));
  g_top_event->Set();
  return kStatusMoreProcessingRequired;
}

// Takes the request back after the lower drivers finish, then completes it a second time.
// TopCompletion's answer halts the first completion at this driver, which keeps the request open
// until CompleteRequest is called here.
NtStatus TopDispatch(DeviceObject* device, Irp* irp) {
  g_trace->events.push_back("top dispatch");
  KernelEvent done;
  g_top_event = &done;
  CopyCurrentStackLocationToNext(irp);
  SetCompletionRoutine(irp, TopCompletion, nullptr);
  // The returned status is dropped because the final one is read from the request. The lower
  // drivers complete synchronously, so the event is already set when this call returns and no wait
  // is needed.
  CallDriver(device->attached_to, irp);
  EXPECT_TRUE(done.IsSet());
  EXPECT_FALSE(IsCompleted(irp));  // stopped by more-processing-required
  g_trace->events.push_back("top completes");
  CompleteRequest(irp);
  // Reading the request after completing it works here because the test that allocated it still
  // holds it.
  return irp->io_status.status;
}

// Builds bottom, middle and top devices for each test, with handlers for device control and no
// other major code.
class StackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace = &trace_;
    g_bottom_status = kStatusSuccess;
    bottom_driver_.dispatch[kMajorDeviceControl] = BottomDispatch;
    middle_driver_.dispatch[kMajorDeviceControl] = MiddleDispatch;
    top_driver_.dispatch[kMajorDeviceControl] = TopDispatch;
    // The types 1, 2 and 3 identify the devices to the completion routines. The middle device also
    // gets a 16-byte extension, which StackSizesAndTop inspects.
    ASSERT_EQ(CreateDevice(&bottom_driver_, 0, 1, &bottom_), kStatusSuccess);
    ASSERT_EQ(CreateDevice(&middle_driver_, 16, 2, &middle_), kStatusSuccess);
    ASSERT_EQ(CreateDevice(&top_driver_, 0, 3, &top_), kStatusSuccess);
    // The result is the device directly underneath the new one, which is where the new device must
    // send its requests.
    EXPECT_EQ(AttachDeviceToStack(middle_, bottom_), bottom_);
    EXPECT_EQ(AttachDeviceToStack(top_, bottom_), middle_);  // attaches on the top of the stack
  }
  // Takes the stack apart from the top: each detach names the lower device of a pair, and the
  // devices are deleted once nothing is attached to them.
  void TearDown() override {
    DetachDevice(middle_);
    DetachDevice(bottom_);
    DeleteDevice(top_);
    DeleteDevice(middle_);
    DeleteDevice(bottom_);
    EXPECT_TRUE(TakeKernelFaults().empty());
  }

  Trace trace_;
  DriverObject bottom_driver_, middle_driver_, top_driver_;
  DeviceObject* bottom_ = nullptr;
  DeviceObject* middle_ = nullptr;
  DeviceObject* top_ = nullptr;
};

// Attaching gives a device one stack location more than the device below it, hence 1, 2, 3. The
// initializing flag is still set because nothing in the fixture clears it.
TEST_F(StackTest, StackSizesAndTop) {
  EXPECT_EQ(bottom_->stack_size, 1);
  EXPECT_EQ(middle_->stack_size, 2);
  EXPECT_EQ(top_->stack_size, 3);
  EXPECT_EQ(TopOfStack(bottom_), top_);
  EXPECT_EQ(top_->attached_to, middle_);
  auto* extension = static_cast<unsigned char*>(middle_->extension);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(extension[i], 0);
  EXPECT_NE(middle_->flags & kDoDeviceInitializing, 0u);
}

TEST_F(StackTest, CompletionRunsUpwardsAndMoreProcessingStopsIt) {
  auto irp = AllocateIrp(top_->stack_size);
  // The sender has no stack location of its own. It fills the next one, which becomes the top
  // driver's current location when CallDriver runs.
  NextStackLocation(irp.get())->major = kMajorDeviceControl;
  NtStatus status = CallDriver(top_, irp.get());
  EXPECT_EQ(status, kStatusSuccess);
  EXPECT_TRUE(IsCompleted(irp.get()));
  EXPECT_TRUE(irp->done.IsSet());
  EXPECT_EQ(irp->io_status.information, 7u);
  std::vector<std::string> want{"top dispatch",   "middle dispatch",       "bottom dispatch",
                                "middle completion ctx on middle", "top completion on top", "top completes"};
  EXPECT_EQ(trace_.events, want);
}

// The error set at the bottom must survive both completion routines and the second completion in
// TopDispatch. SetUp resets the global, so it does not leak into the next test.
TEST_F(StackTest, LowerStatusReachesTheTop) {
  g_bottom_status = kStatusIoDeviceError;
  auto irp = AllocateIrp(top_->stack_size);
  NextStackLocation(irp.get())->major = kMajorDeviceControl;
  EXPECT_EQ(CallDriver(top_, irp.get()), kStatusIoDeviceError);
  EXPECT_EQ(irp->io_status.status, kStatusIoDeviceError);
}

// No driver here handles reads. The request must still be completed, or its sender would wait
// forever.
TEST_F(StackTest, MissingDispatchIsAnInvalidRequest) {
  auto irp = AllocateIrp(top_->stack_size);
  NextStackLocation(irp.get())->major = kMajorRead;
  EXPECT_EQ(CallDriver(top_, irp.get()), kStatusInvalidDeviceRequest);
  EXPECT_TRUE(IsCompleted(irp.get()));
}

TEST_F(StackTest, SkipReusesTheLocationForTheLowerDriver) {
  auto irp = AllocateIrp(2);
  NextStackLocation(irp.get())->major = kMajorDeviceControl;
  NextStackLocation(irp.get())->device_control.code = 42;
  // Simulate an upper driver that skips its location.
  --irp->current;
  // The decrement above made the filled location current. Skipping moves back by one, so the next
  // driver receives this same location, code 42 included, without a copy.
  SkipCurrentStackLocation(irp.get());
  EXPECT_EQ(NextStackLocation(irp.get())->device_control.code, 42u);
}

TEST(DeviceTest, CreationFailureCanBeInjected) {
  DriverObject driver;
  // A non-null start value shows that a failed creation writes null to the output. The second
  // creation succeeds, so an injected failure is used up by one call.
  DeviceObject* device = reinterpret_cast<DeviceObject*>(1);
  FailNextCreateDevice(kStatusInsufficientResources);
  EXPECT_EQ(CreateDevice(&driver, 8, kDeviceTypeUnknown, &device), kStatusInsufficientResources);
  EXPECT_EQ(device, nullptr);
  ASSERT_EQ(CreateDevice(&driver, 8, kDeviceTypeUnknown, &device), kStatusSuccess);
  DeleteDevice(device);
}

// The rules are switched one at a time on the same object. User 0 is let in by allow_root, not by
// ownership, and 4242 is neither owner nor listed, so just the everyone flag can admit it.
TEST(DeviceTest, AccessAllowsOwnerRootAndListedUsers) {
  DeviceAccess access;
  access.owner = 1000;
  EXPECT_TRUE(access.Allows(1000));
  EXPECT_TRUE(access.Allows(0));
  EXPECT_FALSE(access.Allows(1001));
  access.allow_root = false;
  EXPECT_FALSE(access.Allows(0));
  access.users = {1001};
  EXPECT_TRUE(access.Allows(1001));
  access.everyone = true;
  EXPECT_TRUE(access.Allows(4242));
}

// ---- DPCs ----

struct DpcRecord {
  std::mutex mutex;
  std::vector<std::uintptr_t> values;
  // Calls now inside the DPC. A call that finds this above zero on entry adds one to overlap.
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  // Starts set, so the DPC runs straight through unless a test clears it to hold the DPC inside.
  KernelEvent release{EventType::kNotification, true};
  KernelEvent entered{EventType::kNotification, false};
};
DpcRecord* g_dpc = nullptr;

// fetch_add returns the count before the addition, so a nonzero result means another run is in
// progress. The wait has a limit, which keeps a failed test from blocking the DPC for good.
void RecordingDpc(DeviceObject*, Irp*, std::uintptr_t value) {
  if (g_dpc->running.fetch_add(1) != 0) g_dpc->overlap.fetch_add(1);
  g_dpc->entered.Set();
  g_dpc->release.Wait(5'000'000'000);
  {
    std::lock_guard<std::mutex> lock(g_dpc->mutex);
    g_dpc->values.push_back(value);
  }
  g_dpc->running.fetch_sub(1);
}

class DpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_dpc = &record_;
    ASSERT_EQ(CreateDevice(&driver_, 0, kDeviceTypeUnknown, &device_), kStatusSuccess);
    InitializeDpcRequest(device_, RecordingDpc);
  }
  void TearDown() override {
    // Frees a DPC that is still held when a test stopped early at an ASSERT, before its device is
    // deleted.
    record_.release.Set();
    DeleteDevice(device_);
    EXPECT_TRUE(TakeKernelFaults().empty());
  }
  DpcRecord record_;
  DriverObject driver_;
  DeviceObject* device_ = nullptr;
};

TEST_F(DpcTest, SecondRequestBeforeItRunsIsDroppedFirstValueWins) {
  // Hold the DPC inside a first run so that the next two requests meet a queued DPC.
  record_.release.Clear();
  ASSERT_TRUE(RequestDpc(device_, nullptr, 1));
  // Without this wait, request 1 might still be queued when request 2 arrives, and 2 would be
  // dropped instead of 3.
  ASSERT_EQ(record_.entered.Wait(5'000'000'000), kStatusSuccess);
  EXPECT_TRUE(RequestDpc(device_, nullptr, 2));   // queued while the first runs
  EXPECT_FALSE(RequestDpc(device_, nullptr, 3));  // dropped
  record_.release.Set();
  // Waits for the queued run with value 2 to finish, so the list is complete when it is read.
  ASSERT_TRUE(FlushDpcs(device_));
  std::lock_guard<std::mutex> lock(record_.mutex);
  EXPECT_EQ(record_.values, (std::vector<std::uintptr_t>{1, 2}));
}

// Four threads make 800 requests, and those that meet a queued DPC are merged into it. The number
// of runs therefore depends on timing: at least 1, at most 800.
TEST_F(DpcTest, NeverRunsConcurrentlyWithItself) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) RequestDpc(device_, nullptr, static_cast<std::uintptr_t>(t * 1000 + i));
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(FlushDpcs(device_));
  EXPECT_EQ(record_.overlap.load(), 0);
  std::lock_guard<std::mutex> lock(record_.mutex);
  EXPECT_GE(record_.values.size(), 1u);
  EXPECT_LE(record_.values.size(), 800u);
}

// ---- Locks and events ----

TEST(LockTest, SpinLockRecursionIsReportedNotDeadlocked) {
  SpinLock lock;
  lock.Acquire();
  EXPECT_TRUE(lock.HeldByCaller());
  lock.Acquire();
  lock.Release();
  EXPECT_FALSE(lock.HeldByCaller());
  auto faults = TakeKernelFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("spin lock acquired twice"), std::string::npos);
}

// Faults are kept in the order they happened: the release without ownership, then the repeated
// acquire. The final Release is a proper one and adds no third fault.
TEST(LockTest, FastMutexRecursionAndForeignReleaseAreReported) {
  FastMutex mutex;
  mutex.Release();
  mutex.Acquire();
  mutex.Acquire();
  mutex.Release();
  auto faults = TakeKernelFaults();
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("released by a thread that does not hold it"), std::string::npos);
  EXPECT_NE(faults[1].find("fast mutex acquired twice"), std::string::npos);
}

TEST(LockTest, FastMutexExcludesOtherThreads) {
  FastMutex mutex;
  // Deliberately not atomic: two threads inside the mutex at once could lose an increment and
  // leave the total below 4000.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        mutex.Acquire();
        ++counter;
        mutex.Release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 4000);
  EXPECT_TRUE(TakeKernelFaults().empty());
}

TEST(EventTest, NotificationAndSynchronizationKinds) {
  KernelEvent notification(EventType::kNotification, false);
  // A zero timeout makes Wait a poll that returns at once, so the state can be checked on one
  // thread.
  EXPECT_EQ(notification.Wait(0), kStatusTimeout);
  notification.Set();
  EXPECT_EQ(notification.Wait(0), kStatusSuccess);
  EXPECT_EQ(notification.Wait(0), kStatusSuccess);  // stays set
  notification.Clear();
  EXPECT_FALSE(notification.IsSet());

  KernelEvent synchronization(EventType::kSynchronization, true);
  EXPECT_EQ(synchronization.Wait(0), kStatusSuccess);
  EXPECT_EQ(synchronization.Wait(0), kStatusTimeout);  // cleared by the first waiter
}

TEST(EventTest, WaitReturnsWhenAnotherThreadSets) {
  KernelEvent event;
  // The thread may set the event before or after the wait begins, and both orders must succeed. It
  // uses a local by reference, so it is joined before the test returns.
  std::thread setter([&] { event.Set(); });
  EXPECT_EQ(event.Wait(5'000'000'000), kStatusSuccess);
  setter.join();
}

}  // namespace
}  // namespace ro730::kernel
