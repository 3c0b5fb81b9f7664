// The machine's default card model: a card description becomes the simulated card's configuration, and the
// card it makes answers with the described identity on its ports.
#include "platform/machine/card_models.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"

namespace ro730::machine {
namespace {

std::uint16_t BitReverse4(std::uint16_t v) {
  return static_cast<std::uint16_t>(((v & 1) << 3) | ((v & 2) << 1) | ((v & 4) >> 1) | ((v & 8) >> 3));
}

TEST(CardModels, DescriptionFieldsReachTheCardConfiguration) {
  CardDescription d;
  d.switch_number = 9;
  d.pcb = {2, 3};
  d.pld = {4, 5};
  d.dsp_version = 0x1144;
  d.fpga_version = 0x0301;
  d.interrupt_line = 5;
  d.time_scale = 8.0;
  d.mailbox_service = MailboxService::kPerPeriod;
  d.axes[2].home_position = -500;
  d.axes[2].limit_plus = 7000;
  d.axes[2].limit_minus = -7000;
  d.axes[2].initial_position = 12.5;
  d.axes[2].plant_time_constant = 2.0;
  card::CardConfig c = CardConfigFromDescription(d);
  EXPECT_EQ(c.switch_number, 9);
  EXPECT_EQ(c.pcb_major, 2);
  EXPECT_EQ(c.pcb_minor, 3);
  EXPECT_EQ(c.pld_major, 4);
  EXPECT_EQ(c.pld_minor, 5);
  EXPECT_EQ(c.dsp_version, 0x1144);
  EXPECT_EQ(c.fpga_version, 0x0301);
  EXPECT_EQ(c.interrupt_line, 5);
  EXPECT_DOUBLE_EQ(c.time_scale, 8.0);
  EXPECT_EQ(c.mailbox_service, card::MailboxService::kPerPeriod);
  EXPECT_DOUBLE_EQ(c.axes[2].home_position, -500);
  EXPECT_DOUBLE_EQ(c.axes[2].plus_limit_position, 7000);
  EXPECT_DOUBLE_EQ(c.axes[2].minus_limit_position, -7000);
  EXPECT_DOUBLE_EQ(c.axes[2].initial_position, 12.5);
  EXPECT_DOUBLE_EQ(c.axes[2].plant_time_constant_ticks, 2.0);
  EXPECT_GT(c.axes[0].max_speed, 0.0f);
  EXPECT_FALSE(c.dsp_not_ready);
  EXPECT_FALSE(c.alive_frozen);
  EXPECT_GE(c.boot_time_ns, 0);
}

TEST(CardModels, PowerUpFaultsReachTheCard) {
  struct Row {
    const char* fault;
    bool not_ready, frozen, never_ready, zero_speed;
  };
  const Row rows[] = {
      {"dsp_not_ready", true, false, false, false},
      {"alive_frozen", false, true, false, false},
      {"never_ready", false, false, true, false},
      {"zero_max_speed", false, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    CardDescription d;
    d.faults.insert(row.fault);
    card::CardConfig c = CardConfigFromDescription(d);
    EXPECT_EQ(c.dsp_not_ready, row.not_ready);
    EXPECT_EQ(c.alive_frozen, row.frozen);
    EXPECT_EQ(c.boot_time_ns < 0, row.never_ready);
    EXPECT_EQ(c.axes[0].max_speed == 0.0f, row.zero_speed);
  }
}

TEST(CardModels, MadeCardReportsItsSwitchNumberOnTheCardWord) {
  CardDescription d;
  d.switch_number = 6;
  std::shared_ptr<kernel::PortDevice> device = MakeSimulatedCard(d);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->BarLength(1), 256u);
  // The switch number stands bit-reversed and inverted in the low four bits of the card word.
  std::uint16_t word = device->PortRead16(0, 0);
  EXPECT_EQ(BitReverse4(static_cast<std::uint16_t>(~word & 0x0F)), 6);
}

TEST(CardModels, FlashFailureAndRemoteModulesReachTheCard) {
  CardDescription d;
  EXPECT_EQ(CardConfigFromDescription(d).input_modules, 0x03);  // modules 8 and 9
  EXPECT_EQ(CardConfigFromDescription(d).output_modules, 0x03); // groups 0 and 1
  EXPECT_FALSE(CardConfigFromDescription(d).flash_failure);
  d.input_modules = {9, 12};
  d.output_modules = {0, 7};
  d.faults.insert("flash_failure");
  card::CardConfig c = CardConfigFromDescription(d);
  EXPECT_EQ(c.input_modules, 0x12);
  EXPECT_EQ(c.output_modules, 0x81);
  EXPECT_TRUE(c.flash_failure);
}

TEST(CardModels, TimingAndSizeSettingsComeFromTheCardSection) {
  CardDescription d;
  d.raw["dsp_flash_ms"] = "120";
  d.raw["fpga_flash_ms"] = "soon";  // not a number: the default stays
  d.raw["boot_ms"] = "-1";
  d.raw["mailbox_latency_ms"] = "5";
  d.raw["watchdog_ms"] = "0";
  d.raw["period_counter_start"] = "65530";
  d.raw["path_buffer_size"] = "0";  // out of range: the default stays
  card::CardConfig c = CardConfigFromDescription(d);
  EXPECT_EQ(c.dsp_program_ns, 120'000'000);
  EXPECT_EQ(c.fpga_program_ns, 500'000'000);
  EXPECT_LT(c.boot_time_ns, 0);
  EXPECT_EQ(c.mailbox_latency_ns, 5'000'000);
  EXPECT_EQ(c.watchdog_ns, 0);
  EXPECT_EQ(c.period_counter_start, 65530);
  EXPECT_EQ(c.path_capacity, 4096u);
  CardDescription plain;
  card::CardConfig defaults = CardConfigFromDescription(plain);
  EXPECT_EQ(defaults.boot_time_ns, 20'000'000);
  EXPECT_EQ(defaults.watchdog_ns, 3'000'000'000);
}

// The state folder: the card section's key first, then RO730_STATE_DIR, else the flash lives in memory only.
TEST(CardModels, FlashFileIsNamedByTheSwitchNumberInTheStateFolder) {
  const char* saved = std::getenv("RO730_STATE_DIR");
  const std::string saved_value = saved ? saved : "";
  ::unsetenv("RO730_STATE_DIR");
  CardDescription d;
  d.switch_number = 5;
  EXPECT_EQ(CardConfigFromDescription(d).flash_path, "");
  ::setenv("RO730_STATE_DIR", "/var/lib/ro730/", 1);
  EXPECT_EQ(CardConfigFromDescription(d).flash_path, "/var/lib/ro730/flash-5.bin");
  d.raw["state_folder"] = "/srv/machine";
  EXPECT_EQ(CardConfigFromDescription(d).flash_path, "/srv/machine/flash-5.bin");
  if (saved) {
    ::setenv("RO730_STATE_DIR", saved_value.c_str(), 1);
  } else {
    ::unsetenv("RO730_STATE_DIR");
  }
}

// A card the machine makes keeps its flash in the described state folder, named by its switch number.
TEST(CardModels, MadeCardKeepsItsFlashInTheStateFolder) {
  const char* base = std::getenv("RO730_TEST_TMP");
  const std::string parent = base && *base ? base : "/tmp";
  std::filesystem::create_directories(parent);  // the per-test folder may not exist yet
  std::string root = parent + "/modelsXXXXXX";
  ASSERT_NE(::mkdtemp(root.data()), nullptr);
  CardDescription d;
  d.switch_number = 11;
  d.raw["state_folder"] = root + "/state";
  auto card = card::MakeCard(CardConfigFromDescription(d));
  card::CardTestInterface test(*card);
  // The bus-speed save writes the flash: post it with flag 1 (executed without a seal check).
  const int slot = test.ReadWord(770);
  test.WriteWord(32 * slot, 0x1064);
  card->PortWrite16(0, 8, static_cast<std::uint16_t>(slot * 32 / 256));
  card->PortWrite16(1, static_cast<std::uint32_t>((slot * 32 + 30) % 256), 1);
  test.Step(60);
  EXPECT_EQ(test.ReadWord(32 * slot + 30), 0);
  struct stat st {};
  EXPECT_EQ(::stat((root + "/state/flash-11.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ro730::machine
