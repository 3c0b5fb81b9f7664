/*
 * Checks how the card's interrupts reach the host: a status register, a line driven through a
 * sink, and cause and detail words in shared memory. A source sets its status bit whether or not
 * the line is enabled; the enable register only decides if the line follows. The host ends a DSP
 * interrupt by writing 0 to the cause word, and the second source by writing 0x80 to the
 * acknowledge register. Later cases raise DSP interrupts from general inputs, a request and a
 * group event.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

// Keeps the history of levels the card drives; before the first call the line counts as low.
struct RecordingSink : kernel::InterruptSink {
  void SetLevel(bool asserted) override { levels.push_back(asserted); }
  bool Level() const { return !levels.empty() && levels.back(); }
  std::vector<bool> levels;
};

class Interrupts : public ::testing::Test {
 protected:
  Interrupts() : card_(MakeCard(CardConfig{})), test_(*card_), host_(*card_) { card_->AttachInterrupt(&sink_); }
  // Detaches before the members go. sink_ is declared first, so it is also destroyed after the
  // card it was attached to.
  ~Interrupts() override { card_->AttachInterrupt(nullptr); }
  RecordingSink sink_;
  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Interrupts, DspSourceSetsStatusAndTheHostClearsItThrough2044) {
  host_.SetReg(reg::kIntEnable, 1);
  // The cause comes first, then six detail words two addresses apart, so kIntDetail + 2 reads the
  // second, 0x0004.
  test_.RaiseInterrupt(1, {0x0001, 0x0004, 0x02, 0, 0, 0});
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x01);
  EXPECT_TRUE(sink_.Level());
  EXPECT_EQ(host_.Word(addr::kIntCause), 1);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 2), 0x0004);
  host_.SetWord(addr::kIntCause, 0);
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);
  EXPECT_FALSE(sink_.Level());
}

TEST_F(Interrupts, SecondSourceIsClearedBy0x80ToTheAcknowledge) {
  host_.SetReg(reg::kIntEnable, 1);
  test_.RaiseSecondSource();
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x80);
  EXPECT_TRUE(sink_.Level());
  host_.SetReg(reg::kAcknowledge, 0x01);
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x80);
  host_.SetReg(reg::kAcknowledge, 0x80);
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);
  EXPECT_FALSE(sink_.Level());
}

TEST_F(Interrupts, EnableGatesTheLineNotTheSource) {
  test_.RaiseInterrupt(0, {0xF82D, 3, 0, 0, 0, 0});
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x01);
  EXPECT_FALSE(sink_.Level());
  host_.SetReg(reg::kIntEnable, 1);
  EXPECT_TRUE(sink_.Level());
  EXPECT_EQ(host_.Reg(reg::kIntEnable), 1);
  host_.SetReg(reg::kIntEnable, 0);
  EXPECT_FALSE(sink_.Level());
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x01);
}

TEST_F(Interrupts, SecondDspInterruptWaitsForTheAcknowledgeAndANextPeriod) {
  host_.SetReg(reg::kIntEnable, 1);
  test_.RaiseInterrupt(2, {0x0002, 1, 0, 0, 0, 0});
  // This one is held back, so cause 2 stays readable until the host acknowledges it. It is raised
  // in the period after that, with its own detail.
  test_.RaiseInterrupt(1, {0x0001, 8, 0, 0, 0, 0});
  test_.Step();
  EXPECT_EQ(host_.Word(addr::kIntCause), 2);  // not rewritten while pending
  host_.SetWord(addr::kIntCause, 0);
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);    // never raised inside the host's write
  test_.Step();
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x01);
  EXPECT_EQ(host_.Word(addr::kIntCause), 1);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 2), 8);
}

TEST_F(Interrupts, ResetDropsPendingInterrupts) {
  host_.SetReg(reg::kIntEnable, 1);
  test_.RaiseInterrupt(1, {1, 1, 0, 0, 0, 0});
  host_.SetReg(reg::kDspReset, 0x80);
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);
  EXPECT_FALSE(sink_.Level());
  EXPECT_EQ(host_.Word(addr::kIntCause), 0);
}

TEST_F(Interrupts, RemovedCardDropsItsLine) {
  host_.SetReg(reg::kIntEnable, 1);
  test_.RaiseSecondSource();
  EXPECT_TRUE(sink_.Level());
  test_.SetRemoved(true);
  EXPECT_FALSE(sink_.Level());
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST_F(Interrupts, EnabledGeneralInputTurningOnRaisesAnInputEvent) {
  host_.SetReg(reg::kIntEnable, 1);
  host_.PostNext(0x1053, {0xFD, 0x0005});  // inputs 0 and 2
  test_.SetGeneralInput(1, true);          // not enabled
  test_.Step();
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);
  EXPECT_EQ(host_.Word(addr::kIntStatus), 0x0002);
  // The second detail word gives the input that turned on, bit 2 or 0x0004; the third gives the
  // inputs now on, 1 and 2 together 0x0006.
  test_.SetGeneralInput(2, true);
  test_.Step();
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x01);
  EXPECT_EQ(host_.Word(addr::kIntCause), 2);
  EXPECT_EQ(host_.Word(addr::kIntDetail), 0x0002);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 2), 0x0004);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 4), 0x0006);
  host_.SetWord(addr::kIntCause, 0);
  test_.Step(3);  // a level, not an edge: no repeat
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);
}

TEST_F(Interrupts, PreparedFactorSuspendsInputEvents) {
  host_.PostNext(0x1053, {0xFD, 0x0001});
  host_.PostNext(0x1051, {});
  // The line is not enabled here, but the status register would show an event regardless.
  test_.SetGeneralInput(0, true);
  test_.Step();
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);
}

TEST_F(Interrupts, NopRequestNamesTheCurrentSlot) {
  // This post uses up slot 0, so the DSP stands at slot 1. Reserving that slot leaves flag 0x8002,
  // and the request reports both slot and flag.
  host_.PostNext(0x1000, {});
  host_.Reserve(1);
  test_.RequestNop();
  EXPECT_EQ(host_.Word(addr::kIntDetail), 0xF82D);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 2), 1);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 4), 0x8002);
}

TEST_F(Interrupts, InjectedGroupEventSetsBothStatusWords) {
  // The event goes in the high byte with bit 0 set below it, so 0x04 gives 0x0401. Group 3 is
  // reported as bit 3, 0x0008.
  test_.InjectGroupEvent(3, 0x04);
  EXPECT_EQ(host_.Word(addr::Group(3, 12)) & 1, 1);
  EXPECT_EQ(host_.Word(addr::Group(3, 14)), 0x0401);
  EXPECT_EQ(host_.Word(addr::kIntCause), 1);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 2), 0x0008);
}

}  // namespace
}  // namespace ro730::card
