// The routine families in the driver module on the simulated card, through the kernel and the user-mode
// boundary: a request of each family reaches its routine, posts its command and answers by its rule.
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/pnp.h"
#include "platform/kernel/user_boundary.h"
#include "ro730/request.h"
#include "tests/platform/card/period_stepper.h"

namespace ro730::driver {
namespace {

constexpr char kModule[] = "libro730.so";
constexpr char kDriver[] = "ro730";

// Loads the driver module, attaches a simulated card and opens the device as a user process would,
// so a request passes the same boundary as one from an application. Virtual time drives the DSP,
// which makes the motion repeatable.
class ModuleRoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts with an empty record, so the fault check at the end of TearDown speaks for this test
    // alone.
    kernel::ClearDiagnostics();
    ASSERT_EQ(kernel::LoadDriverModule(kModule), kernel::kStatusSuccess);
    process_ = kernel::BeginProcess();
    sim_ = card::MakeCard(card::CardConfig{});
    test_ = std::make_unique<card::CardTestInterface>(*sim_);
    // The DSP runs one period per millisecond of virtual time, stepped on the thread that advances it.
    stepper_ = std::make_unique<card::testing::PeriodStepper>(clock_, *test_);
    kernel::NtStatus status = kernel::kStatusUnsuccessful;
    // The driver is found by name, so its module has to be loaded before this call.
    kcard_ = kernel::AddCard(kDriver, sim_.get(), kernel::CardOptions{}, &status);
    ASSERT_NE(kcard_, nullptr);
    ASSERT_EQ(kernel::StartCard(kcard_), kernel::kStatusSuccess);
    kernel::Guid guid;
    kernel::ParseGuid(kDeviceInterfaceClass, &guid);
    const auto found = kernel::EnumerateInterfaces(guid);
    ASSERT_EQ(found.size(), 1u);
    const kernel::OpenResult opened = kernel::OpenInterface(process_, found[0].symbolic_path);
    ASSERT_TRUE(kernel::IsSuccess(opened.status));
    handle_ = opened.handle;
  }

  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion stopped SetUp half way, hence the tests for
    // a missing handle and card.
    if (handle_ != kernel::kInvalidHandleId) kernel::CloseHandle(handle_);
    kernel::EndProcess(process_);
    if (kcard_ != nullptr) kernel::RemoveCard(kcard_);
    // The stepper works on the clock and the test interface, so it is dropped while both still
    // exist.
    stepper_.reset();
    kernel::ResetKernelForTests();
    // Comes last so that faults raised while closing, removing and resetting are counted too.
    EXPECT_TRUE(kernel::TakeKernelFaults().empty());
  }

  RequestBlock Send(std::uint32_t code, std::initializer_list<std::uint16_t> params) {
    // Words not listed in params stay 0. The same block serves as input and output, so the reply
    // overwrites the request.
    RequestBlock b{};
    int k = 0;
    for (std::uint16_t p : params) b.params[k++] = p;
    const auto status = kernel::DeviceControl(handle_, code, &b, sizeof b, &b, sizeof b).status;
    // The kernel status tells that the request was delivered, and the routine's verdict is in the
    // result word: a refused move still has a successful status.
    EXPECT_EQ(status, kernel::kStatusSuccess);
    return b;
  }
  std::uint16_t SlotCode(int slot) { return test_->ReadWord(32 * slot); }
  // Slots are 32 bytes apart with the code first, so word 1 of slot 3 is at 96 + 2 + 2 = 100.
  std::uint16_t SlotWord(int slot, int i) { return test_->ReadWord(32 * slot + 2 + 2 * i); }
  std::uint16_t DoneCheck(std::int32_t type, std::int32_t value, std::int32_t extra = 0) {
    RequestBlock b{};
    b.selector = static_cast<std::uint16_t>(type);
    // Both 32-bit arguments are split into two words, low word first, and the check type goes into
    // the selector.
    b.params[0] = static_cast<std::uint16_t>(value);
    b.params[1] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) >> 16);
    b.params[2] = static_cast<std::uint16_t>(extra);
    b.params[3] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(extra) >> 16);
    kernel::DeviceControl(handle_, RO730_IOCTL_DONE_CHECK, &b, sizeof b, &b, sizeof b);
    return b.result;
  }

  kernel::VirtualClock clock_;
  // Declared after the clock it installs and before the card, so virtual time is in force from the
  // card's creation until after its destruction.
  kernel::ScopedClock scoped_{clock_};
  std::unique_ptr<card::PciCard> sim_;
  std::unique_ptr<card::CardTestInterface> test_;
  kernel::Card* kcard_ = nullptr;
  kernel::ProcessId process_ = 0;
  kernel::HandleId handle_ = kernel::kInvalidHandleId;
  std::unique_ptr<card::testing::PeriodStepper> stepper_;
};

TEST_F(ModuleRoutineTest, ConfigurationGetterAndMoveRequestsReachTheirRoutines) {
  // A configuration request: the position of axis 2.
  const float position = 321.0f;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(position);
  // 321.0f has the bits 0x43A08000, sent as 0x8000 and then 0x43A0; mask 0x04 is axis 2, which the
  // posted slot shows as 2.
  RequestBlock set = Send(RO730_IOCTL_SET_POSITION, {0x04, static_cast<std::uint16_t>(bits),
                                                     static_cast<std::uint16_t>(bits >> 16)});
  ASSERT_EQ(set.result, RO730KE_Success);
  // Answer 0 gives the check type and answer 1 the slot, and both go back to the driver in the
  // done check below.
  ASSERT_EQ(set.answers[0].value(), 1);
  const int slot = set.answers[1].value();
  EXPECT_EQ(SlotCode(slot), 0x1027);
  EXPECT_EQ(SlotWord(slot, 0), 2);
  EXPECT_EQ(DoneCheck(1, slot), RO730KE_CommandDone);

  // A getter reads it back.
  RequestBlock get = Send(RO730_IOCTL_GET_POSITION, {0x04});
  ASSERT_EQ(get.result, RO730KE_Success);
  EXPECT_EQ(std::bit_cast<float>(get.answers[0].value()), position);

  // A one-axis relative move on axis 0: both halves, answered as a slot range.
  RequestBlock move{};
  move.params[0] = 0x01;
  move.params[1] = 0x6565;
  // Each float fills two words, so the index rises by two; the 400.0f at index 12 is the distance
  // the axis must have covered at the end.
  PackFloat(100.0f, move, 2);
  PackFloat(5000.0f, move, 4);
  PackFloat(100.0f, move, 6);
  PackFloat(50000.0f, move, 8);
  PackFloat(50000.0f, move, 10);
  PackFloat(400.0f, move, 12);
  // One word for each axis from index 24: 1 for the moving axis 0 and 0xFF for the other five.
  move.params[24] = 1;
  for (int a = 1; a < 6; ++a) move.params[24 + a] = 0xFF;
  ASSERT_EQ(kernel::DeviceControl(handle_, RO730_IOCTL_MOVE, &move, sizeof move, &move, sizeof move).status,
            kernel::kStatusSuccess);
  ASSERT_EQ(move.result, RO730KE_Success);
  EXPECT_EQ(move.answers[0].value(), 3);
  const int first = move.answers[1].value();
  EXPECT_EQ(SlotCode(first), 0x1095);
  // The modulo is needed because the second half lies in slot 0 when the first one took slot 23.
  EXPECT_EQ(SlotCode((first + 1) % 24), 0x1096);
  // Type 3 is the slot range, from the first slot in answer 1 to the one in answer 2, so both
  // halves must be done.
  EXPECT_EQ(DoneCheck(3, first, move.answers[2].value()), RO730KE_CommandDone);

  // While it runs, a second move is refused; after it the axis has travelled its distance.
  clock_.Advance(2'000'000);
  RequestBlock refused = Send(RO730_IOCTL_MOVE, {0x01, 0x6565});
  EXPECT_EQ(refused.result, RO730KE_MotionNotDone);
  clock_.Advance(2'000'000'000);
  RequestBlock counter = Send(RO730_IOCTL_GET_CMD_COUNTER, {0x01});
  ASSERT_EQ(counter.result, RO730KE_Success);
  EXPECT_EQ(std::bit_cast<float>(counter.answers[0].value()), 400.0f);
}

}  // namespace
}  // namespace ro730::driver
