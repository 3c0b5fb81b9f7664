/*
 * Checks how an INI text becomes a machine of cards and axes, and how bad text is refused. The
 * fixture writes each text to a scratch file, which is then read either directly by path or
 * through the RO730_MACHINE variable, with the built-in machine as the fallback when that is
 * unset. The variable belongs to the whole process, so the tests that touch it leave it unset.
 * Rejected texts are rows of one table, each paired with the part of the error message it must
 * produce.
 */
#include "platform/machine/machine_description.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/os/test_folder.h"

namespace ro730::machine {
namespace {

class MachineDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = os::testing::ScratchFolder();
  }
  // The stream is a temporary, so the file is flushed and closed before the path is returned. The
  // name is fixed: a second call in the same folder replaces the first text.
  std::string Write(const std::string& text) {
    std::string path = (folder_ / "machine.ini").string();
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path folder_;
};

TEST_F(MachineDescriptionTest, DefaultIsOneCardSwitchZero) {
  MachineDescription machine = DefaultMachineDescription();
  ASSERT_EQ(machine.cards.size(), 1u);
  const CardDescription& card = machine.cards[0];
  EXPECT_EQ(card.switch_number, 0);
  EXPECT_EQ(card.pcb, (Version{1, 2}));
  EXPECT_EQ(card.pld, (Version{2, 3}));
  EXPECT_EQ(card.dsp_version, 0x1130);
  EXPECT_EQ(card.fpga_version, 0x0210);
  EXPECT_EQ(card.axes.size(), 6u);
  EXPECT_EQ(card.mailbox_service, MailboxService::kImmediate);
  EXPECT_TRUE(card.faults.empty());
  // With no file named, loading must fall back to the same single card and say so in its source.
  unsetenv("RO730_MACHINE");
  std::string error;
  auto loaded = LoadMachineDescription(&error);
  ASSERT_TRUE(loaded.has_value()) << error;
  EXPECT_EQ(loaded->source, "built-in default");
  EXPECT_EQ(loaded->cards.size(), 1u);
}

// Card sections are numbered by bus position, independent of the switch number. A value in
// [Machine] serves each card that does not set its own: the second card takes the time scale 2.5,
// while the first overrides it with 1. Section names, keys and fault names are matched without
// regard to case.
TEST_F(MachineDescriptionTest, SeveralCardsWithMachineDefaultsAndRawValues) {
  std::string path = Write(
      "[Machine]\n"
      "TimeScale = 2.5\n"
      "MailboxService = Period\n"
      "[Card1]\n"
      "SwitchNumber = 9\n"
      "PLDVersion = 14.1\n"
      "DSPVersion = 0x111F\n"
      "Faults = DSP_not_ready, missing_cardid\n"
      "BootTime = 40\n"
      "InputModules = 9, 12\n"
      "[Card0]\n"
      "SwitchNumber = 3\n"
      "TimeScale = 1\n"
      "OutputModules =\n"
      "[card0.axis2]\n"
      "PlantTimeConstant = 8\n"
      "LimitMinus = -5\n"
      "LimitPlus = 5\n"
      "Friction = 0.1\n");
  setenv("RO730_MACHINE", path.c_str(), 1);
  std::string error;
  auto machine = LoadMachineDescription(&error);
  // Unset before the first assertion, since a failing ASSERT leaves the test at once and would
  // pass the variable on to later tests.
  unsetenv("RO730_MACHINE");
  ASSERT_TRUE(machine.has_value()) << error;
  EXPECT_EQ(machine->source, path);
  ASSERT_EQ(machine->cards.size(), 2u);
  const CardDescription& first = machine->cards[0];  // bus order, not file order
  const CardDescription& second = machine->cards[1];
  EXPECT_EQ(first.bus_position, 0);
  EXPECT_EQ(first.switch_number, 3);
  EXPECT_EQ(first.time_scale, 1.0);
  EXPECT_EQ(first.mailbox_service, MailboxService::kPerPeriod);
  // A key with an empty value means an empty list, not the default modules.
  EXPECT_TRUE(first.output_modules.empty());
  EXPECT_EQ(first.axes[2].plant_time_constant, 8.0);
  EXPECT_EQ(first.axes[2].limit_minus, -5);
  // A key with no field of its own is kept as text under its lower-case name.
  EXPECT_EQ(first.axes[2].raw.at("friction"), "0.1");
  // Axis 2 was given 8; its neighbour keeps the default of 4.
  EXPECT_EQ(first.axes[1].plant_time_constant, 4.0);
  EXPECT_EQ(second.bus_position, 1);
  EXPECT_EQ(second.switch_number, 9);
  EXPECT_EQ(second.time_scale, 2.5);
  // A version is two integers, not a decimal fraction: 14.1 gives major 14 and minor 1.
  EXPECT_EQ(second.pld, (Version{14, 1}));
  EXPECT_EQ(second.dsp_version, 0x111F);
  EXPECT_TRUE(second.HasFault("dsp_not_ready"));
  EXPECT_TRUE(second.HasFault("missing_cardid"));
  EXPECT_EQ(second.input_modules, (std::vector<int>{9, 12}));
  EXPECT_EQ(second.Raw("BOOTTIME").value_or(""), "40");
  EXPECT_FALSE(second.Raw("nothing").has_value());
}

// A file without cards is valid and gives none; the default card is not filled in.
TEST_F(MachineDescriptionTest, NoCardSectionsIsAnEmptyMachine) {
  std::string error;
  auto machine = ParseMachineDescription(Write("[Machine]\nTimeScale=1\n"), &error);
  ASSERT_TRUE(machine.has_value()) << error;
  EXPECT_TRUE(machine->cards.empty());
}

// Cards are told apart by bus position, so equal switch numbers are legal, unlike a repeated
// section.
TEST_F(MachineDescriptionTest, DuplicateSwitchNumbersAreAllowed) {
  std::string error;
  auto machine = ParseMachineDescription(Write("[Card0]\nSwitchNumber=2\n[Card1]\nSwitchNumber=2\n"), &error);
  ASSERT_TRUE(machine.has_value()) << error;
  EXPECT_EQ(machine->cards[0].switch_number, machine->cards[1].switch_number);
}

// One rejected text with a fragment of its error. Some fragments include the whole explanation,
// others only the key and the quoted value.
struct BadCase {
  const char* text;
  const char* expected;  // part of the error
};

class BadDescriptionTest : public MachineDescriptionTest, public ::testing::WithParamInterface<BadCase> {};

// Besides being refused, the error must contain the row's fragment and the path of the file, so a
// user can find the faulty entry.
TEST_P(BadDescriptionTest, RejectedWithClearError) {
  std::string error;
  std::string path = Write(GetParam().text);
  EXPECT_FALSE(ParseMachineDescription(path, &error).has_value());
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// Many rows sit just past a limit: switch number 16 where 15 is the highest, minor version 0 where
// 1 is the lowest, and 0x10000, one more than 16 bits hold. 3000000000 exceeds the signed 32-bit
// maximum of 2147483647. Equal axis limits are refused too, because the minus limit must be
// strictly lower.
INSTANTIATE_TEST_SUITE_P(
    Table, BadDescriptionTest,
    ::testing::Values(
        BadCase{"[Card0]\nSwitchNumber=16\n", "[Card0] SwitchNumber = '16': expected an integer 0..15"},
        BadCase{"[Card0]\nSwitchNumber=-1\n", "SwitchNumber = '-1'"},
        BadCase{"[Card0]\nSwitchNumber=1x\n", "SwitchNumber = '1x'"},
        BadCase{"[Card0]\nPCBVersion=4.1\n", "PCBVersion = '4.1': expected <major 0..3>.<minor 1..4>"},
        BadCase{"[Card0]\nPCBVersion=1.0\n", "PCBVersion = '1.0'"},
        BadCase{"[Card0]\nPLDVersion=2\n", "PLDVersion = '2'"},
        BadCase{"[Card0]\nDSPVersion=0x10000\n", "DSPVersion = '0x10000'"},
        BadCase{"[Card0]\nFaults=dsp_not_ready, melted\n", "Faults = 'dsp_not_ready, melted'"},
        BadCase{"[Card0]\nInputModules=7\n", "InputModules = '7'"},
        BadCase{"[Card0]\nOutputModules=8\n", "OutputModules = '8'"},
        BadCase{"[Machine]\nTimeScale=0\n", "[Machine] TimeScale = '0': expected a number above 0"},
        BadCase{"[Machine]\nTimeScale=fast\n", "TimeScale = 'fast'"},
        BadCase{"[Machine]\nMailboxService=sometimes\n", "MailboxService = 'sometimes'"},
        BadCase{"[Machine]\nInterruptLine=0\n", "InterruptLine = '0'"},
        BadCase{"[Card16]\n", "[Card16]: unknown section"},
        BadCase{"[Cards]\n", "[Cards]: unknown section"},
        BadCase{"[Card0]\n[Card0.Axis6]\n", "[Card0.Axis6]: unknown section"},
        BadCase{"[Card0]\n[CARD0]\n", "described twice"},
        BadCase{"[Card1.Axis0]\nHomePosition=1\n", "axis of a card that has no [Card1] section"},
        BadCase{"[Card0]\n[Card0.Axis0]\nLimitPlus=5\nLimitMinus=5\n", "LimitMinus = '5': must lie below LimitPlus"},
        BadCase{"[Card0]\n[Card0.Axis0]\nHomePosition=3000000000\n", "HomePosition = '3000000000'"},
        BadCase{"[Card0]\n[Card0.Axis0]\nPlantTimeConstant=-1\n", "PlantTimeConstant = '-1'"}));

// A named file that does not exist is reported, not replaced by the built-in default.
TEST_F(MachineDescriptionTest, MissingFileIsAnError) {
  std::string error;
  EXPECT_FALSE(ParseMachineDescription((folder_ / "none.ini").string(), &error).has_value());
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

}  // namespace
}  // namespace ro730::machine
