/*
 * Runs the mailbox against a fake card whose 24 slot flags, current slot and DPRAM access log the
 * tests set and read directly. Reserve walks the ring from the DSP's current slot and marks a run
 * of free slots with 0x8002, Post fills a reserved slot and replaces the mark with a seal, and
 * CheckPosted turns the flags into a state word. The flag carries the whole state: 0 is free or
 * done, and a refusal such as 0xF829 makes the check post the slot again as a NOP. Refusals are
 * tested as much for what they leave untouched as for the word they return.
 */
#include "sources/driver/mailbox.h"

#include <gtest/gtest.h>

#include "tests/sources/driver/fake_card.h"

namespace ro730::driver {
namespace {

using testing::FakeCard;

class MailboxTest : public ::testing::Test {
 protected:
  // Declaration order matters: the Dpram takes a pointer to the card and the mailbox one to the
  // Dpram, so each must be built after the object it points to.
  FakeCard card;
  Dpram dpram{&card};
  Mailbox mailbox{&dpram};
};

TEST_F(MailboxTest, ReservationWrapsFrom23To0) {
  card.SetCurrentSlot(23);
  int first = -1;
  ASSERT_EQ(mailbox.Reserve(2, &first), word::kSuccess);
  EXPECT_EQ(first, 23);
  EXPECT_EQ(card.Flag(23), 0x8002);
  EXPECT_EQ(card.Flag(0), 0x8002);
  // A run of two from slot 23 is 23 and 0; slot 1, just past it, must stay free.
  EXPECT_EQ(card.Flag(1), 0);
  EXPECT_EQ(card.outside_section_accesses, 0);
}

TEST_F(MailboxTest, ReservationClearsTheSlotWords) {
  card.SetWord(addr::Slot(4), 0x1234);
  // Parameter i lies at offset 2 + 2 * i behind the code word, so this is parameter 13, the last
  // of the slot's 14.
  card.SetWord(addr::Slot(4) + 2 + 2 * 13, 0x5555);
  card.SetCurrentSlot(4);
  int first = -1;
  ASSERT_EQ(mailbox.Reserve(1, &first), word::kSuccess);
  EXPECT_EQ(card.Code(4), 0);
  EXPECT_EQ(card.Param(4, 13), 0);
}

TEST_F(MailboxTest, RingFullChangesNoFlag) {
  // 0x1111 is neither free nor the reserve mark, so it shows any write the failing walk makes to a
  // flag.
  for (int s = 0; s < 24; ++s) card.SetFlag(s, 0x1111);
  int first = -1;
  EXPECT_EQ(mailbox.Reserve(1, &first), word::kMailboxFull);
  for (int s = 0; s < 24; ++s) EXPECT_EQ(card.Flag(s), 0x1111);
}

TEST_F(MailboxTest, BrokenRunIsReleased) {
  for (int s = 0; s < 24; ++s) card.SetFlag(s, 0x1111);
  card.SetFlag(5, 0);
  card.SetFlag(6, 0);
  // The walk marks 5 and 6, then meets busy slot 7 one short of three. Both marks must be taken
  // back, while the flag of slot 7 belongs to another command and stays.
  card.SetCurrentSlot(5);
  int first = -1;
  EXPECT_EQ(mailbox.Reserve(3, &first), word::kMailboxFull);
  EXPECT_EQ(card.Flag(5), 0);
  EXPECT_EQ(card.Flag(6), 0);
  EXPECT_EQ(card.Flag(7), 0x1111);
}

TEST_F(MailboxTest, BusySlotsAtTheStartArePassedOver) {
  card.SetCurrentSlot(10);
  card.SetFlag(10, 0x1234);
  // A slot reserved by someone else blocks the walk just like a pending command, so the run of two
  // is 12 and 13.
  card.SetFlag(11, 0x8002);
  int first = -1;
  ASSERT_EQ(mailbox.Reserve(2, &first), word::kSuccess);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(card.Flag(13), 0x8002);
}

TEST_F(MailboxTest, WalkBackToTheStartReleasesEverything) {
  // 24 slots asked, one busy somewhere: the run breaks or the walk comes round; nothing stays reserved.
  card.SetFlag(20, 0x1234);
  int first = -1;
  EXPECT_EQ(mailbox.Reserve(24, &first), word::kMailboxFull);
  for (int s = 0; s < 24; ++s) {
    // Slot 20 is left out because the test itself made it busy.
    if (s != 20) {
      EXPECT_EQ(card.Flag(s), 0) << s;
    }
  }
}

TEST_F(MailboxTest, FreeSlotTheDspPassedIsNotTaken) {
  card.SetCurrentSlot(3);
  // The DSP moves on to slot 4 right after the walk has read slot 3's flag.
  int reads_of_770 = 0;
  // The first read of the current slot starts the walk at 3. On the second the DSP has moved to 4,
  // so slot 3 is free but already behind it, and a command put there would miss its turn.
  card.on_read = [&](std::uint32_t a) {
    if (a == addr::kCurrentSlot && ++reads_of_770 == 2) card.SetCurrentSlot(4);
  };
  int first = -1;
  ASSERT_EQ(mailbox.Reserve(1, &first), word::kSuccess);
  EXPECT_EQ(first, 4);
  // Giving up the passed slot must also leave its flag at 0.
  EXPECT_EQ(card.Flag(3), 0);
}

TEST_F(MailboxTest, RemovedCardEndsTheWalkWithMailboxFull) {
  card.removed = true;
  int first = -1;
  // Returning at all is part of the check, since a walk without an end would hang here.
  EXPECT_EQ(mailbox.Reserve(1, &first), word::kMailboxFull);
}

TEST_F(MailboxTest, ReserveMarkNeverShowingEndsTheWalk) {
  // The mark does not show when read back, so slot 7 looks free yet cannot be claimed; Reserve has
  // to give up rather than retry for ever.
  card.reject_reservation = true;
  card.SetCurrentSlot(7);
  int first = -1;
  EXPECT_EQ(mailbox.Reserve(2, &first), word::kMailboxFull);
  EXPECT_EQ(card.Flag(7), 0);
}

TEST_F(MailboxTest, NoInterruptConnectionTouchesNothing) {
  card.connected = false;
  int first = -1;
  EXPECT_EQ(mailbox.Reserve(1, &first), word::kMailboxFull);
  // The empty log proves that the refusal comes before the first DPRAM access.
  EXPECT_TRUE(card.log.empty());
}

TEST_F(MailboxTest, PostSealsAndLogs) {
  int first = -1;
  ASSERT_EQ(mailbox.Reserve(1, &first), word::kSuccess);
  const std::uint16_t words[] = {0, 2, 0, 1};
  ASSERT_EQ(mailbox.Post(first, 0x1031, 4, words), word::kSuccess);
  EXPECT_EQ(card.Code(first), 0x1031);
  EXPECT_EQ(card.Param(first, 1), 2);
  // The seal of this code and its four words, written over the 0x8002 that Reserve left.
  EXPECT_EQ(card.Flag(first), 0x41C0);
  EXPECT_EQ(mailbox.Log(first).code, 0x1031);
  EXPECT_EQ(mailbox.Log(first).count, 4);
  EXPECT_EQ(mailbox.Log(first).address, static_cast<std::int32_t>(addr::Slot(first)));
  // A NOP is not logged.
  ASSERT_EQ(mailbox.Post(first, dsp::kNop, 0, nullptr), word::kSuccess);
  // The log still describes the last real command although the slot now holds a NOP.
  EXPECT_EQ(mailbox.Log(first).code, 0x1031);
}

struct FlagCase {
  std::uint16_t flag;
  std::uint16_t state;
};

class CheckOneSlot : public MailboxTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CheckOneSlot, StateFromFlag) {
  card.SetFlag(9, GetParam().flag);
  const CheckAnswer a = mailbox.CheckPosted(check::kOneSlot, 9, 0);
  EXPECT_EQ(a.word, GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Flags, CheckOneSlot,
                         ::testing::Values(FlagCase{0, word::kCommandDone}, FlagCase{0x1234, word::kCommandPending},
                                           FlagCase{0x8002, word::kSlotReserved},
                                           FlagCase{0xF829, word::kCommandError}));

TEST_F(MailboxTest, RefusedSlotIsRepostedAsNopWithItsLoggedWords) {
  const std::uint16_t words[] = {1, 0, 7};
  ASSERT_EQ(mailbox.Post(2, 0x1011, 3, words), word::kSuccess);
  card.SetFlag(2, 0xF829);
  const CheckAnswer a = mailbox.CheckPosted(check::kOneSlot, 2, 0);
  EXPECT_EQ(a.word, word::kCommandError);
  // The refusing flag comes back sign-extended: 0xF829 is -2007.
  EXPECT_EQ(a.value0, static_cast<std::int16_t>(0xF829));
  EXPECT_EQ(card.Code(2), dsp::kNop);
  // Only the code changes to NOP; the seal is computed over the three words logged by Post.
  EXPECT_EQ(card.Flag(2), mailbox.seals().Seal(dsp::kNop, 3, words));
  EXPECT_EQ(card.Flag(3), 0);  // not a pair: the successor is left alone
}

TEST_F(MailboxTest, RefusedFirstHalfOfAPairRepostsBothSlots) {
  // The pair 0x1095 and 0x1096 is laid across the end of the ring, so the successor of slot 23
  // must be found at 0.
  const std::uint16_t part1[14] = {0, 5};
  ASSERT_EQ(mailbox.Post(23, 0x1095, 14, part1), word::kSuccess);
  ASSERT_EQ(mailbox.Post(0, 0x1096, 0, nullptr), word::kSuccess);
  card.SetFlag(23, 0xF82E);
  const CheckAnswer a = mailbox.CheckPosted(check::kSlotRange, 23, 0);
  EXPECT_EQ(a.word, word::kCommandError);
  EXPECT_EQ(a.value1, 23);
  EXPECT_EQ(card.Code(23), dsp::kNop);
  // The second half was not refused itself, but it has no meaning without its first half and is
  // replaced too.
  EXPECT_EQ(card.Code(0), dsp::kNop);
  // A server that takes the re-posted NOPs frees the ring again.
  card.SetCurrentSlot(23);
  card.Serve();
  // Both NOPs were taken, 23 and then 0, which leaves the DSP at 1.
  EXPECT_EQ(card.CurrentSlot(), 1);
  EXPECT_EQ(mailbox.CheckPosted(check::kSlotRange, 23, 0).word, word::kCommandDone);
}

TEST_F(MailboxTest, SlotNumbersOfTwentyFourAndAboveTouchNoDpram) {
  for (std::uint16_t type : {check::kOneSlot, check::kSlotRange}) {
    card.log.clear();
    EXPECT_EQ(mailbox.CheckPosted(type, 24, 0).word, word::kInvalidAxis);
    EXPECT_EQ(mailbox.CheckPosted(type, 0x7FFF, 0).word, word::kInvalidAxis);
    EXPECT_TRUE(card.log.empty());
  }
  // The far end of a range is checked as well as its start.
  EXPECT_EQ(mailbox.CheckPosted(check::kSlotRange, 3, 40).word, word::kInvalidAxis);
  EXPECT_EQ(mailbox.PostNopToSlot(24), word::kInvalidAxis);
  EXPECT_TRUE(card.log.empty());
}

TEST_F(MailboxTest, MaskCheckStopsAtThePendingSlot) {
  mailbox.set_outstanding_mask((1 << 3) | (1 << 4));
  card.SetFlag(3, 0);
  card.SetFlag(4, 0x1234);
  const CheckAnswer a = mailbox.CheckPosted(check::kSlotMask, (1 << 3) | (1 << 4), 0);
  EXPECT_EQ(a.word, word::kCommandPending);
  EXPECT_EQ(a.value1, 1 << 4);
  // Bit n stands for slot n. Slot 3 is done and loses its bit; slot 4 is pending and keeps the
  // mask at 16.
  EXPECT_EQ(mailbox.outstanding_mask(), 1 << 4);
}

TEST_F(MailboxTest, EmptyMaskIsDone) {
  EXPECT_EQ(mailbox.CheckPosted(check::kSlotMask, 0, 0).word, word::kCommandDone);
}

TEST_F(MailboxTest, RangeCheckStaysOnAReservedSlotUntilItsChecksAreUsed) {
  card.SetFlag(5, 0);
  card.SetFlag(6, 0x8002);
  // Slot 5 is done, so the check moves on to 6 and stops there without reaching 7.
  const CheckAnswer a = mailbox.CheckPosted(check::kSlotRange, 5, 7);
  EXPECT_EQ(a.word, word::kSlotReserved);
}

TEST_F(MailboxTest, PendingSlotCheckSetsTheBufferStartFlag) {
  mailbox.set_buffer_start_done(false);
  // This check type takes its slot from the mailbox and not from the arguments, and resets it to 0
  // once the slot is done.
  mailbox.set_pending_slot(8);
  card.SetFlag(8, 0);
  EXPECT_EQ(mailbox.CheckPosted(check::kPendingSlot, 0, 0).word, word::kCommandDone);
  EXPECT_EQ(mailbox.pending_slot(), 0);
  EXPECT_TRUE(mailbox.buffer_start_done());
}

TEST_F(MailboxTest, TypeFivePostsANopAndOtherTypesExamineNothing) {
  card.SetCurrentSlot(11);
  EXPECT_EQ(mailbox.CheckPosted(check::kPostNop, 0, 0).word, word::kSuccess);
  EXPECT_EQ(card.Code(11), dsp::kNop);
  EXPECT_EQ(card.Flag(11), 0x0F3E);
  card.log.clear();
  // An unknown type still answers success, so the empty log is what shows that nothing was
  // examined.
  EXPECT_EQ(mailbox.CheckPosted(7, 3, 4).word, word::kSuccess);
  EXPECT_TRUE(card.log.empty());
  for (int s = 0; s < 24; ++s) card.SetFlag(s, 0x1111);
  EXPECT_EQ(mailbox.CheckPosted(check::kPostNop, 0, 0).word, word::kMailboxFull);
}

}  // namespace
}  // namespace ro730::driver
