// Configuration commands store their values where the status area shows them, before the flag clears.
#include <gtest/gtest.h>

#include "platform/card/card_test_interface.h"
#include "platform/card/commands.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

// The low half of a float goes in the first slot word and the high half in the next: 2.5f is
// 0x40200000, so Lo gives 0x0000 and Hi gives 0x4020.
std::uint16_t Lo(float f) { return HostPort::FloatWords(f)[0]; }
std::uint16_t Hi(float f) { return HostPort::FloatWords(f)[1]; }

struct ConfigCase {
  const char* name;
  std::uint16_t code;
  std::vector<std::uint16_t> words;
  int address;   // status word (or dword when is_float)
  bool is_float;
  double expected;
};

TEST(ConfigCommands, StoreWhereTheStatusAreaShowsThem) {
  // Several rows expect something other than the posted word: output 2 set to 1 reads as bit 2,
  // which is 4; input 4 with logic 1 reads 0x10; and the factor 0xFFFF is cut to 0x7FF. The first
  // soft limit row posts 500 and -500 and looks at the second.
  const ConfigCase cases[] = {
      {"servo period", 0x1009, {50}, addr::kServoPeriod, false, 50},
      {"period multiplier", 0x10ED, {3}, addr::kCtrlPeriodMult, false, 3},
      {"int factor", 0x1053, {0xFD, 0xFFFF}, addr::kIntFactor, false, 0x7FF},
      {"system mask", 0x1053, {0xFE, 0}, addr::kSystemIntMask, false, 0},
      {"general output", 0x1004, {2, 1}, addr::kGeneralOutputs, false, 4},
      {"pulse mode", 0x1011, {1, 3}, addr::AxisWord(1, 2), false, 3},
      {"pulse level", 0x1013, {1, 1, 1}, addr::AxisWord(1, 9), false, 3},
      {"encoder mode", 0x101B, {2, 4}, addr::AxisWord(2, 5), false, 4},
      {"ctrl param KP", 0x1042, {3, 1, Lo(0.01f), Hi(0.01f)}, addr::AxisDword(3, 25), true, 0.01f},
      {"ctrl param 8", 0x1042, {3, 8, Lo(2.5f), Hi(2.5f)}, addr::AxisDword(3, 2), true, 2.5},
      {"ctrl param 9", 0x1042, {3, 9, Lo(3.5f), Hi(3.5f)}, addr::AxisDword(3, 3), true, 3.5},
      {"mech 0", 0x1046, {4, 0, Lo(2e5f), Hi(2e5f)}, addr::AxisDword(4, 15), true, 2e5},
      {"mech 1", 0x1046, {4, 1, Lo(7.0f), Hi(7.0f)}, addr::AxisDword(4, 16), true, 7},
      {"mech 2 at 1096", 0x1046, {4, 2, Lo(4096.0f), Hi(4096.0f)}, addr::AxisDword(4, 18), true, 4096},
      {"mech 3 at 1092", 0x1046, {4, 3, Lo(5.0f), Hi(5.0f)}, addr::AxisDword(4, 17), true, 5},
      {"mech 4", 0x1046, {4, 4, Lo(50.0f), Hi(50.0f)}, addr::AxisDword(4, 19), true, 50},
      {"control mode", 0x1041, {5, 21}, addr::AxisWord(5, 1), false, 21},
      {"position source", 0x1043, {0, 1}, addr::AxisWord(0, 17), false, 1},
      {"speed source", 0x1044, {0, 1}, addr::AxisWord(0, 16), false, 1},
      {"input logic", 0x1021, {1, 4, 1}, addr::AxisWord(1, 11), false, 0x10},
      {"input enable", 0x1022, {1, 0, 2}, addr::AxisWord(1, 8), false, 1},
      {"axis output servo on", 0x1016, {2, 0, 1}, addr::AxisWord(2, 10), false, 0x039F | 0x1000},
      {"soft limit", 0x1023, {0, 2, 1, Lo(500.0f), Hi(500.0f), Lo(-500.0f), Hi(-500.0f)}, addr::AxisDword(0, 14), true,
       -500},
      {"soft limit word", 0x1023, {0, 2, 2, Lo(1.0f), Hi(1.0f), Lo(2.0f), Hi(2.0f)}, addr::AxisWord(0, 7), false,
       0x120},
      {"blending", 0x10EE, {1, 64}, addr::AxisWord(1, 19), false, 64},
      {"bus output", 0x1062, {3, 0xBEEF}, addr::kOutputImage + 6, false, 0xBEEF},
      {"bus speed", 0x1063, {1}, addr::kBusSpeed, false, 1},
      {"command counter", 0x1026, {2, Lo(1234.0f), Hi(1234.0f)}, addr::AxisDword(2, 20), true, 1234},
      {"position", 0x1027, {2, Lo(-77.0f), Hi(-77.0f)}, addr::AxisDword(2, 22), true, -77},
      {"encoder counter", 0x101D, {3, 0x4567, 0x0001}, addr::AxisDword(3, 0), false, 0x14567},
      {"encoder ring", 0x101E, {3, 1000, 0}, addr::AxisDword(3, 13), false, 1000},
      {"compare armed", 0x10A2, {1, 1, 0, 0}, addr::AxisWord(1, 18), false, 0x4000},
      {"compare value", 0x10A3, {1, 0x2222, 0}, addr::AxisDword(1, 11), false, 0x2222},
      {"latch", 0x10A7, {1, 1, 1}, addr::AxisWord(1, 14), false, 3},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new card for each row keeps one command's settings from reaching the next.
    auto card = MakeCard(CardConfig{});
    HostPort host(*card);
    const int slot = host.PostNext(c.code, c.words);
    // Read without a Step, so the value must be in place once the flag is 0. ASSERT leaves the
    // whole test, so a refused row also stops the rows after it.
    ASSERT_EQ(host.Flag(slot), 0);
    if (c.is_float) {
      EXPECT_FLOAT_EQ(host.Float(c.address), static_cast<float>(c.expected));
    } else if (c.address >= 1024 && c.address < 1792) {
      // Values at these addresses are read as two words and compared signed. The encoder counter
      // posted as 0x4567, 0x0001 comes back as 0x14567, more than one word can hold.
      EXPECT_EQ(static_cast<std::int32_t>(host.Dword(c.address)), static_cast<std::int32_t>(c.expected));
    } else {
      EXPECT_EQ(host.Word(c.address), static_cast<std::uint16_t>(c.expected));
    }
  }
}

TEST(ConfigCommands, OutOfRangeWordsAreRefused) {
  // The flag is the low 16 bits of a negative result: 0xF829 is -2007, 0xFC14 is -1004 and 0xF767
  // is -2201. Words a row leaves out are posted as 0. Several rows sit one past the accepted
  // range, such as parameter 10 after 9 or bus group 8 after 7.
  const struct {
    std::uint16_t code;
    std::vector<std::uint16_t> words;
    std::uint16_t flag;
  } cases[] = {
      {0x1009, {2}, 0xF829},
      {0x1011, {0, 5}, 0xF829},
      {0x101B, {0, 0}, 0xF829},
      {0x1042, {0, 10}, 0xF829},
      {0x1046, {0, 5}, 0xF829},
      {0x1046, {0, 0, 0, 0}, 0xFC14},  // a maximum speed of 0
      {0x1041, {0, 3}, 0xF767},
      {0x1043, {0, 3}, 0xF829},
      {0x1021, {0, 16, 1}, 0xF829},
      {0x1023, {0, 3, 1}, 0xF829},
      {0x1062, {8, 1}, 0xF829},
      {0x1063, {2}, 0xF829},
      {0x1004, {3, 1}, 0xF829},
      {0x1011, {6, 1}, 0xF829},  // axis index above 5
      {0x10AF, {0, 1}, 0xF829},  // MPG on before the card's MPG set-up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto card = MakeCard(CardConfig{});
    HostPort host(*card);
    const int slot = host.PostNext(c.code, c.words);
    EXPECT_EQ(host.Flag(slot), c.flag);
  }
}

TEST(ConfigCommands, EncoderRingCountsModuloItsLength) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  // The ring length is set before the count. The two words of 0xFFFF form a 32-bit value one step
  // back from 0, which in a ring of 1000 is 999.
  host.PostNext(0x101E, {0, 1000, 0});
  host.PostNext(0x101D, {0, 0xFFFF, 0xFFFF});  // -1
  test.Step();
  EXPECT_EQ(host.Dword(addr::AxisDword(0, 0)), 999u);
}

TEST(ConfigCommands, AlarmResetOutputClearsALatchedFollowingErrorAlarm) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  test.WithDsp([](Dsp& d) { d.Axis(0).alarm_latched = true; });
  test.Step();
  EXPECT_EQ(host.Word(addr::AxisWord(0, 10)) & 0x10, 0);  // alarm active: level low with logic 0
  // No Step follows: output 2 has to clear the latch and refresh the input word as part of the
  // command itself.
  host.PostNext(0x1016, {0, 2, 1});
  EXPECT_EQ(host.Word(addr::AxisWord(0, 10)) & 0x10, 0x10);
}

TEST(ConfigCommands, TheTableKnowsEachCodeOnce) {
  int count = 0;
  const CommandEntry* table = CommandTable(&count);
  for (int i = 0; i < count; ++i) {
    // Comparing addresses rather than codes shows a duplicate: the lookup returns one entry for a
    // code, so the other would not match.
    EXPECT_EQ(FindCommand(table[i].code), &table[i]) << std::hex << table[i].code;
  }
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST(ConfigCommands, BusSpeedSaveKeepsItsSlotPostedForTheSaveTimeAndSurvivesAReset) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  HostPort host(*card);
  host.PostNext(0x1063, {1});
  const int slot = host.PostNext(0x1064, {});
  EXPECT_EQ(host.Flag(slot), 0x372F);
  // PostNext would post into the slot still being worked on, because the current slot has not
  // moved. This post goes to the slot after it, with the wrap at 24.
  host.Post((slot + 1) % 24, 0x1000, {});  // waits behind it
  // Stepping 49 and then 2 brackets the save time: still posted after 49 periods, done after 51,
  // with the waiting 0x1000 answered by then too.
  test.Step(49);
  EXPECT_EQ(host.Flag(slot), 0x372F);
  EXPECT_EQ(host.CurrentSlot(), slot);
  test.Step(2);
  EXPECT_EQ(host.Flag(slot), 0);
  EXPECT_EQ(host.Flag((slot + 1) % 24), 0);
  // Changed but not saved, so the 1 read after the reset cannot be the live value.
  host.PostNext(0x1063, {0});
  host.SetReg(reg::kDspReset, 0x80);
  test.Step(25);
  EXPECT_EQ(host.Word(addr::kBusSpeed), 1);  // reloaded from the flash
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST(ConfigCommands, FlashReadAnswersSevenWordsInTheSlot) {
  auto card = MakeCard(CardConfig{});
  HostPort host(*card);
  // The two words form the flash address, low half first: 0x1F0000. The answer fills all 14 words
  // of the slot, read here as seven dwords.
  const int slot = host.PostNext(0x10F4, {0x0000, 0x001F});  // the information block
  ASSERT_EQ(host.Flag(slot), 0);
  const std::uint32_t expected[7] = {0x1130, 0x0210, 0, 0, 0xFFFF, 0xFFFF, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(host.Dword(SlotWordAddr(slot, 2 * i)), expected[i]) << i;
  EXPECT_EQ(host.Word(SlotAddr(slot)), 0x10F4);  // the code stays
  const int beyond = host.PostNext(0x10F4, {0xFFF0, 0x001F});  // runs past the end of the flash
  for (int i = 0; i < 7; ++i) EXPECT_EQ(host.Dword(SlotWordAddr(beyond, 2 * i)), 0xFFFFFFFFu) << i;
}

}  // namespace
}  // namespace ro730::card
