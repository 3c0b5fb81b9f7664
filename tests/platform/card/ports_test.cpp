/*
 * Checks what the host sees of a simulated card through PCI config space and its two port windows.
 * Each test makes its own card, then drives it with raw port calls or HostPort's helpers, while
 * CardTestInterface reads or changes the same memory from the card's side. Card memory is byte
 * addressed as page * 256 + offset: window 0 selects the page and window 1 moves the data. No
 * runner is started, so DSP time passes only in Step, one period per count.
 */
#include <gtest/gtest.h>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

TEST(Ports, ConfigSpaceNamesTwoIoBarsAndTheInterrupt) {
  CardConfig config;
  config.bar0_base = 0xE200;
  config.interrupt_line = 10;
  auto card = MakeCard(config);
  std::uint8_t cs[256];
  card->ReadConfigSpace(cs);
  auto dword = [&](int at) {
    // The bytes promote to int, so the top one is made unsigned first; shifting a set bit 7 up to
    // bit 31 would otherwise leave int's range.
    return cs[at] | (cs[at + 1] << 8) | (cs[at + 2] << 16) | (static_cast<std::uint32_t>(cs[at + 3]) << 24);
  };
  // Bit 0 of a BAR marks I/O space, so base 0xE200 reads as 0xE201. The second window lies 0x100
  // above the first.
  EXPECT_EQ(dword(0x10), 0xE201u);
  EXPECT_EQ(dword(0x14), 0xE301u);
  EXPECT_EQ(dword(0x18), 0u);
  EXPECT_EQ(cs[0x3C], 10);
  EXPECT_EQ(cs[0x3D], 1);
  EXPECT_EQ(cs[0x0B], 0x11);
  EXPECT_EQ(card->BarLength(0), 32u);
  EXPECT_EQ(card->BarLength(1), 256u);
  EXPECT_EQ(card->BarLength(2), 0u);
}

// Only the low four bits carry the number. For 1, 0001 reversed is 1000 and inverted 0111, giving
// 0x57; 10 becomes 0101, then 1010, giving 0x5A.
TEST(Ports, CardWordStoresTheSwitchNumberReversedAndInverted) {
  const struct {
    int n;
    std::uint16_t word;
  } cases[] = {{0, 0x5F}, {1, 0x57}, {2, 0x5B}, {3, 0x53}, {4, 0x5D}, {7, 0x51}, {8, 0x5E}, {10, 0x5A},
               {13, 0x54}, {15, 0x50}};
  for (const auto& c : cases) {
    CardConfig config;
    config.switch_number = c.n;
    auto card = MakeCard(config);
    EXPECT_EQ(card->PortRead16(0, reg::kCardWord), c.word) << c.n;
  }
}

TEST(Ports, VersionsReadyAndPowerUpRegisters) {
  auto card = MakeCard(CardConfig{});
  HostPort host(*card);
  EXPECT_EQ(host.Reg(reg::kPldVersion), 0x0023);
  EXPECT_EQ(host.Reg(reg::kDspReady), 0x0080);
  EXPECT_EQ(host.Reg(reg::kPage), 0x0080);
  EXPECT_EQ(host.Reg(reg::kIntStatus), 0);
  EXPECT_EQ(host.Reg(reg::kIntEnable), 0);
  EXPECT_GE(host.Word(addr::kDspVersion), 0x1120);
  EXPECT_EQ(host.Word(addr::kFpgaVersion), 0x0210);
  EXPECT_EQ(host.Word(addr::kGlobalStatus), 0x7FFF);
  // Words that hold the block's own index would expose an address that lands in a neighbouring
  // block.
  for (int a = 0; a < 6; ++a) {
    EXPECT_GT(host.Float(addr::AxisDword(a, 15)), 0.0f) << a;
    EXPECT_EQ(host.Word(addr::Group(a, 0)), a);
    EXPECT_EQ(host.Word(addr::Group(a, 22)), 1);
    EXPECT_EQ(host.Word(addr::Group(a, 20)), 0xFFFF);
    EXPECT_EQ(host.Word(addr::AxisWord(a, 3)), a);
    EXPECT_EQ(host.Word(addr::AxisWord(a, 10)), 0x039F);
  }
}

TEST(Ports, PagedAccessReachesEveryPageAndThePageRegisterReadsBack) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  for (int page = 0; page < 16; ++page) {
    // The low four bits pick the page, yet the register reads back whole: page 8 is written as
    // 0x38 and returns 0x38.
    card->PortWrite16(0, reg::kPage, static_cast<std::uint16_t>(0x30 | page));
    EXPECT_EQ(card->PortRead16(0, reg::kPage), 0x30 | page);
    if (page >= 3 && page < 8) continue;  // the status area belongs to the DSP
    card->PortWrite16(1, 0x10, static_cast<std::uint16_t>(0xA500 + page));
  }
  for (int page : {0, 1, 2, 8, 15}) {
    EXPECT_EQ(test.ReadWord(page * 256 + 0x10), 0xA500 + page) << page;
  }
  // Byte reads reach single bytes of the page.
  card->PortWrite16(0, reg::kPage, 8);
  EXPECT_EQ(card->PortRead8(1, 0x10), 0x08);
  EXPECT_EQ(card->PortRead8(1, 0x11), 0xA5);
}

TEST(Ports, MisuseIsAnsweredLikeHardwareAndCounted) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  EXPECT_EQ(card->PortRead16(0, 40), 0xFFFF);
  EXPECT_EQ(card->PortRead16(3, 0), 0xFFFF);
  card->PortWrite16(1, 300, 1);
  card->PortWrite16(0, reg::kCardWord, 0);
  EXPECT_EQ(card->PortRead16(0, reg::kCardWord), 0x005F);
  // Two reads outside the windows, one write past the 256 bytes of window 1 and one write to the
  // read-only card word make four; the valid read of the card word adds none.
  EXPECT_EQ(test.GuestErrors(), 4);
}

TEST(Ports, RemovedCardReadsAllOnesAndDropsWrites) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  test.SetRemoved(true);
  for (std::uint32_t off = 0; off < 32; off += 2) EXPECT_EQ(card->PortRead16(0, off), 0xFFFF);
  EXPECT_EQ(card->PortRead16(1, 0), 0xFFFF);
  host.SetWord(100, 0x1234);
  test.SetRemoved(false);
  // Still 0 after the card returns, so the write was discarded and not held back.
  EXPECT_EQ(test.ReadWord(100), 0);
}

TEST(Ports, DwordReadIsNeverTorn) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  card->PortWrite16(0, reg::kPage, 4);  // 1024..1279
  test.WriteWord(1104, 0x1111);
  test.WriteWord(1106, 0x2222);
  // Reading the low word also captures the high word, so the pair comes from one moment.
  EXPECT_EQ(card->PortRead16(1, 1104 - 1024), 0x1111);
  test.WriteWord(1106, 0x3333);  // the DSP rewrites the high word between the host's reads
  EXPECT_EQ(card->PortRead16(1, 1106 - 1024), 0x2222);
  EXPECT_EQ(card->PortRead16(1, 1106 - 1024), 0x3333);  // the capture is used once
}

TEST(Ports, ResetHoldsTheDspThenBootsIt) {
  CardConfig config;
  auto card = MakeCard(config);
  CardTestInterface test(*card);
  HostPort host(*card);
  test.Step(5);
  host.Post(3, 0x1000, {});   // a sealed slot ahead of the DSP: dropped by the reset
  host.Reserve(4);           // a reservation: kept
  host.SetReg(reg::kIntEnable, 1);
  host.SetReg(reg::kDspReset, 0x80);
  EXPECT_EQ(host.Reg(reg::kDspReady), 0);
  EXPECT_EQ(host.Flag(3), 0);
  EXPECT_EQ(host.Flag(4), 0x8002);
  // Sampled after the reset, as the value that must stand still until the boot ends.
  const std::uint16_t alive = host.Word(addr::kAlive);
  test.Step(10);
  EXPECT_EQ(host.Word(addr::kAlive), alive);
  EXPECT_EQ(host.Reg(reg::kDspReady), 0);
  test.Step(10);  // 20 ms boot
  EXPECT_EQ(host.Reg(reg::kDspReady), 0x80);
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 0);
  EXPECT_EQ(host.Reg(reg::kIntEnable), 1);  // host side of the card keeps its registers
  test.Step(1);
  EXPECT_NE(host.Word(addr::kAlive), alive);
  EXPECT_EQ(host.Word(addr::kPeriodCounter), 1);
}

TEST(Ports, ValuesWrittenOtherThanBit7DoNotReset) {
  auto card = MakeCard(CardConfig{});
  HostPort host(*card);
  // 0x7F sets every bit below bit 7, so none of them alone or together starts a reset.
  host.SetReg(reg::kDspReset, 0x7F);
  EXPECT_EQ(host.Reg(reg::kDspReady), 0x80);
}

}  // namespace
}  // namespace ro730::card
