// Faults the test interface injects into the DSP: a word altered after its seal, a DSP that passes a free
// slot, answer words overwritten after the flag cleared, a stalled plant and forced raw input levels.
#include <gtest/gtest.h>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

class Faults : public ::testing::Test {
 protected:
  Faults() : card_(MakeCard(CardConfig{})), test_(*card_), host_(*card_) {}

  int Move(float distance) {
    const auto p1 = HostPort::MoveWords(0, 0x6565, {0.0f, 10000.0f, 0.0f, 100000.0f, 100000.0f, distance});
    return host_.PostPair(0x1095, p1, 0x1096, {});
  }

  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Faults, AWordAlteredAfterTheSealIsRefusedAsACrcMismatch) {
  test_.AlterWordAfterSeal();
  const int slot = host_.PostNext(0x1004, {1, 1});
  EXPECT_EQ(host_.Flag(slot), 0xF82E);
  EXPECT_EQ(host_.Word(SlotWordAddr(slot, 13)), 0x4000);  // the host can see the changed word
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 0);
  host_.Post(slot, 0x1000, {});  // recovery; the fault was one-shot
  EXPECT_EQ(host_.Flag(host_.PostNext(0x1004, {1, 1})), 0);
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 2);
}

TEST_F(Faults, ADspThatPassesAFreeSlotLeavesAPostBehindIt) {
  const int s = host_.CurrentSlot();
  test_.PassFreeSlots(1);
  test_.Step();
  EXPECT_EQ(host_.CurrentSlot(), (s + 1) % 24);
  const std::uint16_t seal = host_.Post(s, 0x1004, {0, 1});  // the host posts where it found a free slot
  EXPECT_EQ(host_.Flag(s), seal);                            // never taken: the DSP stands behind it
  EXPECT_EQ(host_.Word(addr::kGeneralOutputs), 0);
  test_.Step(5);
  EXPECT_EQ(host_.CurrentSlot(), (s + 1) % 24);  // one pass only
}

TEST_F(Faults, StaleSlotDataOverwritesTheAnswerAfterTheFlagCleared) {
  test_.StaleNextAnswer();
  const int slot = host_.PostNext(0x10F4, {0, 0x001F});
  ASSERT_EQ(host_.Flag(slot), 0);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(host_.Word(SlotWordAddr(slot, i)), 0xDEAD) << i;
  const int again = host_.PostNext(0x10F4, {0, 0x001F});
  EXPECT_EQ(host_.Dword(SlotWordAddr(again, 0)), 0x1130u);
}

TEST_F(Faults, AStalledPlantNeverFollowsAndRaisesTheFollowingErrorAlarm) {
  ASSERT_EQ(
      host_.Flag(host_.PostNext(0x1046, {0, 4, HostPort::FloatWords(500.0f)[0], HostPort::FloatWords(500.0f)[1]})), 0);
  test_.SetPlantStalled(0, true);
  ASSERT_EQ(host_.Flag(Move(2000)), 0);
  for (int n = 0; n < 1000 && host_.Word(addr::Group(0, 20)) != 0xFFFF; ++n) test_.Step();
  test_.Step(50);
  EXPECT_EQ(static_cast<std::int32_t>(host_.Dword(addr::AxisDword(0, 0))), 0);  // the encoder never moved
  EXPECT_FLOAT_EQ(host_.Float(addr::AxisDword(0, 6)), 2000.0f);                 // following error
  const std::uint16_t io = host_.Word(addr::AxisWord(0, 10));
  EXPECT_EQ(io & (1 << 4), 0);  // alarm active (logic 0: active reads 0)
  EXPECT_NE(io & (1 << 5), 0);  // not in position
  test_.SetPlantStalled(0, false);
  test_.Step(5);
  EXPECT_GT(static_cast<std::int32_t>(host_.Dword(addr::AxisDword(0, 0))), 0);  // released, it moves again
}

TEST_F(Faults, ARawLevelIsTakenByTheLogicAndReadBackAsForced) {
  ASSERT_EQ(host_.Flag(host_.PostNext(0x1022, {0, 0, 1})), 0);  // limit plus enabled, immediate
  test_.SetRawInputLevel(0, 0, false);                          // logic 0: level 0 is active
  test_.Step();
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 10)) & 1, 0);
  const int refused = Move(100);
  EXPECT_EQ(host_.Flag(refused), 0xF823);  // -2013
  host_.Post(refused, 0x1000, {});
  host_.Post((refused + 1) % 24, 0x1000, {});
  ASSERT_EQ(host_.Flag(host_.PostNext(0x1021, {0, 0, 1})), 0);  // logic 1: the same level is now inactive
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 10)) & 1, 0);          // the forced level reads back unchanged
  EXPECT_EQ(host_.Flag(Move(100)), 0);
  test_.SetRawInputLevel(0, 0, std::nullopt);
  test_.Step();
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 10)) & 1, 0);  // modelled again: inactive with logic 1 reads 0
  test_.SetSpareInput(0, 7, true);
  test_.Step();
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 10)) & (1 << 7), 0);  // active with logic 0
}

}  // namespace
}  // namespace ro730::card
