/*
 * Exercises the services that drivers get from the kernel model: contiguous memory and user views,
 * ports, the registry, diagnostics, delays, identifiers and interrupts. Failures are injected by
 * calls made just before the operation under test, and misuse is collected as faults that
 * TakeKernelFaults returns and empties. Memory, port ranges and interrupt connections live outside
 * the test objects, so each test must release what it takes. The interrupt line tests raise a
 * level and then poll atomic counters, because the service routines run asynchronously to the
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "fake_port_device.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/guid.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/interrupt.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/registry.h"

namespace ro730::kernel {
namespace {

// Acts as a leak check after each test: views, buffers or faults left behind make the test fail.
// Pending injected failures are cleared first so that they cannot reach the next test.
class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ClearMemoryFaults();
    EXPECT_EQ(LiveUserViews(), 0);
    EXPECT_EQ(LiveContiguousBuffers(), 0);
    EXPECT_TRUE(TakeKernelFaults().empty());
  }
};

TEST_F(MemoryTest, ContiguousMemoryRespectsTheUpperBound) {
  // 256 pages are 1 MB, and the limit 0x8000000 is 128 MB. The limit applies to the end of the
  // block, not to its start.
  void* memory = AllocateContiguousMemory(256 * kPageSize, 0x8000000);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kPageSize, 0u);
  std::uint64_t physical = PhysicalAddress(memory);
  EXPECT_NE(physical, 0u);
  EXPECT_LE(physical + 256 * kPageSize, 0x8000000u);
  // Physical addresses can be asked for inside a block too, and they advance byte for byte with
  // the pointer.
  EXPECT_EQ(PhysicalAddress(static_cast<char*>(memory) + 10), physical + 10);
  // Nothing fits below 2 MB once the first megabyte above 1 MB is taken.
  EXPECT_EQ(AllocateContiguousMemory(2 * kPageSize, 0x200000), nullptr);
  FreeContiguousMemory(memory);
  // The same request that just failed succeeds once the block is freed, which shows that the space
  // is given out again.
  void* again = AllocateContiguousMemory(2 * kPageSize, 0x200000);
  EXPECT_NE(again, nullptr);
  FreeContiguousMemory(again);
}

// Failure is tied to an exact size, so a driver that retries with one page less each time gets
// past 256 and 255 and succeeds at 254.
TEST_F(MemoryTest, FailurePerSizeLetsADriverFallBack) {
  FailContiguousSize(256 * kPageSize, true);
  FailContiguousSize(255 * kPageSize, true);
  EXPECT_EQ(AllocateContiguousMemory(256 * kPageSize, 0x8000000), nullptr);
  EXPECT_EQ(AllocateContiguousMemory(255 * kPageSize, 0x8000000), nullptr);
  void* memory = AllocateContiguousMemory(254 * kPageSize, 0x8000000);
  EXPECT_NE(memory, nullptr);
  FreeContiguousMemory(memory);
}

// Provides a four-page buffer described by an MDL, and two processes to map it from. No process is
// current until a test enters one with ScopedProcess.
class ViewTest : public MemoryTest {
 protected:
  void SetUp() override {
    memory_ = AllocateContiguousMemory(4 * kPageSize, 0x8000000);
    ASSERT_NE(memory_, nullptr);
    mdl_ = AllocateMdl(memory_, 4 * kPageSize);
    ASSERT_NE(mdl_, nullptr);
    BuildMdlForNonPagedPool(mdl_);
    process_.id = 1;
    other_.id = 2;
  }
  void TearDown() override {
    // The buffer is released before the base class runs, because its check expects no live
    // contiguous buffers.
    FreeMdl(mdl_);
    FreeContiguousMemory(memory_);
    MemoryTest::TearDown();
  }
  void* memory_ = nullptr;
  Mdl* mdl_ = nullptr;
  ProcessContext process_, other_;
};

TEST_F(ViewTest, ViewIsASecondMappingOfTheSameMemoryBelowFourGigabytes) {
  // Makes process_ the current process until the end of the scope. Mapping needs one, as
  // MappingOutsideAProcessIsAFault shows.
  ScopedProcess in(&process_);
  std::uint64_t view = MapLockedPagesUser(mdl_);
  ASSERT_NE(view, 0u);
  EXPECT_LT(view, 0x100000000ULL);
  auto* user = reinterpret_cast<std::uint8_t*>(view);
  EXPECT_NE(static_cast<void*>(user), memory_);
  static_cast<std::uint8_t*>(memory_)[100] = 0x5A;
  EXPECT_EQ(user[100], 0x5A);
  // Writing in the other direction, at the last byte (offset 16383), shows that the mapping covers
  // all four pages.
  user[4 * kPageSize - 1] = 0xA5;
  EXPECT_EQ(static_cast<std::uint8_t*>(memory_)[4 * kPageSize - 1], 0xA5);
  EXPECT_EQ(LiveUserViews(), 1);
  UnmapLockedPagesUser(view, mdl_);
}

// A driver that keeps just the low 32 bits of a view address works with the views of the previous
// test but loses part of this one. The write and read show that the high address is really usable.
TEST_F(ViewTest, ForcedHighViewLiesAboveFourGigabytesAndWorks) {
  SetViewsAboveFourGigabytes(true);
  ScopedProcess in(&process_);
  std::uint64_t view = MapLockedPagesUser(mdl_);
  ASSERT_NE(view, 0u);
  EXPECT_GE(view, 0x100000000ULL);
  EXPECT_NE(view >> 32, 0u);  // the high half a driver must pass on
  static_cast<std::uint8_t*>(memory_)[1] = 7;
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(view)[1], 7);
  UnmapLockedPagesUser(view, mdl_);
}

// Zero is the answer for a failed mapping. The count covers exactly the next two calls, and an
// injected failure records no fault, since the fixture's final check finds none.
TEST_F(ViewTest, InjectedFailuresAnswerZero) {
  ScopedProcess in(&process_);
  FailNextViewMappings(2);
  EXPECT_EQ(MapLockedPagesUser(mdl_), 0u);
  EXPECT_EQ(MapLockedPagesUser(mdl_), 0u);
  std::uint64_t view = MapLockedPagesUser(mdl_);
  EXPECT_NE(view, 0u);
  UnmapLockedPagesUser(view, mdl_);
}

// A view belongs to the process that was current when it was mapped. The refused unmap leaves the
// view live, and removing the process's views then frees it with a fault of its own. The faults
// are taken after each stage so that the two reports are counted apart.
TEST_F(ViewTest, UnmapFromAnotherProcessIsRefusedAndProcessEndCleansUp) {
  std::uint64_t view;
  {
    ScopedProcess in(&process_);
    view = MapLockedPagesUser(mdl_);
  }
  {
    ScopedProcess in(&other_);
    UnmapLockedPagesUser(view, mdl_);
  }
  auto faults = TakeKernelFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("outside the process that mapped it"), std::string::npos);
  EXPECT_EQ(LiveUserViews(), 1);
  RemoveProcessViews(&process_);
  EXPECT_EQ(LiveUserViews(), 0);
  EXPECT_EQ(TakeKernelFaults().size(), 1u);  // the leftover view is reported
}

// Unlike an injected failure, this zero comes with a fault, because the caller broke a rule.
TEST_F(ViewTest, MappingOutsideAProcessIsAFault) {
  EXPECT_EQ(MapLockedPagesUser(mdl_), 0u);
  EXPECT_EQ(TakeKernelFaults().size(), 1u);
}

TEST_F(MemoryTest, MdlFailureAndForeignMemory) {
  void* memory = AllocateContiguousMemory(kPageSize, 0x8000000);
  FailNextMdl();
  EXPECT_EQ(AllocateMdl(memory, kPageSize), nullptr);
  int local = 0;
  // A local variable does not come from AllocateContiguousMemory, so no MDL is made for it. The
  // answer is null, without a fault.
  EXPECT_EQ(AllocateMdl(&local, sizeof local), nullptr);
  Mdl* mdl = AllocateMdl(memory, kPageSize);
  ASSERT_NE(mdl, nullptr);
  EXPECT_EQ(MdlByteCount(mdl), kPageSize);
  FreeMdl(mdl);
  FreeContiguousMemory(memory);
}

TEST_F(MemoryTest, IoSpaceMapping) {
  void* mapped = MapIoSpace(0xF0000000, 64);
  ASSERT_NE(mapped, nullptr);
  UnmapIoSpace(mapped, 64);
  // Injected after a successful mapping, so the same address and length that just worked now give
  // null.
  FailNextIoSpaceMap();
  EXPECT_EQ(MapIoSpace(0xF0000000, 64), nullptr);
}

// ---- Ports ----

TEST(PortTest, RoutedByRangeToTheDevicesBar) {
  testing::FakePortDevice device;
  // The device sees offsets, not port addresses: 0xE008 becomes offset 8 of BAR 0, the scratch
  // register, which reads back what was written.
  RegisterPortRange(0xE000, 32, &device, 0);
  RegisterPortRange(0xE100, 256, &device, 1);
  WritePortUshort(0xE008, 0x1234);
  EXPECT_EQ(ReadPortUshort(0xE008), 0x1234);
  // A word is stored low byte first in the window: 0xBEEF puts 0xEF at offset 0x10 and 0xBE at
  // 0x11.
  WritePortUshort(0xE100 + 0x10, 0xBEEF);
  EXPECT_EQ(ReadPortUchar(0xE110), 0xEF);
  EXPECT_EQ(ReadPortUchar(0xE111), 0xBE);
  // Offset 255, the last byte of the second range.
  WritePortUchar(0xE1FF, 0x42);
  EXPECT_EQ(ReadPortUchar(0xE1FF), 0x42);
  // Unclaimed addresses read all ones; writes vanish.
  EXPECT_EQ(ReadPortUshort(0xE020), 0xFFFF);
  // One below the first range, while 0xE020 is the first address after its 32 ports. Together they
  // check both edges.
  EXPECT_EQ(ReadPortUchar(0xDFFF), 0xFF);
  WritePortUshort(0xE020, 1);
  // A range is removed by its base address. Both are removed before the device goes out of scope,
  // since they were registered with its address.
  UnregisterPortRange(0xE000);
  EXPECT_EQ(ReadPortUshort(0xE008), 0xFFFF);
  UnregisterPortRange(0xE100);
}

// ---- Registry ----

TEST(RegistryTest, DwordsStringsTypesAndCase) {
  RegistryStore store;
  EXPECT_EQ(store.SetDword("SYSTEM\\Enum\\Card\\Device Parameters", "CardID", 8), kStatusSuccess);
  std::uint32_t value = 0;
  EXPECT_EQ(store.ReadDword("system\\enum\\CARD\\device parameters", "cardid", &value), kStatusSuccess);
  EXPECT_EQ(value, 8u);
  EXPECT_TRUE(store.KeyExists("SYSTEM\\Enum"));
  EXPECT_EQ(store.SetString("Software\\AppID\\Program.exe", "AppID", "{guid}"), kStatusSuccess);
  std::string text;
  EXPECT_EQ(store.ReadString("Software\\AppID\\Program.exe", "AppID", &text), kStatusSuccess);
  EXPECT_EQ(text, "{guid}");
  // The value exists but holds a string, which gives a different status from a missing value or
  // key. A caller can thus tell a wrong type from an absent setting.
  EXPECT_EQ(store.ReadDword("Software\\AppID\\Program.exe", "AppID", &value), kStatusInvalidParameter);
  EXPECT_EQ(store.ReadDword("Software\\AppID\\Program.exe", "Missing", &value), kStatusObjectNameNotFound);
  EXPECT_EQ(store.ReadDword("Nowhere", "x", &value), kStatusObjectNameNotFound);
  // Deletes the key with everything below it and leaves other trees alone.
  store.DeleteKey("software");
  EXPECT_FALSE(store.KeyExists("Software\\AppID\\Program.exe"));
  EXPECT_TRUE(store.KeyExists("SYSTEM\\Enum\\Card\\Device Parameters"));
}

// An injected failure matches key and value name without regard to case, and the refused write
// must not leave a value behind.
TEST(RegistryTest, InjectedWriteFailureStoresNothing) {
  RegistryStore store;
  store.FailWrites("Key", "PCBVer", kStatusInsufficientResources);
  EXPECT_EQ(store.SetDword("Key", "CardID", 1), kStatusSuccess);
  EXPECT_EQ(store.SetDword("key", "pcbver", 2), kStatusInsufficientResources);
  std::uint32_t value;
  EXPECT_EQ(store.ReadDword("Key", "PCBVer", &value), kStatusObjectNameNotFound);
  store.FailWrites("Key", "", kStatusAccessDenied);
  EXPECT_EQ(store.SetDword("Key", "Other", 3), kStatusAccessDenied);
  store.ClearFaults();
  EXPECT_EQ(store.SetDword("Key", "PCBVer", 2), kStatusSuccess);
  // The refused writes left nothing, so the list holds just the two values whose writes succeeded.
  EXPECT_EQ(store.ValueNames("Key"), (std::vector<std::string>{"CardID", "PCBVer"}));
}

// ---- Diagnostics and delays ----

TEST(DiagnosticsTest, ErrorLogKeepsOrderAndDebugTextItsPrefix) {
  // The log and the debug text are shared by the whole program, so earlier entries would upset the
  // counts below.
  ClearDiagnostics();
  for (std::uint32_t code : {0xC02A0002u, 0xC02A0003u, 0xC02A0004u}) {
    ErrorLogEntry entry;
    entry.major_function = 27;
    entry.error_code = code;
    WriteErrorLogEntry(entry);
  }
  auto log = ErrorLogEntries();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].error_code, 0xC02A0002u);
  EXPECT_EQ(log[1].error_code, 0xC02A0003u);
  EXPECT_EQ(log[2].error_code, 0xC02A0004u);
  EXPECT_EQ(log[2].major_function, 27);
  DebugPrint("RO730: ERROR - BAR %d address not configured, unable to load driver\n", 1);
  auto text = DebugOutput();
  // One print call gives one entry, with its arguments filled in and its line break kept.
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0], "RO730: ERROR - BAR 1 address not configured, unable to load driver\n");
  ClearDiagnostics();
  EXPECT_TRUE(ErrorLogEntries().empty());
}

TEST(DiagnosticsTest, DelaysRunOnTheCurrentClock) {
  VirtualClock clock;
  // Makes the virtual clock current until the end of the test. It is declared after the clock, so
  // it is undone before the clock is destroyed.
  ScopedClock scoped(clock);
  std::vector<Nanoseconds> seen;
  clock.AddListener([&](Nanoseconds now) { seen.push_back(now); });
  // Stalls are given in microseconds and delays in nanoseconds: 2000 becomes 2,000,000, and adding
  // 1,000,000 and 2,000,000,000 gives 2,003,000,000. The listener is called once for each step,
  // with the new time.
  StallExecution(2000);
  DelayExecution(1'000'000);
  DelayExecution(2'000'000'000);  // a removal's 2 s wait takes no real time
  EXPECT_EQ(clock.Now(), 2'003'000'000);
  EXPECT_EQ(seen, (std::vector<Nanoseconds>{2'000'000, 3'000'000, 2'003'000'000}));
}

// ---- Identifiers ----

TEST(GuidTest, FormatsAndParses) {
  // The last eight bytes are printed in order, two in the fourth group and six in the fifth.
  // Parsing takes either letter case, with or without braces.
  Guid guid{0xFE6D8BAB, 0xD409, 0x418F, {0xB9, 0x0A, 0xB0, 0x57, 0xBF, 0xF9, 0x11, 0x24}};
  EXPECT_EQ(ToString(guid), "{FE6D8BAB-D409-418F-B90A-B057BFF91124}");
  Guid parsed;
  ASSERT_TRUE(ParseGuid("fe6d8bab-d409-418f-b90a-b057bff91124", &parsed));
  EXPECT_EQ(parsed, guid);
  ASSERT_TRUE(ParseGuid("{FE6D8BAB-D409-418F-B90A-B057BFF91124}", &parsed));
  EXPECT_EQ(parsed, guid);
  // The rejected texts each break one rule: a digit too few, a plus sign in place of a hyphen, and
  // a letter that is not hexadecimal.
  EXPECT_FALSE(ParseGuid("{FE6D8BAB-D409-418F-B90A-B057BFF9112}", &parsed));
  EXPECT_FALSE(ParseGuid("FE6D8BAB+D409-418F-B90A-B057BFF91124", &parsed));
  EXPECT_FALSE(ParseGuid("GE6D8BAB-D409-418F-B90A-B057BFF91124", &parsed));
}

// ---- Interrupt connection ----

bool NeverClaims(InterruptObject*, void*) { return false; }

// The injected failure is used up by one connect, so the retry with the same settings succeeds.
// Two shared connections may use one vector.
TEST(InterruptTest, ConnectFailureCanBeInjectedAndExclusiveVectorsRefuseSharing) {
  InterruptConnection connection;
  connection.service = NeverClaims;
  connection.vector = 99;
  InterruptObject* first = nullptr;
  FailNextConnect(kStatusInsufficientResources);
  EXPECT_EQ(ConnectInterrupt(connection, &first), kStatusInsufficientResources);
  EXPECT_EQ(first, nullptr);
  ASSERT_EQ(ConnectInterrupt(connection, &first), kStatusSuccess);
  InterruptObject* second = nullptr;
  EXPECT_EQ(ConnectInterrupt(connection, &second), kStatusSuccess);  // shared
  // The vector is already in use, so a connection that does not want to share it is refused even
  // though the existing ones would.
  connection.shared = false;
  InterruptObject* exclusive = nullptr;
  EXPECT_EQ(ConnectInterrupt(connection, &exclusive), kStatusInvalidParameter);
  DisconnectInterrupt(second);
  DisconnectInterrupt(first);
  EXPECT_TRUE(TakeKernelFaults().empty());
}

// Starts true so that the test can see the nested call change it to false.
bool g_nested_result = true;
InterruptObject* g_nested_object = nullptr;
bool Inner(void*) { return true; }
// Runs inside SynchronizeExecution and tries to enter the same interrupt's section again. Inner
// would return true, so a false result means that it was not run.
bool Outer(void*) {
  g_nested_result = SynchronizeExecution(g_nested_object, Inner, nullptr);
  return true;
}

TEST(InterruptTest, NestedSectionOnOneThreadIsReportedAndNotRun) {
  InterruptConnection connection;
  connection.service = NeverClaims;
  connection.vector = 98;
  ASSERT_EQ(ConnectInterrupt(connection, &g_nested_object), kStatusSuccess);
  // The outer section still finishes and returns Outer's own result, although the nested one was
  // refused.
  EXPECT_TRUE(SynchronizeExecution(g_nested_object, Outer, nullptr));
  EXPECT_FALSE(g_nested_result);
  auto faults = TakeKernelFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("holds the interrupt lock"), std::string::npos);
  DisconnectInterrupt(g_nested_object);
}

}  // namespace
}  // namespace ro730::kernel

namespace ro730::kernel {
namespace {

// A level that stays asserted until the service routine has run three times.
struct LevelState {
  InterruptLine* line = nullptr;
  // Atomic because the service routine increments it while the test polls it.
  std::atomic<int> calls{0};
};
LevelState* g_level = nullptr;

// fetch_add returns the old count, so adding 1 gives the number of this call: an old value of 2 is
// the third call. It claims the interrupt each time, lowering the line on the third.
bool ClearsOnThirdCall(InterruptObject*, void*) {
  if (g_level->calls.fetch_add(1) + 1 == 3) g_level->line->SetLevel(false);
  return true;
}

// Counts the call in the connection's context and declines, so the next routine on the line is
// asked.
bool CountsDeclined(InterruptObject*, void* context) {
  static_cast<std::atomic<int>*>(context)->fetch_add(1);
  return false;
}

// Polls until the condition holds, giving up after five seconds. It reads the real clock, since a
// virtual one would not move while this loop waits.
bool WaitFor(const std::function<bool()>& done) {
  Nanoseconds until = RealClock().Now() + 5'000'000'000;
  while (!done()) {
    if (RealClock().Now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(InterruptLineTest, LevelTriggeredLineIsServedAgainWhileAsserted) {
  LevelState state;
  g_level = &state;
  InterruptLine line(97);
  // Must be set before the line is raised, because the service routine uses it.
  state.line = &line;
  std::atomic<int> declined{0};
  InterruptConnection first;
  first.service = CountsDeclined;  // a device on the shared line that is not the source
  first.context = &declined;
  first.vector = 97;
  InterruptConnection second;
  second.service = ClearsOnThirdCall;
  second.vector = 97;
  InterruptObject* a = nullptr;
  InterruptObject* b = nullptr;
  ASSERT_EQ(ConnectInterrupt(first, &a), kStatusSuccess);
  ASSERT_EQ(ConnectInterrupt(second, &b), kStatusSuccess);
  line.SetLevel(true);
  // In each pass the first routine declines and the second claims. The level drops during the
  // third pass, so both counters end at 3.
  ASSERT_TRUE(WaitFor([&] { return state.calls.load() == 3; }));
  EXPECT_EQ(declined.load(), 3);  // asked first each time, in connection order
  // The contexts and counters are locals, so both connections are ended before they go out of
  // scope.
  DisconnectInterrupt(a);
  DisconnectInterrupt(b);
  EXPECT_EQ(state.calls.load(), 3);
  EXPECT_TRUE(TakeKernelFaults().empty());
}

// With nobody claiming the interrupt, serving the line over and over would never end. It is left
// alone until SetLevel is called again, even when the level stays the same.
TEST(InterruptLineTest, UnclaimedLevelWaitsForAChangeInsteadOfSpinning) {
  InterruptLine line(96);
  std::atomic<int> declined{0};
  InterruptConnection connection;
  connection.service = CountsDeclined;
  connection.context = &declined;
  connection.vector = 96;
  InterruptObject* object = nullptr;
  ASSERT_EQ(ConnectInterrupt(connection, &object), kStatusSuccess);
  line.SetLevel(true);
  ASSERT_TRUE(WaitFor([&] { return declined.load() >= 1; }));
  int after_first = declined.load();
  line.SetLevel(true);  // a change of the line: served once more
  ASSERT_TRUE(WaitFor([&] { return declined.load() >= after_first + 1; }));
  // At least one more pass is required and one extra is tolerated. A line served in a loop would
  // go beyond that.
  EXPECT_LE(declined.load(), after_first + 2);
  line.SetLevel(false);
  DisconnectInterrupt(object);
}

}  // namespace
}  // namespace ro730::kernel
