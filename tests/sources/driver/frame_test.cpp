// The driver module on the simulated card through the kernel: load, add, start, requests through the
// user-mode boundary, PnP and power, start failures and removal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/interrupt.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/pnp.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/user_boundary.h"
#include "ro730/request.h"

namespace ro730::driver {
namespace {

using kernel::NtStatus;

// SetUp loads the module under this name first; kDriver is the name AddCard uses afterwards to
// pick the driver for a card.
constexpr char kModule[] = "libro730.so";
constexpr char kDriver[] = "ro730";

// One request as user mode holds it. It starts zeroed, so params a test does not set go out as 0.
// Send passes the same object as input and output, so the answers are read from it after the call.
struct Block {
  RequestBlock b{};
  std::int32_t Answer(int i) const { return b.answers[i].value(); }
};

// Fixture for one driver, one simulated card and one user process. A test builds the card with
// MakeSim or AddAndStart, opens it with Open and talks to it with Send; TearDown takes all of it
// down and checks for leaks.
class FrameTest : public ::testing::Test {
 protected:
  // Clearing the diagnostics first lets a test compare LoggedCodes with an exact list. The process
  // must exist before Open, which opens the interface on its behalf.
  void SetUp() override {
    kernel::ClearDiagnostics();
    ASSERT_EQ(kernel::LoadDriverModule(kModule), kernel::kStatusSuccess);
    process_ = kernel::BeginProcess();
  }

  // The order matters. Ending the process first closes handles a failed assertion left open and
  // removes its views; then the card goes, while sim_ is still alive beneath it; the kernel is
  // reset last. The leak checks after that also apply to tests whose start failed.
  void TearDown() override {
    kernel::EndProcess(process_);
    // Null when the add failed or when the test removed the card itself, so the card is not
    // removed twice.
    if (kcard_ != nullptr) kernel::RemoveCard(kcard_);
    // The listener captures this fixture and uses test_, so it must be gone before the members are
    // destroyed. 0 means none was added.
    if (listener_ != 0) clock_.RemoveListener(listener_);
    kernel::ResetKernelForTests();
    EXPECT_EQ(kernel::LiveContiguousBuffers(), 0);
    EXPECT_EQ(kernel::LiveUserViews(), 0);
    EXPECT_TRUE(kernel::TakeKernelFaults().empty());
  }

  // Builds the simulated card without showing it to the kernel, so a test can set faults through
  // test_ before the add or between add and start.
  void MakeSim(const card::CardConfig& config = {}) {
    sim_ = card::MakeCard(config);
    test_ = std::make_unique<card::CardTestInterface>(*sim_);
    // The DSP runs one period per millisecond of virtual time, stepped on the thread that advances it.
    listener_ = clock_.AddListener([this](kernel::Nanoseconds now) {
      // Whole periods only; the rest stays for the next call. With stepped_ at 0 and now at
      // 2,500,000 this gives 2 steps and moves stepped_ to 2,000,000; at 3,000,000 one more step
      // follows.
      const kernel::Nanoseconds periods = (now - stepped_) / kPeriod;
      if (periods <= 0) return;
      stepped_ += periods * kPeriod;
      test_->Step(static_cast<int>(periods));
    });
  }

  // Returns the status of the add if no card came of it, else that of the start. kcard_ is kept
  // when the start fails, so the test can start the same card again and TearDown can remove it.
  NtStatus AddAndStart(const card::CardConfig& config = {}, const kernel::CardOptions& options = {}) {
    MakeSim(config);
    NtStatus status = kernel::kStatusUnsuccessful;
    kcard_ = kernel::AddCard(kDriver, sim_.get(), options, &status);
    if (kcard_ == nullptr) return status;
    return kernel::StartCard(kcard_);
  }

  // Looks the card up by interface class, as an application would. The tests also use an empty
  // list as the sign that the card is not started.
  std::vector<kernel::InterfaceInfo> Interfaces() {
    kernel::Guid guid;
    kernel::ParseGuid(kDeviceInterfaceClass, &guid);
    return kernel::EnumerateInterfaces(guid);
  }

  // Gives kInvalidHandleId both when no interface is published and when the open is refused. A
  // test that needs the refusal status calls OpenInterface itself.
  kernel::HandleId Open() {
    auto found = Interfaces();
    if (found.empty()) return kernel::kInvalidHandleId;
    const kernel::OpenResult opened = kernel::OpenInterface(process_, found[0].symbolic_path);
    return kernel::IsSuccess(opened.status) ? opened.handle : kernel::kInvalidHandleId;
  }

  // A request has two outcomes: the returned NtStatus tells whether the driver carried it out, and
  // b.result holds the driver's own code. A request can succeed here and still report an error in
  // b.result, so tests check both.
  NtStatus Send(kernel::HandleId handle, std::uint32_t code, Block* block) {
    return kernel::DeviceControl(handle, code, &block->b, sizeof block->b, &block->b, sizeof block->b).status;
  }

  std::vector<std::uint32_t> LoggedCodes() {
    std::vector<std::uint32_t> codes;
    for (const auto& e : kernel::ErrorLogEntries()) codes.push_back(e.error_code);
    return codes;
  }

  kernel::VirtualClock clock_;
  // Declared after clock_, so the scope is left before the clock it refers to is destroyed.
  kernel::ScopedClock scoped_{clock_};
  std::unique_ptr<card::PciCard> sim_;
  // Holds a reference to *sim_, so it is declared after sim_ and destroyed before it.
  std::unique_ptr<card::CardTestInterface> test_;
  kernel::Card* kcard_ = nullptr;
  kernel::ProcessId process_ = 0;
  static constexpr kernel::Nanoseconds kPeriod = 1'000'000;
  // Virtual time up to which the DSP has been stepped, a whole number of periods.
  kernel::Nanoseconds stepped_ = 0;
  int listener_ = 0;
};

// Checks the same facts by two routes: the values stored under the device key at start, and the
// answers to the card information request.
TEST_F(FrameTest, StartPublishesTheCardInformation) {
  card::CardConfig config;
  config.switch_number = 8;  // card word 0x005E
  ASSERT_EQ(AddAndStart(config), kernel::kStatusSuccess);
  const auto found = Interfaces();
  ASSERT_EQ(found.size(), 1u);
  const struct {
    const char* name;
    std::uint32_t value;
  } expected[] = {{"CardID", 8}, {"PCBVer", 0x00010002}, {"PLDVer", 0x00020003}, {"DSPVer", 0x1130}, {"FPGAVer", 0x0210}};
  for (const auto& e : expected) {
    std::uint32_t value = 0;
    ASSERT_EQ(kernel::ReadDeviceDword(found[0].device_key, e.name, &value), kernel::kStatusSuccess) << e.name;
    EXPECT_EQ(value, e.value) << e.name;
  }
  // A start without faults leaves the error log empty.
  EXPECT_TRUE(LoggedCodes().empty());
  const kernel::HandleId handle = Open();
  ASSERT_NE(handle, kernel::kInvalidHandleId);
  Block info;
  ASSERT_EQ(Send(handle, RO730_IOCTL_GET_CARD_INFO, &info), kernel::kStatusSuccess);
  EXPECT_EQ(info.b.result, RO730KE_Success);
  // The board versions come as separate halves here, where the device key holds them packed:
  // 0x00010002 becomes 1 and 2, and 0x00020003 becomes 2 and 3.
  const std::int32_t answers[] = {8, 1, 2, 2, 3, 0x1130, 0x0210};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(info.Answer(i), answers[i]) << i;
  EXPECT_EQ(kernel::CloseHandle(handle), kernel::kStatusSuccess);
}

TEST_F(FrameTest, SwitchReadingsGiveTheirCardIds) {
  card::CardConfig config;
  config.switch_number = 15;
  ASSERT_EQ(AddAndStart(config), kernel::kStatusSuccess);
  // Starts at a value the card cannot give here, so a read that stores nothing fails the
  // comparison.
  std::uint32_t value = 99;
  ASSERT_EQ(kernel::ReadDeviceDword(Interfaces()[0].device_key, "CardID", &value), kernel::kStatusSuccess);
  EXPECT_EQ(value, 15u);
}

// The second open must be refused without harm to the first handle, which still carries a request.
// Closing that handle frees the card for a new open.
TEST_F(FrameTest, OneHandlePerCard) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId first = Open();
  ASSERT_NE(first, kernel::kInvalidHandleId);
  const kernel::OpenResult second = kernel::OpenInterface(process_, Interfaces()[0].symbolic_path);
  EXPECT_EQ(second.status, kernel::kStatusInsufficientResources);
  Block b;
  EXPECT_EQ(Send(first, RO730_IOCTL_GET_DSP_SLOT, &b), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::CloseHandle(first), kernel::kStatusSuccess);
  const kernel::HandleId again = Open();
  EXPECT_NE(again, kernel::kInvalidHandleId);
  kernel::CloseHandle(again);
}

TEST_F(FrameTest, ShortBlocksAndUnknownCodesAreRefused) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  std::uint8_t small[10] = {};
  EXPECT_EQ(kernel::DeviceControl(handle, RO730_IOCTL_GET_CARD_INFO, small, 10, small, 10).status,
            kernel::kStatusInvalidParameter);
  Block b;
  // The output length counts by itself: 82 bytes in do not make up for only 40 bytes out.
  EXPECT_EQ(kernel::DeviceControl(handle, RO730_IOCTL_GET_CARD_INFO, &b.b, 82, &b.b, 40).status,
            kernel::kStatusInvalidParameter);
  // This code has a name in the request header, yet the driver must refuse it just like the
  // unnamed 0x651 below.
  EXPECT_EQ(Send(handle, RO730_IOCTL_SET_READY, &b), kernel::kStatusInvalidDeviceRequest);
  EXPECT_EQ(Send(handle, ::ro730::RequestCode(0x651), &b), kernel::kStatusInvalidDeviceRequest);
  // The mutex and the reference were given back: the next request runs.
  Block next;
  EXPECT_EQ(Send(handle, RO730_IOCTL_GET_DSP_SLOT, &next), kernel::kStatusSuccess);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, ViewMapsAndShowsTheSnapshot) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block map;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  // The address comes in two answers, low half in 0 and high half in 2, with the size in 1. The
  // casts to uint32_t come first because a low half such as 0x80000000 is negative as int32_t and
  // would fill the upper 32 bits with ones.
  const std::uint64_t view = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(map.Answer(2))) << 32) |
                             static_cast<std::uint32_t>(map.Answer(0));
  const std::uint32_t size = static_cast<std::uint32_t>(map.Answer(1));
  ASSERT_NE(view, 0u);
  EXPECT_EQ(size, 256u * 4096u);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(view);
  // A step of 997 bytes is shorter than a quarter of a page, so each of the 256 pages is sampled
  // at least four times, at varying offsets.
  for (std::uint32_t i = 0; i < size; i += 997) ASSERT_EQ(bytes[i], 0) << i;  // zeroed when allocated
  Block again;
  // A fill pattern shows whether the driver wrote an answer, which a zeroed block would hide. The
  // result is set apart because it is compared on its own.
  std::memset(&again.b, 0x5A, sizeof again.b);
  again.b.result = 0;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &again), kernel::kStatusSuccess);
  EXPECT_EQ(again.b.result, RO730KE_Success);
  EXPECT_EQ(again.Answer(0), 0x5A5A5A5A);  // a second map leaves the block as sent
  Block snap;
  ASSERT_EQ(Send(handle, RO730_IOCTL_READ_STATUS_SNAPSHOT, &snap), kernel::kStatusSuccess);
  EXPECT_EQ(snap.b.result, RO730KE_Success);
  // Reads entry k of the snapshot, 4 bytes each. The copy through memcpy avoids reading the byte
  // view through an int pointer.
  auto entry = [&](int k) {
    std::int32_t v;
    std::memcpy(&v, bytes + 4 * k, 4);
    return v;
  };
  EXPECT_EQ(entry(0), 0x1130);
  EXPECT_EQ(entry(22), 0x0210);
  // No command is posted between the snapshot and this read, so the word in the DPRAM must still
  // equal the copy.
  EXPECT_EQ(entry(1), test_->ReadWord(770));
  EXPECT_EQ(entry(61 + 11), 1);             // group 0's member count
  // The entry holds the bits of a float, not a number: 10000000 is 0x989680, so the exponent field
  // is 150 and the fraction 0x189680, together 0x4B189680.
  EXPECT_EQ(entry(133 + 32 * 0 + 15), 0x4B189680);  // axis 0 maximum speed 10000000.0f at 1084
  EXPECT_EQ(kernel::LiveUserViews(), 1);
  // Closing the handle removes the view without an unmap request. The second handle then maps
  // again and removes its view by the explicit request, so both ways are covered.
  EXPECT_EQ(kernel::CloseHandle(handle), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::LiveUserViews(), 0);
  const kernel::HandleId second = Open();
  Block map2;
  ASSERT_EQ(Send(second, RO730_IOCTL_MAP_SHARED_BUFFER, &map2), kernel::kStatusSuccess);
  EXPECT_NE(map2.Answer(0) | map2.Answer(2), 0);
  Block unmap;
  ASSERT_EQ(Send(second, RO730_IOCTL_UNMAP_SHARED_BUFFER, &unmap), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::LiveUserViews(), 0);
  kernel::CloseHandle(second);
}

TEST_F(FrameTest, ViewAboveFourGigabytesIsAnsweredWhole) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  // Set before the mapping so that the view's address needs its upper half. A driver that answered
  // only the low 32 bits would leave answer 2 at zero.
  kernel::SetViewsAboveFourGigabytes(true);
  const kernel::HandleId handle = Open();
  Block map;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  EXPECT_NE(map.Answer(2), 0);
  kernel::CloseHandle(handle);
  // Switched back so that the setting does not outlast this test.
  kernel::SetViewsAboveFourGigabytes(false);
}

// A command is posted first, because most of the check types need a real slot to ask about. The
// second half covers a command the DSP refuses.
TEST_F(FrameTest, DoneChecksOfEveryType) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block post;
  ASSERT_EQ(Send(handle, RO730_IOCTL_INT_FACTOR_DEFAULT, &post), kernel::kStatusSuccess);
  ASSERT_EQ(post.b.result, RO730KE_Success);
  ASSERT_EQ(post.Answer(0), kWaitOneSlot);
  const int slot = post.Answer(1);
  // One check and its expected result. The mask form has bit n for slot n, and an empty mask
  // counts as done. Slot 24 is the first number past the ring of 24 (0 to 23), so it is refused.
  // The post-NOP check and type 7 answer plain Success instead of CommandDone.
  struct Case {
    std::uint16_t type;
    std::int32_t value, extra;
    std::uint16_t result;
  } cases[] = {
      {kCheckOneSlot, slot, 0, RO730KE_CommandDone},
      {kCheckSlotMask, 1 << slot, 0, RO730KE_CommandDone},
      {kCheckSlotMask, 0, 0, RO730KE_CommandDone},
      {kCheckSlotRange, slot, slot, RO730KE_CommandDone},
      {kCheckPendingSlot, 0, 0, RO730KE_CommandDone},
      {kCheckPostNop, 0, 0, RO730KE_Success},
      {7, 3, 4, RO730KE_Success},
      {kCheckOneSlot, 24, 0, RO730KE_InvalidAxis},
  };
  for (const Case& c : cases) {
    Block check;
    SetSelector(check.b, c.type);
    PackInt(c.value, check.b, kDoneCheckValueParam);
    PackInt(c.extra, check.b, kDoneCheckExtraParam);
    ASSERT_EQ(Send(handle, RO730_IOCTL_DONE_CHECK, &check), kernel::kStatusSuccess);
    EXPECT_EQ(check.b.result, c.result) << c.type << " " << c.value;
  }
  // A refused command: the error word, then the slot runs on as a NOP.
  test_->RefuseCode(0x1052, 1, 0xF829);
  // This request puts code 0x1052 into a slot, the code the card was just told to refuse once.
  Block refused;
  ASSERT_EQ(Send(handle, RO730_IOCTL_INT_FACTOR_DEFAULT, &refused), kernel::kStatusSuccess);
  Block check;
  SetSelector(check.b, kCheckOneSlot);
  PackInt(refused.Answer(1), check.b, kDoneCheckValueParam);
  ASSERT_EQ(Send(handle, RO730_IOCTL_DONE_CHECK, &check), kernel::kStatusSuccess);
  EXPECT_EQ(check.b.result, RO730KE_CommandError);
  // The refusal word read as a signed 16-bit number: 0xF829 is 63529, and 63529 - 65536 = -2007.
  EXPECT_EQ(check.Answer(0), -2007);
  // The error is reported once. Asking about the same slot again finds it finished, so a caller
  // that drops the first answer loses the error.
  Block recheck;
  SetSelector(recheck.b, kCheckOneSlot);
  PackInt(refused.Answer(1), recheck.b, kDoneCheckValueParam);
  ASSERT_EQ(Send(handle, RO730_IOCTL_DONE_CHECK, &recheck), kernel::kStatusSuccess);
  EXPECT_EQ(recheck.b.result, RO730KE_CommandDone);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, FinishNoticesChangeTheAxisState) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  // Sends the notice that a command has finished: axis mask in word 0, command code in word 1. An
  // ASSERT in here leaves only the lambda, not the test.
  auto notice = [&](std::uint16_t mask, std::uint16_t command) {
    Block b;
    b.b.params[0] = mask;
    b.b.params[1] = command;
    ASSERT_EQ(Send(handle, RO730_IOCTL_RTC_FINISH, &b), kernel::kStatusSuccess);
    EXPECT_EQ(b.b.result, RO730KE_Success);
  };
  // Returns the state word of the axis in the mask. It uses EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  auto motion_done = [&](std::uint16_t mask) {
    Block b;
    b.b.params[0] = mask;
    EXPECT_EQ(Send(handle, RO730_IOCTL_MOTION_DONE, &b), kernel::kStatusSuccess);
    EXPECT_EQ(b.b.result, RO730KE_Success);
    EXPECT_EQ(b.Answer(0), 1);
    return b.Answer(1);
  };
  notice(0x01, 0x616);  // a move on axis 0 finished its command
  notice(0x02, 0x65F);  // homing started on axis 1
  EXPECT_EQ(motion_done(0x01), 0x0080);
  EXPECT_EQ(motion_done(0x02), 0x0100);
  test_->SetEmergencyStop(true);
  // One period with the stop set, so the card shows the stop before the notice for axis 2 arrives.
  // That notice must then lead to the error state 0x8000 instead of a motion state.
  test_->Step();
  notice(0x04, 0x618);
  EXPECT_EQ(motion_done(0x04), 0x8000);
  Block err;
  err.b.params[0] = 0x04;
  ASSERT_EQ(Send(handle, RO730_IOCTL_GET_ERROR_STATUS, &err), kernel::kStatusSuccess);
  EXPECT_EQ(err.Answer(0), 0x20);
  // An empty axis mask is carried out as a request but answered with an error in the result.
  Block bad;
  bad.b.params[0] = 0;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MOTION_DONE, &bad), kernel::kStatusSuccess);
  EXPECT_EQ(bad.b.result, RO730KE_AxisNotAssigned);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, ResetNoticeReinitialisesTheCard) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block reset;
  ASSERT_EQ(Send(handle, RO730_IOCTL_RESET, &reset), kernel::kStatusSuccess);
  EXPECT_EQ(reset.b.result, RO730KE_Success);
  // The library waits with check type 5 until the DSP has booted again.
  bool posted = false;
  for (int i = 0; i < 10 && !posted; ++i) {
    // Virtual time, so nothing sleeps. The clock's listener steps the DSP as time passes, 100
    // periods for the first 100 ms, and that lets it boot. The loop ends at the first NOP that can
    // be posted.
    clock_.Advance(100'000'000LL * (i + 1));
    Block nop;
    SetSelector(nop.b, kCheckPostNop);
    ASSERT_EQ(Send(handle, RO730_IOCTL_DONE_CHECK, &nop), kernel::kStatusSuccess);
    posted = nop.b.result == RO730KE_Success;
  }
  EXPECT_TRUE(posted);
  // Only after the DSP is back does the finish notice go out, with mask 0x3F for all six axes. The
  // empty log below shows that setting the card up again raised no error.
  Block notice;
  notice.b.params[0] = 0x3F;
  notice.b.params[1] = 0x602;
  ASSERT_EQ(Send(handle, RO730_IOCTL_RTC_FINISH, &notice), kernel::kStatusSuccess);
  EXPECT_TRUE(LoggedCodes().empty());
  kernel::CloseHandle(handle);
}

// One way to make a start fail: the fault to set, the status the start must return and the exact
// error log, in order.
struct StartFault {
  const char* name;
  // A plain function pointer, so only lambdas without captures fit.
  void (*set)(card::CardConfig*);
  NtStatus status;
  std::vector<std::uint32_t> log;
};

class StartFailure : public FrameTest, public ::testing::WithParamInterface<StartFault> {};

// A failed start must not publish the interface, or applications could open a card that does not
// run.
TEST_P(StartFailure, FailsWithItsStatusAndLog) {
  card::CardConfig config;
  GetParam().set(&config);
  EXPECT_EQ(AddAndStart(config), GetParam().status);
  EXPECT_EQ(LoggedCodes(), GetParam().log);
  EXPECT_TRUE(Interfaces().empty());
}

// Both faults return the same status, so the first log entry is what tells them apart; 0xC02A0003
// follows in both. The last argument turns the fault's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartFailure,
    ::testing::Values(
        StartFault{"DspNotReady", [](card::CardConfig* c) { c->dsp_not_ready = true; }, kernel::kStatusIoDeviceError,
                   {0xC02A0001, 0xC02A0003}},
        StartFault{"AliveFrozen", [](card::CardConfig* c) { c->alive_frozen = true; }, kernel::kStatusIoDeviceError,
                   {0xC02A0002, 0xC02A0003}}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts one card three times. The two failed starts must leave the device in a state from which
// the third succeeds, so this also tests the clean-up on the failure path.
TEST_F(FrameTest, LoopbackFailures) {
  MakeSim();
  NtStatus status;
  kcard_ = kernel::AddCard(kDriver, sim_.get(), {}, &status);
  ASSERT_NE(kcard_, nullptr);
  test_->SetLoopbackIgnored(true);
  EXPECT_EQ(kernel::StartCard(kcard_), kernel::kStatusInvalidDeviceState);
  EXPECT_EQ(LoggedCodes(), std::vector<std::uint32_t>{0xC02A0003});
  test_->SetLoopbackIgnored(false);
  test_->SetLoopbackCorrupts(true);
  // Without this the entry of the first failure would still be in the log and the exact comparison
  // below would see two.
  kernel::ClearDiagnostics();
  EXPECT_EQ(kernel::StartCard(kcard_), kernel::kStatusIoDeviceError);
  EXPECT_EQ(LoggedCodes(), std::vector<std::uint32_t>{0xC02A0003});
  test_->SetLoopbackCorrupts(false);
  EXPECT_EQ(kernel::StartCard(kcard_), kernel::kStatusSuccess);
  EXPECT_EQ(Interfaces().size(), 1u);
}

TEST_F(FrameTest, ResourceFailures) {
  kernel::CardOptions no_interrupt;
  no_interrupt.interrupt_resource = false;
  EXPECT_EQ(AddAndStart({}, no_interrupt), kernel::kStatusIoDeviceError);
  EXPECT_TRUE(LoggedCodes().empty());
  kernel::FailNextConnect(kernel::kStatusInsufficientResources);
  EXPECT_EQ(kernel::StartCard(kcard_), kernel::kStatusIoDeviceError);
  // Must come before the next AddAndStart, which replaces sim_ while this card would still be
  // using it.
  kernel::RemoveCard(kcard_);
  kcard_ = nullptr;
  kernel::ClearDiagnostics();
  kernel::CardOptions shifted;
  // A moved BAR is refused with another status than a missing interrupt, and the reason goes to
  // the debug output as its first line.
  shifted.bar_shift = 0x40;
  EXPECT_EQ(AddAndStart({}, shifted), kernel::kStatusInsufficientResources);
  const auto text = kernel::DebugOutput();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], "RO730: ERROR - BAR 0 address not configured, unable to load driver\n");
}

// The interrupt connection fails with one status, but the start returns kStatusIoDeviceError; the
// specific cause is visible only through log entry 0xC02A0004.
TEST_F(FrameTest, ConnectFailureIsLogged) {
  MakeSim();
  NtStatus status;
  kcard_ = kernel::AddCard(kDriver, sim_.get(), {}, &status);
  kernel::FailNextConnect(kernel::kStatusInsufficientResources);
  EXPECT_EQ(kernel::StartCard(kcard_), kernel::kStatusIoDeviceError);
  EXPECT_EQ(LoggedCodes(), std::vector<std::uint32_t>{0xC02A0004});
  EXPECT_TRUE(Interfaces().empty());
}

TEST_F(FrameTest, StopAndStartAgainKeepTheBufferAndTheView) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block map;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  ASSERT_EQ(kernel::QueryStopCard(kcard_), kernel::kStatusSuccess);
  ASSERT_EQ(kernel::StopCard(kcard_), kernel::kStatusSuccess);
  EXPECT_EQ(sim_->PortRead16(0, 22), 0);  // interrupt off
  EXPECT_TRUE(Interfaces().empty());
  Block stopped;
  // The handle stays open across a stop, but its requests are turned away as not ready, which
  // differs from the delete-pending answer after a removal.
  EXPECT_EQ(Send(handle, RO730_IOCTL_GET_DSP_SLOT, &stopped), kernel::kStatusDeviceNotReady);
  ASSERT_EQ(kernel::StopCard(kcard_), kernel::kStatusSuccess);  // a second stop is harmless
  ASSERT_EQ(kernel::StartCard(kcard_), kernel::kStatusSuccess);
  EXPECT_EQ(Interfaces().size(), 1u);
  Block snap;
  ASSERT_EQ(Send(handle, RO730_IOCTL_READ_STATUS_SNAPSHOT, &snap), kernel::kStatusSuccess);
  // The address comes from the map made before the stop. Finding the version there after the new
  // snapshot proves that the restart kept both the buffer and the view.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(map.Answer(2))) << 32) |
      static_cast<std::uint32_t>(map.Answer(0))));
  std::int32_t version;
  std::memcpy(&version, bytes, 4);
  EXPECT_EQ(version, 0x1130);
  kernel::CloseHandle(handle);
}

// Register 22 shows whether the card's interrupt is on: it must be off in D3 and on again in D0,
// whether the change was asked for the device or for the whole system.
TEST_F(FrameTest, PowerTransitions) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::QueryDevicePower(kcard_, kernel::kDeviceD2), kernel::kStatusPowerStateInvalid);
  EXPECT_EQ(kernel::QueryDevicePower(kcard_, kernel::kDeviceD3), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::SetDevicePower(kcard_, kernel::kDeviceD3), kernel::kStatusSuccess);
  EXPECT_EQ(sim_->PortRead16(0, 22), 0);
  EXPECT_EQ(kernel::RecordedPowerState(kernel::CardTop(kcard_)), kernel::kDeviceD3);
  const auto text = kernel::DebugOutput();
  ASSERT_FALSE(text.empty());
  // The message is looked for at the end, because the start may have printed lines before it.
  EXPECT_EQ(text.back(), "RO730: Device power down\r\n");
  EXPECT_EQ(kernel::SetDevicePower(kcard_, kernel::kDeviceD0), kernel::kStatusSuccess);
  EXPECT_EQ(sim_->PortRead16(0, 22), 1);
  // Only the system state is set here; the device state must follow it, to D3 for sleep and back
  // to D0 for working.
  EXPECT_EQ(kernel::SetSystemPower(kcard_, kernel::kSystemSleeping3), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::RecordedPowerState(kernel::CardTop(kcard_)), kernel::kDeviceD3);
  EXPECT_EQ(kernel::SetSystemPower(kcard_, kernel::kSystemWorking), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::RecordedPowerState(kernel::CardTop(kcard_)), kernel::kDeviceD0);
  EXPECT_EQ(sim_->PortRead16(0, 22), 1);
}

TEST_F(FrameTest, RemovalDuringRequests) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  std::atomic<bool> stop{false};
  std::atomic<int> ok{0}, refused{0}, other{0};
  // Sends requests until the first refusal. A request caught by the removal must either complete
  // or be answered as delete pending; other counts whatever else comes back and must stay 0.
  std::thread requester([&] {
    while (!stop.load()) {
      Block b;
      const NtStatus s = Send(handle, RO730_IOCTL_GET_CARD_INFO, &b);
      if (s == kernel::kStatusSuccess) {
        ++ok;
      } else if (s == kernel::kStatusDeletePending) {
        ++refused;
      } else {
        ++other;
      }
      if (refused.load() > 0) stop = true;
    }
  });
  while (ok.load() < 5) std::this_thread::yield();
  // Called only after five requests have succeeded, so the removal meets a thread that is busy
  // sending.
  EXPECT_EQ(kernel::RemoveCard(kcard_), kernel::kStatusSuccess);
  kcard_ = nullptr;
  stop = true;
  requester.join();
  EXPECT_GE(ok.load(), 5);
  EXPECT_EQ(other.load(), 0);
  Block after;
  // The handle outlives the card and must still be answered, not crash.
  EXPECT_EQ(Send(handle, RO730_IOCTL_GET_CARD_INFO, &after), kernel::kStatusDeletePending);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, RequestsFromTwoThreads) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block map;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  std::atomic<int> failures{0};
  // Runs 200 rounds of five requests per thread on one handle. Only the status of each request is
  // judged, because the other thread can change slots and axis states between two steps.
  auto work = [&](int seed) {
    for (int i = 0; i < 200; ++i) {
      Block post;
      if (Send(handle, RO730_IOCTL_INT_FACTOR_DEFAULT, &post) != kernel::kStatusSuccess) ++failures;
      Block check;
      SetSelector(check.b, kCheckOneSlot);
      PackInt(post.Answer(1), check.b, kDoneCheckValueParam);
      if (Send(handle, RO730_IOCTL_DONE_CHECK, &check) != kernel::kStatusSuccess) ++failures;
      Block n;
      // Picks one of the six axes in turn. Seeds 0 and 3 keep the threads three axes apart at
      // equal i: at i = 4 one uses axis 4 (0x10), the other 7 % 6 = 1 (0x02).
      n.b.params[0] = static_cast<std::uint16_t>(1 << ((seed + i) % 6));
      n.b.params[1] = 0x616;
      if (Send(handle, RO730_IOCTL_RTC_FINISH, &n) != kernel::kStatusSuccess) ++failures;
      Block done;
      done.b.params[0] = n.b.params[0];
      if (Send(handle, RO730_IOCTL_MOTION_DONE, &done) != kernel::kStatusSuccess) ++failures;
      Block snap;
      if (Send(handle, RO730_IOCTL_READ_STATUS_SNAPSHOT, &snap) != kernel::kStatusSuccess) ++failures;
    }
  };
  std::thread a(work, 0), b(work, 3);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, RequestsBesideStopAndStart) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  // Keeps sending while the main thread stops and starts the card. Success and not ready are the
  // two permitted answers, depending on which side of a stop the request falls.
  std::thread requester([&] {
    while (!stop.load()) {
      Block b;
      SetSelector(b.b, kCheckPostNop);
      const NtStatus s = Send(handle, RO730_IOCTL_DONE_CHECK, &b);
      if (s != kernel::kStatusSuccess && s != kernel::kStatusDeviceNotReady) ++unexpected;
    }
  });
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(kernel::StopCard(kcard_), kernel::kStatusSuccess);
    EXPECT_EQ(kernel::StartCard(kcard_), kernel::kStatusSuccess);
  }
  stop = true;
  requester.join();
  EXPECT_EQ(unexpected.load(), 0);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, InterruptsAreServedAndRecorded) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block map;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  // Both sources are raised before the step, so the driver may find them together or one after the
  // other.
  test_->RaiseInterrupt(0, {0xF829, 3, 0x1052, 0, 0, 0});
  test_->RaiseSecondSource();
  test_->Step();
  // Wait (bounded) until the DPC has recorded the code.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(map.Answer(2))) << 32) |
      static_cast<std::uint32_t>(map.Answer(0))));
  std::int32_t code = 0;
  // The code is stored as a signed value, so it is compared with -2007 and not with 0xF829. Each
  // pass asks for a snapshot and then reads entry 451, at byte 1804 of the view.
  for (int i = 0; i < 2000 && code != static_cast<std::int16_t>(0xF829); ++i) {
    Block snap;
    ASSERT_EQ(Send(handle, RO730_IOCTL_READ_STATUS_SNAPSHOT, &snap), kernel::kStatusSuccess);
    std::memcpy(&code, bytes + 4 * 451, 4);
    if (code != static_cast<std::int16_t>(0xF829)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(code, static_cast<std::int16_t>(0xF829));
  // The second source may be served by a later pass of the interrupt thread: wait (bounded) for both
  // sources to be acknowledged.
  std::uint16_t status = sim_->PortRead16(0, 20);
  // Bits 0 and 7 of the status word, 0x81, belong to the two sources; both must drop to 0.
  for (int i = 0; i < 2000 && (status & 0x81) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    status = sim_->PortRead16(0, 20);
  }
  EXPECT_EQ(status & 0x81, 0);  // both sources acknowledged
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, NopRequestOfTheDspGoesOnlyIntoAFreeSlot) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  auto current_slot = [&] {
    Block b;
    EXPECT_EQ(Send(handle, RO730_IOCTL_GET_DSP_SLOT, &b), kernel::kStatusSuccess);
    return b.Answer(0);
  };
  // Polls up to 2000 times, 1 ms apart. The condition is evaluated once more at the end, so one
  // that came true during the last sleep still counts.
  auto wait_for = [&](auto done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  const int before = current_slot();
  test_->RaiseInterrupt(0, {0xF82D, 0, 0, 0, 0, 0});
  // The ring has 24 slots, so after slot 23 comes 0. One step forward means exactly one NOP was
  // posted and run.
  EXPECT_TRUE(wait_for([&] { return current_slot() == (before + 1) % 24; }));
  // A slot a request has reserved is left alone.
  const int reserved = current_slot();
  // A slot is 32 bytes with its flag at byte 30, so slot 3 has its flag at 126. 0x8002 is the mark
  // of a reserved slot.
  test_->WriteWord(32 * reserved + 30, 0x8002);
  test_->RaiseInterrupt(0, {0xF82D, 0, 0, 0, 0, 0});
  test_->Step();
  // First wait until the interrupt has been taken, then flush the DPCs. Without both, the checks
  // below could pass merely because the driver had not yet acted.
  EXPECT_TRUE(wait_for([&] { return test_->ReadWord(2044) == 0; }));
  ASSERT_TRUE(kernel::FlushDpcs(kernel::CardTop(kcard_)));
  EXPECT_EQ(test_->ReadWord(32 * reserved + 30), 0x8002);
  EXPECT_EQ(current_slot(), reserved);
  // Frees the slot again, as no request exists that would.
  test_->WriteWord(32 * reserved + 30, 0);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, GroupEventRefreshesTheGroupTable) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  // Posts one command with the given words and checks that its slot has finished, so the next
  // command starts from a settled card.
  auto post = [&](std::uint32_t code, std::initializer_list<std::uint16_t> words) {
    Block b;
    int k = 0;
    for (std::uint16_t w : words) b.b.params[k++] = w;
    ASSERT_EQ(Send(handle, code, &b), kernel::kStatusSuccess);
    ASSERT_EQ(b.b.result, RO730KE_Success);
    Block check;
    SetSelector(check.b, kCheckOneSlot);
    PackInt(b.Answer(1), check.b, kDoneCheckValueParam);
    ASSERT_EQ(Send(handle, RO730_IOCTL_DONE_CHECK, &check), kernel::kStatusSuccess);
    ASSERT_EQ(check.b.result, RO730KE_CommandDone);
  };
  // Asks the driver for the member count of axis 1's group, with -1 when it reports an error. This
  // shows the driver's own table, which may lag behind the card.
  auto members_of_axis1 = [&] {
    Block b;
    b.b.params[0] = 0x02;
    EXPECT_EQ(Send(handle, RO730_IOCTL_GET_GROUP_INFO, &b), kernel::kStatusSuccess);
    return b.b.result == RO730KE_Success ? b.Answer(1) : -1;
  };
  // After start-up each axis has its own group, so groups 0 and 1 are released before axes 0 and 1
  // are joined in group 0.
  post(RO730_IOCTL_GROUP_RELEASE, {0});
  post(RO730_IOCTL_GROUP_RELEASE, {1});
  post(RO730_IOCTL_GROUP_SETUP, {0, 2, 0, 1});
  EXPECT_EQ(members_of_axis1(), -1);  // no finish notice yet: the driver still files axis 1 under group 1
  // The card's event alone must bring the table up to date; no finish notice is sent in this test.
  test_->RaiseInterrupt(1, {0x0001, 0, 0, 0, 0, 0});
  test_->Step();
  for (int i = 0; i < 2000 && members_of_axis1() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(members_of_axis1(), 2);
  kernel::CloseHandle(handle);
}

// The status and the result both say success although no view exists. Only the untouched answers,
// still 0x33333333, show the failure, so a caller has to look at the address itself.
TEST_F(FrameTest, FailedMappingLeavesTheBlockAsSent) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  kernel::FailNextViewMappings(1);
  Block map;
  std::memset(&map.b, 0x33, sizeof map.b);
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  EXPECT_EQ(map.b.result, RO730KE_Success);
  EXPECT_EQ(map.Answer(0), 0x33333333);
  EXPECT_EQ(kernel::LiveUserViews(), 0);
  kernel::CloseHandle(handle);
}

TEST_F(FrameTest, ViewLeftMappedIsRemovedWhenTheProcessEnds) {
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block map;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::LiveUserViews(), 1);
  kernel::EndProcess(process_);  // cleanup runs in the ending process and unmaps its view
  EXPECT_EQ(kernel::LiveUserViews(), 0);
  EXPECT_TRUE(kernel::TakeKernelFaults().empty());
  // TearDown ends process_ again and Open needs a live one, so a new process takes its place.
  process_ = kernel::BeginProcess();
  EXPECT_NE(Open(), kernel::kInvalidHandleId);  // the handle was closed with the process
}

TEST_F(FrameTest, SharedBufferTakesTheLargestSizeThatCanBeHad) {
  // Only the size of 256 pages is refused, so the driver must settle for 255 pages, and the map
  // request must report that real size, 1,044,480 bytes.
  kernel::FailContiguousSize(256 * 4096, true);
  ASSERT_EQ(AddAndStart(), kernel::kStatusSuccess);
  const kernel::HandleId handle = Open();
  Block map;
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  EXPECT_EQ(map.Answer(1), 255 * 4096);
  kernel::CloseHandle(handle);
  kernel::ClearMemoryFaults();
}

TEST_F(FrameTest, NoBufferOfAnySizeFailsTheAdd) {
  // Refuses the 196 sizes from 61 to 256 pages. The add must then fail instead of going on with a
  // smaller buffer, and it fails before any start, so kcard_ stays null.
  for (int pages = 61; pages <= 256; ++pages) kernel::FailContiguousSize(static_cast<std::size_t>(pages) * 4096, true);
  MakeSim();
  NtStatus status = kernel::kStatusSuccess;
  EXPECT_EQ(kernel::AddCard(kDriver, sim_.get(), {}, &status), nullptr);
  EXPECT_EQ(status, kernel::kStatusInsufficientResources);
  kernel::ClearMemoryFaults();
}

TEST_F(FrameTest, CardWithoutMdlRunsWithoutSharedBuffer) {
  MakeSim();
  NtStatus status;
  // Set before the add, where the shared buffer is prepared. The card must still be added and
  // started, and the buffer that could not be described must be freed, hence the count of 0.
  kernel::FailNextMdl();
  kcard_ = kernel::AddCard(kDriver, sim_.get(), {}, &status);
  ASSERT_NE(kcard_, nullptr);
  ASSERT_EQ(kernel::StartCard(kcard_), kernel::kStatusSuccess);
  EXPECT_EQ(kernel::LiveContiguousBuffers(), 0);
  const kernel::HandleId handle = Open();
  Block map;
  std::memset(&map.b, 0x44, sizeof map.b);
  ASSERT_EQ(Send(handle, RO730_IOCTL_MAP_SHARED_BUFFER, &map), kernel::kStatusSuccess);
  EXPECT_EQ(map.Answer(0), 0x44444444);
  Block snap;
  ASSERT_EQ(Send(handle, RO730_IOCTL_READ_STATUS_SNAPSHOT, &snap), kernel::kStatusSuccess);
  // The request itself succeeds; the lack of a buffer is told only in the result.
  EXPECT_EQ(snap.b.result, 0x8065);  // no shared buffer
  kernel::CloseHandle(handle);
}

}  // namespace
}  // namespace ro730::driver
