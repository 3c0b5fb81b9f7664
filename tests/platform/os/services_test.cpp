// Message boxes, OS version, sleep and counters on the virtual clock, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/os/message_box.h"
#include "platform/os/os_version.h"
#include "platform/os/thread.h"
#include "platform/os/time.h"

namespace ro730::os {
namespace {

struct AnswerCase {
  std::uint32_t style;
  int answer;
};

class NonInteractiveTest : public ::testing::TestWithParam<AnswerCase> {};

// The expected answer is Cancel where the box offers it, otherwise No or Abort, and OK when that
// is the only button. Icon bits in the style do not change the answer.
TEST_P(NonInteractiveTest, DeclinesWhereTheBoxAllows) {
  EXPECT_EQ(NonInteractiveAnswer(GetParam().style), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Table, NonInteractiveTest,
                         ::testing::Values(AnswerCase{kMbOk, kIdOk}, AnswerCase{kMbOk | kMbIconWarning, kIdOk},
                                           AnswerCase{kMbOkCancel, kIdCancel},
                                           AnswerCase{kMbYesNoCancel, kIdCancel},
                                           AnswerCase{kMbYesNo | kMbIconQuestion, kIdNo},
                                           AnswerCase{kMbRetryCancel, kIdCancel},
                                           AnswerCase{kMbAbortRetryIgnore, kIdAbort}));

// The service is declared outside the scope so that its record can still be read once it is no
// longer installed.
TEST(MessageBoxTest, RecordingServiceAnswersAndRecords) {
  RecordingMessageBoxService service;
  {
    ScopedMessageBoxService scope(service);
    // One answer is queued for two boxes. The first box uses it up, and the second falls back to
    // the non-interactive answer for its style.
    service.QueueAnswer(kIdYes);
    EXPECT_EQ(MessageBox("Save?", "Save Configuration Type", kMbYesNo | kMbIconQuestion), kIdYes);
    EXPECT_EQ(MessageBox("Second", "Caption", kMbYesNo), kIdNo);  // queue empty: non-interactive answer
  }
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text, "Save?");
  EXPECT_EQ(requests[0].caption, "Save Configuration Type");
  EXPECT_EQ(requests[0].style, kMbYesNo | kMbIconQuestion);
  // Out of scope: the default service answers, and this one records nothing more.
  EXPECT_EQ(MessageBox("text", "caption", kMbOkCancel), kIdCancel);
  EXPECT_EQ(service.Requests().size(), 2u);
}

// Leaving the inner scope must bring back the outer service, not the default one, so "out" has to
// land in the outer record.
TEST(MessageBoxTest, ScopesNest) {
  RecordingMessageBoxService outer, inner;
  ScopedMessageBoxService a(outer);
  {
    ScopedMessageBoxService b(inner);
    MessageBox("in", "", kMbOk);
  }
  MessageBox("out", "", kMbOk);
  ASSERT_EQ(inner.Requests().size(), 1u);
  ASSERT_EQ(outer.Requests().size(), 1u);
  EXPECT_EQ(outer.Requests()[0].text, "out");
}

TEST(OsVersionTest, ModernByDefaultOldOnesOnRequest) {
  OsVersion now = GetOsVersion();
  EXPECT_EQ(now.platform, kPlatformNt);
  EXPECT_EQ(now.major, 10u);
  {
    ScopedOsVersion old(OsVersion{4, 10, 2222, kPlatformWindows9x});
    EXPECT_EQ(GetOsVersion().platform, kPlatformWindows9x);
    {
      ScopedOsVersion nt4(OsVersion{4, 0, 1381, kPlatformNt});
      EXPECT_EQ(GetOsVersion().major, 4u);
      EXPECT_EQ(GetOsVersion().platform, kPlatformNt);
    }
    // Both overrides have major version 4, so only the platform shows that the first override is
    // back.
    EXPECT_EQ(GetOsVersion().platform, kPlatformWindows9x);
  }
  EXPECT_EQ(GetOsVersion().major, 10u);
}

// Sleep advances the installed clock by the full time without waiting, and both counters read from
// that clock. Nothing else moves it, so the differences can be compared exactly.
TEST(TimeTest, SleepAndCountersFollowTheVirtualClock) {
  kernel::VirtualClock clock;
  kernel::ScopedClock scope(clock);
  std::int64_t frequency = 0, before = 0, after = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency, kPerformanceFrequency);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  std::uint32_t ticks = GetTickCount();
  Sleep(5500);  // returns at once on the virtual clock
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  // Multiplying before dividing keeps the whole frequency in the sum, even if it is not a multiple
  // of 1000.
  EXPECT_EQ(after - before, 5500 * frequency / 1000);
  EXPECT_EQ(GetTickCount() - ticks, 5500u);
  // The clock counts nanoseconds: 5500 ms times 1,000,000 is 5,500,000,000. The product is made as
  // long long because it does not fit in 32 bits.
  EXPECT_EQ(clock.Now(), 5500LL * 1'000'000);
  Sleep(0);  // yields, moves nothing
  EXPECT_EQ(clock.Now(), 5500LL * 1'000'000);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
  EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(ThreadTest, WaitsForEndAndGivesExitCode) {
  // Holds the thread in its loop until the test lets go, so the checks for a running thread do not
  // depend on timing. The thread uses it by reference, so it must end before this variable does.
  std::atomic<bool> release{false};
  auto thread = StartThread([&]() -> std::uint32_t {
    while (!release.load()) std::this_thread::yield();
    return 42;
  });
  ASSERT_NE(thread, nullptr);
  // A wait of 0 only polls. While the thread runs there is no exit code at all, rather than a
  // zero.
  EXPECT_FALSE(thread->Wait(0));
  EXPECT_FALSE(thread->ExitCode().has_value());
  release = true;
  EXPECT_TRUE(thread->Wait(10'000));
  EXPECT_TRUE(thread->HasEnded());
  EXPECT_EQ(thread->ExitCode(), 42u);
}

TEST(ThreadTest, DroppedHandleLetsThreadRunToItsEnd) {
  // The thread owns a share of the counter, so the counter outlives the test body if the thread is
  // late.
  auto done = std::make_shared<std::atomic<int>>(0);
  StartThread([done]() -> std::uint32_t {
    *done = 1;
    return 0;
  }).reset();
  // Bounds the wait at 10,000 sleeps of at least 1 ms, about ten seconds, so a thread that never
  // ran gives a failure and not a hang.
  for (int i = 0; i < 10'000 && done->load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(done->load(), 1);
}

}  // namespace
}  // namespace ro730::os

#include "platform/os/command_line.h"

namespace ro730::os {
namespace {

TEST(CommandLineTest, ProgramPathFirstThenArguments) {
  std::string line = GetCommandLine();
  // Depends on the name of the test program: renaming the binary breaks this check.
  EXPECT_NE(line.find("os_services_test"), std::string::npos) << line;
  {
    // The override replaces the whole line, program path included, and its end restores the line
    // read at the start.
    ScopedCommandLine scope("C:\\dir-x\\RO730_Virud.exe /RegServer");
    EXPECT_EQ(GetCommandLine(), "C:\\dir-x\\RO730_Virud.exe /RegServer");
  }
  EXPECT_EQ(GetCommandLine(), line);
}

}  // namespace
}  // namespace ro730::os

#include "platform/os/guid.h"

namespace ro730::os {
namespace {

// Hex digits are accepted in lower case and printed in upper case, with braces. data4[7] is the
// last byte of the text, 0x24. A text with groups missing is refused.
TEST(GuidTest, ParsesAndPrints) {
  Guid guid;
  ASSERT_TRUE(ParseGuid("{fe6d8bab-d409-418f-b90a-b057bff91124}", &guid));
  EXPECT_EQ(guid.data1, 0xFE6D8BABu);
  EXPECT_EQ(guid.data4[7], 0x24);
  EXPECT_EQ(ToString(guid), "{FE6D8BAB-D409-418F-B90A-B057BFF91124}");
  EXPECT_FALSE(ParseGuid("{FE6D8BAB-D409-418F}", &guid));
}

}  // namespace
}  // namespace ro730::os
