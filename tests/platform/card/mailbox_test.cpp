/*
 * Drives the card's mailbox from the host's side and checks what the host reads back. A command
 * goes into one of 24 slots in ring order, and writing the slot's flag hands it over; the DSP then
 * clears the flag to 0 or replaces it with a refusal code. The DSP stands on one slot at a time
 * and moves on when that slot is done, so a free, reserved or refused slot holds up those behind
 * it. Time passes through Step, which some tests need before a slot is served.
 */
#include <gtest/gtest.h>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

class Mailbox : public ::testing::Test {
 protected:
  // The port and the test interface are both built from *card_, so card_ has to stay declared
  // before them: members are initialised in declaration order.
  explicit Mailbox(CardConfig config = CardConfig{}) : card_(MakeCard(config)), test_(*card_), host_(*card_) {}
  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Mailbox, SealedCommandIsDoneWhenTheSealingWriteReturns) {
  const int slot = host_.PostNext(0x1052);
  EXPECT_EQ(host_.Flag(slot), 0);
  EXPECT_EQ(host_.CurrentSlot(), 1);
  EXPECT_EQ(host_.Word(addr::kLastCode), 0x1052);
  EXPECT_EQ(host_.Word(addr::kExecutedCount), 1);
  EXPECT_EQ(host_.Word(addr::kSystemIntMask), 0x0040);
}

TEST_F(Mailbox, RingOrderWrapsFrom23To0) {
  // Thirty posts go once round the 24 slots and six further, so i = 24 must land in slot 0 again
  // and leave the DSP at slot 1.
  for (int i = 0; i < 30; ++i) {
    const int slot = host_.PostNext(0x1000, {static_cast<std::uint16_t>(i)});
    EXPECT_EQ(slot, i % 24);
    EXPECT_EQ(host_.Flag(slot), 0);
    EXPECT_EQ(host_.CurrentSlot(), (i + 1) % 24);
  }
}

TEST_F(Mailbox, ReservedSlotHoldsTheDsp) {
  host_.Reserve(0);
  host_.Post(1, 0x1000, {7});
  test_.Step(5);
  EXPECT_EQ(host_.CurrentSlot(), 0);
  EXPECT_NE(host_.Flag(1), 0);  // not passed, not executed
  // Filling slot 0 releases both: the DSP runs it, finds slot 1 already posted and runs that too
  // within the same write, which is why no Step follows.
  host_.Post(0, 0x1000, {});
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_EQ(host_.Flag(1), 0);
  EXPECT_EQ(host_.CurrentSlot(), 2);
}

TEST_F(Mailbox, FreeSlotHoldsTheDsp) {
  host_.Post(1, 0x1000, {7});
  test_.Step(3);
  EXPECT_EQ(host_.CurrentSlot(), 0);
  EXPECT_NE(host_.Flag(1), 0);
}

TEST_F(Mailbox, BadSealIsRefusedAndTheDspWaitsForTheRepost) {
  // The fourth argument replaces the seal that Post otherwise supplies; 0x1234 does not match
  // these words.
  host_.Post(0, 0x1052, {}, 0x1234);
  EXPECT_EQ(host_.Flag(0), 0xF82E);
  EXPECT_EQ(host_.Word(addr::kLastRefusal), 0xF82E);
  EXPECT_EQ(host_.Word(addr::kLastCode), 0x1052);
  host_.Post(1, 0x1000, {});
  test_.Step(10);
  EXPECT_EQ(host_.CurrentSlot(), 0);
  EXPECT_EQ(host_.Flag(0), 0xF82E);
  EXPECT_NE(host_.Flag(1), 0);
  // The host's recovery: a NOP re-posted into the refused slot.
  host_.Post(0, 0x1000, {});
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_EQ(host_.Flag(1), 0);
  EXPECT_EQ(host_.CurrentSlot(), 2);
}

TEST_F(Mailbox, FlagOneRunsUncheckedAndNopAcceptsTheSealOverItsCode) {
  host_.Post(0, 0x1053, {0xFD, 0x0123}, 1);
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_EQ(host_.Word(addr::kIntFactor), 0x0123);
  // A NOP over old words sealed over its code alone.
  host_.SetWord(SlotAddr(1), 0x1000);
  host_.SetWord(SlotWordAddr(1, 0), 0x5555);
  // The flag goes in last because that write starts the slot. The seal does not cover 0x5555, yet
  // the NOP is accepted and the word survives.
  host_.SetWord(SlotFlagAddr(1), 0x0F3E);
  EXPECT_EQ(host_.Flag(1), 0);
  EXPECT_EQ(host_.Word(SlotWordAddr(1, 0)), 0x5555);
}

TEST_F(Mailbox, UnknownCodeIsRefusedWithoutAReport) {
  // Interrupts are enabled first, so a zero status cannot be put down to a disabled interrupt.
  host_.SetReg(reg::kIntEnable, 1);
  host_.PostNext(0x1777);
  EXPECT_EQ(host_.Flag(0), 0xF82D);
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0);
}

TEST_F(Mailbox, RefusalIsReportedByInterruptWithItsDetails) {
  host_.PostNext(0x1053, {0x33, 1});  // bad selector
  EXPECT_EQ(host_.Flag(0), 0xF829);
  EXPECT_EQ(host_.Reg(reg::kIntStatus), 0x01);
  // Offsets are in bytes, so the four detail words lie 2 apart: the refusal code, 0, the refused
  // command and 0xFFFF.
  EXPECT_EQ(host_.Word(addr::kIntDetail), 0xF829);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 2), 0);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 4), 0x1053);
  EXPECT_EQ(host_.Word(addr::kIntDetail + 6), 0xFFFF);
  EXPECT_EQ(host_.Word(addr::kIntCause), 0);
}

TEST_F(Mailbox, LoopbackPassesCompleteInTheWriteAndLeaveTheWords) {
  for (int r = 0; r < 24; ++r) {
    const int slot = host_.CurrentSlot();
    host_.SetWord(SlotAddr(slot), 0x1000);
    // The pattern differs by slot and by word: for r = 1 it runs from 271 at j = 0 down to 258 at
    // j = 13, so stale or shifted words would show.
    for (int j = 0; j < 14; ++j) host_.SetWord(SlotWordAddr(slot, j), static_cast<std::uint16_t>(r * 256 + 15 - j));
    host_.SetWord(SlotFlagAddr(slot), 1);
    EXPECT_EQ(host_.Flag(slot), 0) << r;
    EXPECT_EQ(host_.Word(SlotAddr(slot)), 0x1000);
    for (int j = 0; j < 14; ++j) EXPECT_EQ(host_.Word(SlotWordAddr(slot, j)), r * 256 + 15 - j);
    EXPECT_EQ(host_.CurrentSlot(), (slot + 1) % 24);
  }
  const std::uint16_t alive = host_.Word(addr::kAlive);
  test_.Step(2);
  EXPECT_NE(host_.Word(addr::kAlive), alive);
}

TEST_F(Mailbox, LoopbackFaultsAreSeenByTheHost) {
  test_.SetLoopbackIgnored(true);
  host_.Post(0, 0x1000, {1, 2}, 1);
  EXPECT_EQ(host_.Flag(0), 1);
  test_.SetLoopbackIgnored(false);
  test_.SetLoopbackCorrupts(true);
  // The ignored slot is still posted with flag 1, so this period serves it, now with corruption
  // on: the flag clears but the words come back changed.
  test_.Step();
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_NE(host_.Word(SlotWordAddr(0, 0)), 1);
}

TEST_F(Mailbox, TwoSlotCommandWaitsForItsSecondHalf) {
  host_.Post(0, 0x1095, {0});
  host_.Reserve(1);
  EXPECT_NE(host_.Flag(0), 0);
  EXPECT_EQ(host_.CurrentSlot(), 0);
  test_.Step(3);
  EXPECT_NE(host_.Flag(0), 0);
  host_.Post(1, 0x1096, {});
  EXPECT_NE(host_.Flag(0), 0x8002);
  // The payload is just {0}, so the test does not insist on success: either 0 or a refusal with
  // the top bit set shows that the pair was taken up.
  EXPECT_TRUE(host_.Flag(0) == 0 || (host_.Flag(0) & 0x8000));
  EXPECT_NE(host_.Flag(0), static_cast<std::uint16_t>(result::kMultiBlock & 0xFFFF));
}

TEST_F(Mailbox, UnmatchedFirstHalfIsConsumedAndTheSuccessorRunsAlone) {
  host_.Post(0, 0x1095, {0});
  host_.Post(1, 0x1000, {});
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_EQ(host_.Flag(1), 0);
  EXPECT_EQ(host_.CurrentSlot(), 2);
  // Both flags read 0, so the host learns of the missing second half from the interrupt detail and
  // not from the slot.
  EXPECT_EQ(host_.Word(addr::kIntDetail), 0xF82C);
}

TEST_F(Mailbox, OrphanSecondHalfIsConsumed) {
  host_.Post(0, 0x1096, {});
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_EQ(host_.CurrentSlot(), 1);
}

TEST_F(Mailbox, GroupSetupAndReleaseShowInTheRecords) {
  host_.PostNext(0x1031, {0, 3, 0, 1, 2});
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_EQ(host_.Word(addr::Group(0, 22)), 3);
  EXPECT_EQ(host_.Word(addr::Group(0, 0)), 0);
  EXPECT_EQ(host_.Word(addr::Group(0, 2)), 1);
  EXPECT_EQ(host_.Word(addr::Group(0, 4)), 2);
  EXPECT_EQ(host_.Word(addr::Group(0, 6)), 0xFFFF);
  // Axis 1 now belongs to group 0, which leaves its former group 1 with a count of 0.
  EXPECT_EQ(host_.Word(addr::Group(1, 22)), 0);
  EXPECT_EQ(host_.Word(addr::AxisWord(2, 3)), 0);
  EXPECT_EQ(host_.Word(addr::kAxisGroupBytes) >> 8, 0);  // axis 1's byte
  host_.PostNext(0x1032, {0});
  EXPECT_EQ(host_.Word(addr::Group(0, 22)), 0);
  // Release does not hand axis 1 back to group 1; its group word becomes 0xFFFF, meaning no group.
  EXPECT_EQ(host_.Word(addr::AxisWord(1, 3)), 0xFFFF);
  // Bad numbers are refused.
  const struct {
    std::vector<std::uint16_t> words;
  } bad[] = {{{6, 1, 6}}, {{1, 2, 1, 1}}, {{2, 2, 1, 2}}, {{0, 7}}, {{1, 1, 6}}};
  for (const auto& b : bad) {
    const int slot = host_.PostNext(0x1031, b.words);
    EXPECT_EQ(host_.Flag(slot), 0xF7CB);
    // Without this NOP the DSP would stay on the refused slot and the next case could not run in
    // turn.
    host_.Post(slot, 0x1000, {});
  }
}

TEST_F(Mailbox, InjectedRefusalUsesTheGivenCode) {
  // The 1 limits the injection to one refusal, so the same command posted again succeeds.
  test_.RefuseCode(0x1052, 1, 0x8001);
  host_.PostNext(0x1052);
  EXPECT_EQ(host_.Flag(0), 0x8001);
  host_.Post(0, 0x1052, {});
  EXPECT_EQ(host_.Flag(0), 0);
}

TEST_F(Mailbox, FrozenAndSlowMailbox) {
  test_.SetMailboxFrozen(true);
  host_.PostNext(0x1052);
  test_.Step(5);
  EXPECT_NE(host_.Flag(0), 0);
  test_.SetMailboxFrozen(false);
  test_.Step();
  EXPECT_EQ(host_.Flag(0), 0);
  test_.SetMailboxLatency(5'000'000);
  host_.PostNext(0x1052);
  test_.Step(4);
  EXPECT_NE(host_.Flag(1), 0);
  test_.Step(2);
  EXPECT_EQ(host_.Flag(1), 0);
  host_.Post(2, 0x1000, {}, 1);  // flag-1 NOPs are exempt
  EXPECT_EQ(host_.Flag(2), 0);
}

TEST_F(Mailbox, WatchdogGivesUpARefusedSlotNobodyReposts) {
  host_.PostNext(0x1777);
  // The flag must survive 2999 periods and be gone by 3001, which leaves the watchdog one period
  // of slack either way.
  test_.Step(2999);
  EXPECT_EQ(host_.Flag(0), 0xF82D);
  test_.Step(2);
  EXPECT_EQ(host_.Flag(0), 0);
  EXPECT_EQ(host_.CurrentSlot(), 0);  // the DSP stays on it
}

TEST_F(Mailbox, CorruptedSealIsRefused) {
  test_.CorruptNextSeal();
  host_.PostNext(0x1052);
  EXPECT_EQ(host_.Flag(0), 0xF82E);
}

class PerPeriodMailbox : public Mailbox {
 protected:
  // Static because it runs to produce the base class's argument, before any part of the object has
  // been constructed.
  static CardConfig Config() {
    CardConfig c;
    c.mailbox_service = MailboxService::kPerPeriod;
    return c;
  }
  PerPeriodMailbox() : Mailbox(Config()) {}
};

TEST_F(PerPeriodMailbox, SealedSlotsWaitForAPeriodButLoopbackRunsInTheWrite) {
  host_.PostNext(0x1052);
  EXPECT_NE(host_.Flag(0), 0);
  test_.Step();
  EXPECT_EQ(host_.Flag(0), 0);
  host_.Post(1, 0x1000, {3}, 1);
  EXPECT_EQ(host_.Flag(1), 0);
}

}  // namespace
}  // namespace ro730::card
