// The kernel seen through a driver module and the user boundary: loading, PnP and power sequences, opening,
// buffered device control, user views, interrupts and DPCs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "fake_port_device.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/pnp.h"
#include "platform/kernel/user_boundary.h"
#include "test_driver.h"

namespace ro730::kernel {
namespace {

using testing::FakePortDevice;
using testing::TestExtension;

// The file name is for LoadDriverModule and FindModule; FindDriver and AddCard take the driver
// name below.
constexpr char kModule[] = "libro730_kernel_test_driver.so";
constexpr char kDriver[] = "ro730_kernel_test_driver";

// Polls `done` until it holds, bounded by 5 s of real time.
bool Eventually(const std::function<bool()>& done) {
  // The deadline uses the real clock, so it passes even while a virtual clock is current.
  Nanoseconds until = RealClock().Now() + 5'000'000'000;
  while (!done()) {
    if (RealClock().Now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Gives each test a loaded driver and a running process, and afterwards checks that no buffer,
// view or kernel fault is left over. A test plugs in its card with Add or AddAndStart.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before loading, so that the debug output and log entries a test reads come from its
    // own run.
    ClearDiagnostics();
    ASSERT_EQ(LoadDriverModule(kModule), kStatusSuccess);
    process_ = BeginProcess();
  }

  // The process ends first, so its handles are closed while the card still exists; then the card
  // goes and the kernel is reset. The leftovers are counted last. A test that removes card_ itself
  // must set it to null, or it would be removed a second time here.
  void TearDown() override {
    EndProcess(process_);
    if (card_ != nullptr) RemoveCard(card_);
    ResetKernelForTests();
    EXPECT_EQ(LiveContiguousBuffers(), 0);
    EXPECT_EQ(LiveUserViews(), 0);
    EXPECT_TRUE(TakeKernelFaults().empty());
  }

  // Leaves the card added but not started, so its interface cannot be enumerated yet.
  void Add(const CardOptions& options = {}) {
    NtStatus status;
    card_ = AddCard(kDriver, &device_, options, &status);
    ASSERT_NE(card_, nullptr);
    ASSERT_EQ(status, kStatusSuccess);
  }
  void AddAndStart(const CardOptions& options = {}) {
    Add(options);
    ASSERT_EQ(StartCard(card_), kStatusSuccess);
  }
  // The top device of the card's stack belongs to the test driver, which is why its extension can
  // be cast. The pointer must not be used after the card is removed.
  TestExtension* Ext() { return static_cast<TestExtension*>(CardTop(card_)->extension); }
  // Takes the first interface found, and gives an empty string when no card is started.
  std::string Path() {
    auto found = EnumerateInterfaces(testing::kTestInterface);
    return found.empty() ? std::string() : found[0].symbolic_path;
  }
  // The handle belongs to process_, so TearDown closes it if the test does not.
  HandleId Open() {
    OpenResult opened = OpenInterface(process_, Path());
    EXPECT_EQ(opened.status, kStatusSuccess);
    return opened.handle;
  }

  FakePortDevice device_;
  Card* card_ = nullptr;
  ProcessId process_ = 0;
};

TEST_F(DriverTest, MissingModuleOrDriverIsNotFound) {
  EXPECT_EQ(LoadDriverModule("libno_such_driver.so"), kStatusObjectNameNotFound);
  EXPECT_EQ(FindModule("libno_such_driver.so"), "");
  EXPECT_NE(FindModule(kModule), "");
  EXPECT_NE(FindDriver(kDriver), nullptr);
  NtStatus status;
  EXPECT_EQ(AddCard("no_such_driver", &device_, {}, &status), nullptr);
  EXPECT_EQ(status, kStatusObjectNameNotFound);
}

TEST_F(DriverTest, ModulePathFromTheEnvironmentComesFirst) {
  const char* tmp = std::getenv("RO730_TEST_TMP");
  ASSERT_NE(tmp, nullptr);
  std::filesystem::create_directories(tmp);
  std::string file = std::string(tmp) + "/libonly_here.so";
  // A text file under a module's name is enough to be found but cannot be loaded, and loading
  // reports the same status as for a missing file.
  std::ofstream(file) << "not a module";
  // The first directory does not exist, so the search has to go on to the second entry.
  setenv("RO730_MODULE_PATH", (std::string("/nonexistent:") + tmp).c_str(), 1);
  EXPECT_EQ(FindModule("libonly_here.so"), file);
  EXPECT_EQ(LoadDriverModule("libonly_here.so"), kStatusObjectNameNotFound);  // not loadable
  // Without this, later tests in the same process would still search the temporary directory
  // first.
  unsetenv("RO730_MODULE_PATH");
  EXPECT_EQ(FindModule("libonly_here.so"), "");
}

TEST_F(DriverTest, InterfaceIsEnumerableOnlyOnceStarted) {
  Add();
  EXPECT_TRUE(EnumerateInterfaces(testing::kTestInterface).empty());
  // The device has its sink from the add on, before the card is started.
  EXPECT_TRUE(device_.HasSink());
  ASSERT_EQ(StartCard(card_), kStatusSuccess);
  auto found = EnumerateInterfaces(testing::kTestInterface);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].symbolic_path.find(ToString(testing::kTestInterface)), std::string::npos);
  std::uint32_t vendor = 0;
  EXPECT_EQ(ReadDeviceDword(found[0].device_key, "Vendor", &vendor), kStatusSuccess);
  EXPECT_EQ(vendor, 0xFFFEu);
  EXPECT_EQ(ReadDeviceDword(found[0].device_key, "Missing", &vendor), kStatusObjectNameNotFound);
  // The driver found its BARs through the configuration read.
  EXPECT_EQ(Ext()->bar0, 0xE000u + 0x200u * 0);
  EXPECT_EQ(Ext()->bar1, Ext()->bar0 + 0x100);
  std::uint32_t bar0;
  // Offset 0x10 holds the first PCI base address register. Its bit 0 marks I/O space, so the raw
  // value is the port address with 1 added. The bytes are copied because the configuration is a
  // byte array.
  std::memcpy(&bar0, Ext()->config + 0x10, 4);
  EXPECT_EQ(bar0, static_cast<std::uint32_t>(Ext()->bar0) | 1u);
  // Offset 0x3C is the PCI interrupt line register.
  EXPECT_EQ(Ext()->config[0x3C], 11);
  auto output = DebugOutput();
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output[0], "TEST: device added\n");
}

TEST_F(DriverTest, SecondCreateIsRefusedWhileTheFirstHandleStaysValid) {
  AddAndStart();
  HandleId first = Open();
  ProcessId other = BeginProcess();
  // The device accepts one open at a time, whichever process asks. Once the first handle is
  // closed, the same process that was refused gets in.
  OpenResult second = OpenInterface(other, Path());
  EXPECT_EQ(second.status, kStatusInsufficientResources);
  EXPECT_EQ(Win32ErrorFromStatus(second.status), 1450u);
  EXPECT_EQ(second.handle, kInvalidHandleId);
  // The first four input bytes of kCodeFill tell the driver how many bytes to report.
  std::uint32_t in = 4;
  std::uint8_t out[4] = {};
  ControlResult result = DeviceControl(first, testing::kCodeFill, &in, 4, out, 4);
  EXPECT_EQ(result.status, kStatusSuccess);
  EXPECT_EQ(result.returned, 4u);
  EXPECT_EQ(CloseHandle(first), kStatusSuccess);
  EXPECT_EQ(CloseHandle(first), kStatusInvalidHandle);
  OpenResult again = OpenInterface(other, Path());
  EXPECT_EQ(again.status, kStatusSuccess);
  EndProcess(other);  // closes it
  EXPECT_EQ(Ext()->open_count.load(), 0);
}

// The field information is the count the driver reports, and returned is what the caller gets: the
// smaller of information and out_length.
struct CopyCase {
  std::uint32_t in_length, out_length, information, returned;
};

TEST_F(DriverTest, BufferedCopyRules) {
  AddAndStart();
  HandleId handle = Open();
  const CopyCase cases[] = {
      {4, 16, 16, 16},   // all of it
      {4, 16, 100, 16},  // never more than the caller's buffer
      {16, 4, 10, 4},    // the system buffer is the larger length; the copy the smaller
      {4, 16, 2, 2},     // only what the driver answers
      {4, 0, 4, 0},      // no output buffer
      {4, 8, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> in(c.in_length, 0);
    std::memcpy(in.data(), &c.information, 4);
    // The 0x11 fill and four extra bytes past out_length expose a copy that goes too far. For the
    // case {4, 16, 2, 2} the 20 bytes must be 0xA0, 0xA1 and then eighteen times 0x11.
    std::vector<std::uint8_t> out(c.out_length + 4, 0x11);
    ControlResult result =
        DeviceControl(handle, testing::kCodeFill, in.data(), c.in_length, out.data(), c.out_length);
    EXPECT_EQ(result.status, kStatusSuccess);
    EXPECT_EQ(result.returned, c.returned) << c.in_length << "/" << c.out_length << "/" << c.information;
    for (std::uint32_t i = 0; i < out.size(); ++i) {
      std::uint8_t want = i < c.returned ? static_cast<std::uint8_t>(0xA0 + i) : 0x11;
      EXPECT_EQ(out[i], want) << "byte " << i;
    }
  }
}

// The field copied tells whether the driver's output still reaches the caller despite the status.
struct FailCase {
  NtStatus status;
  bool copied;
  std::uint32_t win32;
};

TEST_F(DriverTest, ErrorStatusCopiesNothingBack) {
  AddAndStart();
  HandleId handle = Open();
  const FailCase cases[] = {
      {kStatusInvalidDeviceRequest, false, 1},
      {kStatusDeletePending, false, 5},
      {kStatusInsufficientResources, false, 1450},
      {kStatusDeviceNotReady, false, 21},
      {kStatusDeviceBusy, true, 170},  // a warning is not an error: the bytes come back
  };
  for (const auto& c : cases) {
    std::uint8_t in[8] = {};
    // kCodeFail completes with the status found in the first four input bytes.
    std::memcpy(in, &c.status, 4);
    std::uint8_t out[8];
    std::memset(out, 0x11, sizeof out);
    ControlResult result = DeviceControl(handle, testing::kCodeFail, in, 8, out, 8);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Win32ErrorFromStatus(result.status), c.win32);
    EXPECT_EQ(result.returned, c.copied ? 8u : 0u);
    // 0xEE is written by the driver; 0x11 is the caller's own fill and shows that nothing was
    // copied.
    EXPECT_EQ(out[0], c.copied ? 0xEE : 0x11);
  }
  std::uint8_t out[4];
  // Three different refusals: an unknown control code, a null input pointer with a length of 4,
  // and a handle that was not opened.
  EXPECT_EQ(DeviceControl(handle, 0x222000, nullptr, 0, out, 4).status, kStatusInvalidDeviceRequest);
  EXPECT_EQ(DeviceControl(handle, testing::kCodeFill, nullptr, 4, out, 4).status, kStatusInvalidParameter);
  EXPECT_EQ(DeviceControl(9999, testing::kCodeFill, nullptr, 0, nullptr, 0).status, kStatusInvalidHandle);
}

struct MapAnswer {
  NtStatus status;
  std::uint64_t address;
  std::uint32_t size;
};

// The driver answers with 12 packed bytes, an 8-byte address and a 4-byte size, which are copied
// one by one because MapAnswer is laid out differently. The output starts zeroed, so after an
// error status address and size are 0.
MapAnswer Map(HandleId handle) {
  std::uint8_t out[12] = {};
  ControlResult result = DeviceControl(handle, testing::kCodeMap, nullptr, 0, out, 12);
  MapAnswer answer{result.status, 0, 0};
  std::memcpy(&answer.address, out, 8);
  std::memcpy(&answer.size, out + 8, 4);
  return answer;
}

TEST_F(DriverTest, ViewIsTheDriversBufferAndGoesAtClose) {
  AddAndStart();
  HandleId handle = Open();
  MapAnswer view = Map(handle);
  ASSERT_EQ(view.status, kStatusSuccess);
  // Views lie below 4 GiB unless a test asks otherwise, so the address fits in 32 bits.
  EXPECT_LT(view.address, 0x100000000ULL);
  EXPECT_EQ(view.size, 16 * kPageSize);
  // Written through the driver's pointer and read through the view, the byte proves that both are
  // the same memory and not a copy.
  static_cast<std::uint8_t*>(Ext()->buffer)[3] = 0x3C;
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(view.address)[3], 0x3C);
  EXPECT_EQ(Map(handle).status, kStatusDeviceBusy);  // one view per handle
  EXPECT_EQ(LiveUserViews(), 1);
  CloseHandle(handle);  // the driver unmaps in cleanup, in the opening process
  EXPECT_EQ(LiveUserViews(), 0);
}

TEST_F(DriverTest, ViewAboveFourGigabytesAndFailedMapping) {
  AddAndStart();
  HandleId handle = Open();
  SetViewsAboveFourGigabytes(true);
  MapAnswer high = Map(handle);
  ASSERT_EQ(high.status, kStatusSuccess);
  EXPECT_GE(high.address, 0x100000000ULL);
  // The view has to go first. With one view allowed per handle, the next Map would otherwise end
  // with kStatusDeviceBusy instead of the mapping failure set up below.
  EXPECT_EQ(DeviceControl(handle, testing::kCodeUnmap, nullptr, 0, nullptr, 0).status, kStatusSuccess);
  FailNextViewMappings(1);
  EXPECT_EQ(Map(handle).status, kStatusInsufficientResources);
  EXPECT_EQ(LiveUserViews(), 0);
}

TEST_F(DriverTest, EndingTheProcessRunsCleanupAndClose) {
  AddAndStart();
  HandleId handle = Open();
  ASSERT_EQ(Map(handle).status, kStatusSuccess);
  EXPECT_EQ(Ext()->open_count.load(), 1);
  // Ending the process closes the handle that is still open, so the driver sees the same cleanup
  // and close as after CloseHandle.
  EndProcess(process_);
  EXPECT_EQ(Ext()->open_count.load(), 0);
  EXPECT_EQ(LiveUserViews(), 0);
  EXPECT_TRUE(TakeKernelFaults().empty());  // the driver removed its view itself
  // An ended process can no longer open anything.
  EXPECT_EQ(OpenInterface(process_, Path()).status, kStatusInvalidHandle);
}

TEST_F(DriverTest, AccessIsCheckedAtOpen) {
  AddAndStart();
  // A user id other than the one running the test. By default that user and root may open the
  // interface, and others may not.
  auto stranger = static_cast<std::uint32_t>(getuid()) + 12345;
  ProcessId other = BeginProcess(stranger);
  OpenResult refused = OpenInterface(other, Path());
  EXPECT_EQ(refused.status, kStatusAccessDenied);
  EXPECT_EQ(Win32ErrorFromStatus(refused.status), 5u);
  ProcessId root = BeginProcess(0);
  OpenResult allowed = OpenInterface(root, Path());
  EXPECT_EQ(allowed.status, kStatusSuccess);
  EndProcess(root);
  EndProcess(other);
}

TEST_F(DriverTest, ConfiguredAccessLetsListedUsersIn) {
  CardOptions options;
  // With access_set the options replace the default rule. Here allow_root is off as well, so user
  // 0 is refused although it is let in by default.
  options.access_set = true;
  options.access.owner = 4000;
  options.access.users = {4001};
  options.access.allow_root = false;
  AddAndStart(options);
  ProcessId listed = BeginProcess(4001);
  ProcessId root = BeginProcess(0);
  EXPECT_EQ(OpenInterface(root, Path()).status, kStatusAccessDenied);
  EXPECT_EQ(OpenInterface(listed, Path()).status, kStatusSuccess);
  EndProcess(listed);
  EndProcess(root);
}

TEST_F(DriverTest, ServiceRoutineWaitsForTheSectionAndRunsOnTheInterruptThread) {
  AddAndStart();
  HandleId handle = Open();
  std::uint64_t before = ServiceCount(Ext()->interrupt);
  std::uint8_t out[9] = {};
  // The driver raises the interrupt while it holds the interrupt's lock, then answers with 9
  // bytes: the 8-byte service count seen inside the section and one byte telling whether the
  // interrupt thread was waiting.
  ControlResult result = DeviceControl(handle, testing::kCodeRaiseInSection, nullptr, 0, out, 9);
  ASSERT_EQ(result.status, kStatusSuccess);
  std::uint64_t inside;
  std::memcpy(&inside, out, 8);
  EXPECT_EQ(out[8], 1);          // the interrupt thread was waiting for the lock ...
  EXPECT_EQ(inside, before);     // ... and had not run the service routine inside the section
  TestExtension* ext = Ext();
  // The service routine and its DPC can finish only after the section is left, so the test polls.
  // The count is read under values_lock because another thread changes it.
  ASSERT_TRUE(Eventually([&] {
    ext->values_lock.Acquire();
    int count = ext->dpc_count;
    ext->values_lock.Release();
    return count == 1;
  }));
  ext->values_lock.Acquire();
  EXPECT_EQ(ext->dpc_values[0], 0x77u);
  ext->values_lock.Release();
  // Different thread hashes show that the service routine did not simply run on the calling
  // thread.
  EXPECT_NE(ext->isr_thread_hash.load(), std::hash<std::thread::id>()(std::this_thread::get_id()));
}

TEST_F(DriverTest, LineRaisedByTheDeviceIsServedUntilAcknowledged) {
  AddAndStart();
  TestExtension* ext = Ext();
  device_.Raise(0x1234);
  ASSERT_TRUE(Eventually([&] {
    ext->values_lock.Acquire();
    int count = ext->dpc_count;
    ext->values_lock.Release();
    return count == 1;
  }));
  // Lets queued DPCs finish before the recorded value is read.
  ASSERT_TRUE(FlushDpcs(CardTop(card_)));
  ext->values_lock.Acquire();
  EXPECT_EQ(ext->dpc_values[0], 0x1234u);
  ext->values_lock.Release();
  // Bit 0 of the port at bar0 shows a pending interrupt; it is clear once the interrupt has been
  // acknowledged.
  EXPECT_EQ(ReadPortUshort(ext->bar0) & 1, 0);
}

TEST_F(DriverTest, DisabledInterruptLeavesTheLinePendingUntilEnabled) {
  AddAndStart();
  TestExtension* ext = Ext();
  // The port at bar0 + 4 enables the interrupt. While it is 0 the pending bit stays set, and
  // writing 1 later delivers the waiting interrupt without a second Raise.
  WritePortUshort(ext->bar0 + 4, 0);
  device_.Raise(5);
  EXPECT_EQ(ReadPortUshort(ext->bar0) & 1, 1);
  WritePortUshort(ext->bar0 + 4, 1);
  ASSERT_TRUE(Eventually([&] { return (ReadPortUshort(ext->bar0) & 1) == 0; }));
  ASSERT_TRUE(Eventually([&] {
    ext->values_lock.Acquire();
    int count = ext->dpc_count;
    ext->values_lock.Release();
    return count == 1;
  }));
}

TEST_F(DriverTest, SharedLineServesTheCardThatRaisedIt) {
  AddAndStart();
  Card* first = card_;
  FakePortDevice second_device;
  NtStatus status;
  Card* second = AddCard(kDriver, &second_device, {}, &status);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(StartCard(second), kStatusSuccess);
  EXPECT_EQ(EnumerateInterfaces(testing::kTestInterface).size(), 2u);
  auto* a = static_cast<TestExtension*>(CardTop(first)->extension);
  auto* b = static_cast<TestExtension*>(CardTop(second)->extension);
  EXPECT_EQ(b->bar0, 0xE200u);  // the second card's own ranges
  second_device.Raise(0x42);
  ASSERT_TRUE(Eventually([&] {
    b->values_lock.Acquire();
    int count = b->dpc_count;
    b->values_lock.Release();
    return count == 1;
  }));
  // The first card's queue is flushed before its count is read, so a DPC queued there by mistake
  // would be seen.
  ASSERT_TRUE(FlushDpcs(CardTop(first)));
  a->values_lock.Acquire();
  EXPECT_EQ(a->dpc_count, 0);
  a->values_lock.Release();
  EXPECT_GE(a->isr_calls.load(), 0);
  // TearDown knows only card_, and second_device ends with this test, so the second card must be
  // removed here.
  EXPECT_EQ(RemoveCard(second), kStatusSuccess);
}

TEST_F(DriverTest, ConcurrentRequestsAndInterrupts) {
  AddAndStart();
  HandleId handle = Open();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Asking for 8 bytes makes the last one 0xA0 + 7 = 0xA7, which each thread checks on the
        // handle they all share.
        std::uint32_t in = 8;
        std::uint8_t out[8];
        ControlResult result = DeviceControl(handle, testing::kCodeFill, &in, 4, out, 8);
        if (result.status != kStatusSuccess || result.returned != 8 || out[7] != 0xA7) failures.fetch_add(1);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 100; ++i) {
      device_.Raise(static_cast<std::uint16_t>(i));
      std::this_thread::yield();
    }
  });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // The line must drop before the flush; otherwise an interrupt still to be served could queue
  // another DPC after it.
  ASSERT_TRUE(Eventually([&] { return (ReadPortUshort(Ext()->bar0) & 1) == 0; }));
  ASSERT_TRUE(FlushDpcs(CardTop(card_)));
  TestExtension* ext = Ext();
  ext->values_lock.Acquire();
  // Raises that come before the previous one is served may merge, so 100 raises give between 1 and
  // 100 DPCs.
  EXPECT_GE(ext->dpc_count, 1);
  EXPECT_LE(ext->dpc_count, 100);
  ext->values_lock.Release();
}

// ---- PnP sequences ----

enum class Step { kStart, kQueryStop, kCancelStop, kStop, kQueryRemove, kCancelRemove, kSurprise, kUnknownMinor, kSystemControl };

// Turns a Step into its kernel call, so that sequences can be written as tables. The return after
// the switch is reached only for a value outside the enumeration.
NtStatus RunStep(Card* card, Step step) {
  switch (step) {
    case Step::kStart: return StartCard(card);
    case Step::kQueryStop: return QueryStopCard(card);
    case Step::kCancelStop: return CancelStopCard(card);
    case Step::kStop: return StopCard(card);
    case Step::kQueryRemove: return QueryRemoveCard(card);
    case Step::kCancelRemove: return CancelRemoveCard(card);
    case Step::kSurprise: return SurpriseRemoveCard(card);
    // Stands for a minor code that ends with kStatusNotSupported and changes nothing in the card's
    // state.
    case Step::kUnknownMinor: return SendPnp(card, kPnpQueryDeviceRelations);
    case Step::kSystemControl: return SendSystemControl(card);
  }
  return kStatusUnsuccessful;
}

struct PnpStep {
  Step step;
  NtStatus status;
  bool enabled;  // interface state afterwards
  bool started;  // driver's hardware state afterwards
};

struct PnpSequence {
  const char* name;
  // Filled by position in the table: the first value is the bus's answer to the start, the second
  // its answer to the stop, and the fifth the result of the configuration read.
  BusFaults faults;
  std::vector<PnpStep> steps;
};

TEST_F(DriverTest, PnpSequences) {
  // A stop leaves the interface enabled and only clears started, while a surprise removal clears
  // both. When the bus refuses the stop, the caller gets the failure although the driver has
  // already given up its hardware.
  const PnpSequence sequences[] = {
      {"start, stop, restart",
       {},
       {{Step::kStart, kStatusSuccess, true, true},
        {Step::kQueryStop, kStatusSuccess, true, true},
        {Step::kStop, kStatusSuccess, true, false},
        {Step::kStart, kStatusSuccess, true, true}}},
      {"query and cancel",
       {},
       {{Step::kStart, kStatusSuccess, true, true},
        {Step::kQueryRemove, kStatusSuccess, true, true},
        {Step::kCancelRemove, kStatusSuccess, true, true},
        {Step::kQueryStop, kStatusSuccess, true, true},
        {Step::kCancelStop, kStatusSuccess, true, true},
        {Step::kUnknownMinor, kStatusNotSupported, true, true},
        {Step::kSystemControl, kStatusNotSupported, true, true}}},
      {"surprise removal",
       {},
       {{Step::kStart, kStatusSuccess, true, true}, {Step::kSurprise, kStatusSuccess, false, false}}},
      {"bus refuses the start",
       {kStatusInsufficientResources},
       {{Step::kStart, kStatusInsufficientResources, false, false}}},
      {"configuration read fails",
       {kStatusSuccess, kStatusSuccess, kStatusSuccess, kStatusSuccess, kStatusIoDeviceError},
       {{Step::kStart, kStatusIoDeviceError, false, false}}},
      {"bus refuses the stop",
       {kStatusSuccess, kStatusUnsuccessful},
       {{Step::kStart, kStatusSuccess, true, true}, {Step::kStop, kStatusUnsuccessful, true, false}}},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    CardOptions options;
    options.faults = sequence.faults;
    Add(options);
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      const PnpStep& step = sequence.steps[i];
      EXPECT_EQ(RunStep(card_, step.step), step.status) << "step " << i;
      EXPECT_EQ(!EnumerateInterfaces(testing::kTestInterface).empty(), step.enabled) << "step " << i;
      EXPECT_EQ(Ext()->started, step.started) << "step " << i;
    }
    EXPECT_EQ(RemoveCard(card_), kStatusSuccess);
    // Each sequence adds a new card, and null keeps TearDown from removing this one again.
    card_ = nullptr;
    EXPECT_TRUE(EnumerateInterfaces(testing::kTestInterface).empty());
    EXPECT_FALSE(device_.HasSink());
    // Reading a port that no card claims gives 0xFFFF. The fixed address works because each
    // sequence's card gets the first range again.
    EXPECT_EQ(ReadPortUshort(0xE000), 0xFFFF);  // the ranges went with the card
  }
}

// The field log lists the error codes expected in the error log, in order; an empty list means the
// failure leaves no entry.
struct StartFault {
  const char* name;
  CardOptions options;
  bool fail_connect;
  NtStatus status;
  std::vector<std::uint32_t> log;
};

TEST_F(DriverTest, StartFailuresFromResources) {
  CardOptions no_interrupt;
  no_interrupt.interrupt_resource = false;
  CardOptions shifted;
  shifted.bar_shift = 0x40;
  const StartFault cases[] = {
      {"connect fails", {}, true, kStatusIoDeviceError, {0xC0DE0004}},
      {"no interrupt resource", no_interrupt, false, kStatusIoDeviceError, {}},
      {"no BAR matches", shifted, false, kStatusInsufficientResources, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries would otherwise add up from one case to the next.
    ClearDiagnostics();
    Add(c.options);
    // Set after the add because the driver connects its interrupt during the start. The driver
    // reports kStatusIoDeviceError to the caller, not the status injected here.
    if (c.fail_connect) FailNextConnect(kStatusInsufficientResources);
    EXPECT_EQ(StartCard(card_), c.status);
    std::vector<std::uint32_t> log;
    for (const auto& entry : ErrorLogEntries()) log.push_back(entry.error_code);
    EXPECT_EQ(log, c.log);
    EXPECT_TRUE(EnumerateInterfaces(testing::kTestInterface).empty());
    RemoveCard(card_);
    card_ = nullptr;
  }
}

TEST_F(DriverTest, RequestsAfterRemovalAreRefusedAndCloseStillWorks) {
  AddAndStart();
  HandleId handle = Open();
  // The handle outlives the card on purpose: control requests now end with kStatusDeletePending,
  // but closing must still succeed.
  ASSERT_EQ(RemoveCard(card_), kStatusSuccess);
  card_ = nullptr;
  std::uint32_t in = 4;
  EXPECT_EQ(DeviceControl(handle, testing::kCodeFill, &in, 4, nullptr, 0).status, kStatusDeletePending);
  EXPECT_EQ(CloseHandle(handle), kStatusSuccess);
}

TEST_F(DriverTest, AddFailuresLeaveNothingBehind) {
  NtStatus status;
  FailNextCreateDevice(kStatusInsufficientResources);
  EXPECT_EQ(AddCard(kDriver, &device_, {}, &status), nullptr);
  EXPECT_EQ(status, kStatusInsufficientResources);
  // Refusing all sizes from 4 to 16 pages leaves the driver no buffer it would accept, so the
  // whole add fails. Further down only 16 pages are refused, and the driver settles for 15.
  for (std::size_t pages = 4; pages <= 16; ++pages) FailContiguousSize(pages * kPageSize, true);
  EXPECT_EQ(AddCard(kDriver, &device_, {}, &status), nullptr);
  EXPECT_EQ(status, kStatusInsufficientResources);
  EXPECT_FALSE(device_.HasSink());
  // Size faults stay in force until cleared, so the Add below would fail as well.
  ClearMemoryFaults();
  FailContiguousSize(16 * kPageSize, true);
  Add();
  EXPECT_EQ(Ext()->buffer_size, 15 * kPageSize);  // the driver's fallback
}

// ---- Power ----

TEST_F(DriverTest, DevicePowerIsRecordedAndBusFailuresReachTheCaller) {
  AddAndStart();
  DeviceObject* fdo = CardTop(card_);
  EXPECT_EQ(SetDevicePower(card_, kDeviceD3), kStatusSuccess);
  EXPECT_EQ(RecordedPowerState(fdo), kDeviceD3);
  // The bus device records the new state as well as the driver's own device.
  EXPECT_EQ(RecordedPowerState(BusDevice(card_)), kDeviceD3);
  EXPECT_EQ(SetDevicePower(card_, kDeviceD0), kStatusSuccess);
  EXPECT_EQ(RecordedPowerState(fdo), kDeviceD0);
  EXPECT_EQ(QueryDevicePower(card_, kDeviceD3), kStatusSuccess);
  EXPECT_EQ(SetSystemPower(card_, kSystemSleeping3, PowerAction::kSleep), kStatusSuccess);
  EXPECT_EQ(QuerySystemPower(card_, kSystemWorking), kStatusSuccess);
  // CardFaults gives access to the faults of the live card, so the bus can be made to fail after a
  // successful start. Both the set and the query then return the failure.
  CardFaults(card_).power = kStatusUnsuccessful;
  EXPECT_EQ(SetDevicePower(card_, kDeviceD3), kStatusUnsuccessful);
  EXPECT_EQ(QueryDevicePower(card_, kDeviceD2), kStatusUnsuccessful);
}

struct PowerSeen {
  int calls = 0;
  std::uint8_t minor = 0;
  int state = 0;
  // Starts as a failure, so that a callback that did not run cannot look like success.
  NtStatus status = kStatusUnsuccessful;
};

// Copies what it is told into the PowerSeen passed as context, which must stay alive until the
// callback has run.
void OnPower(DeviceObject*, std::uint8_t minor, int state, void* context, const IoStatusBlock& io) {
  auto* seen = static_cast<PowerSeen*>(context);
  ++seen->calls;
  seen->minor = minor;
  seen->state = state;
  seen->status = io.status;
}

TEST_F(DriverTest, DriverMadePowerRequestCallsBackWithTheFinalStatus) {
  AddAndStart();
  PowerSeen seen;
  // The call returns kStatusPending even though the callback has already run by then, as the count
  // of 1 shows. The final status comes only through the callback.
  EXPECT_EQ(RequestPowerIrp(BusDevice(card_), kPowerSet, kDeviceD3, OnPower, &seen), kStatusPending);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.minor, kPowerSet);
  EXPECT_EQ(seen.state, kDeviceD3);
  EXPECT_EQ(seen.status, kStatusSuccess);
  // The request names the bus device, yet the state is recorded at the top of the stack too.
  EXPECT_EQ(RecordedPowerState(CardTop(card_)), kDeviceD3);
  CardFaults(card_).power = kStatusPowerStateInvalid;
  // The return value is pending again although the bus fails; the failure shows only in the status
  // given to the callback.
  EXPECT_EQ(RequestPowerIrp(BusDevice(card_), kPowerSet, kDeviceD0, OnPower, &seen), kStatusPending);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.status, kStatusPowerStateInvalid);
}

}  // namespace
}  // namespace ro730::kernel
