// A program's first steps on the simulated card, through every layer: it binds the library by ordinal (the
// library's attach scans and so boots the machine with the real driver module), then scans and reads the
// card information that the driver published.
#include <gtest/gtest.h>

#include <memory>

#include "library/import/ro730_import.h"
#include "platform/card/pci_card.h"
#include "platform/machine/machine.h"

namespace ro730 {
namespace {

// Cards made from the machine's description: switch number, revisions and version words as described.
std::shared_ptr<kernel::PortDevice> MakeDescribedCard(const machine::CardDescription& description) {
  card::CardConfig config;
  config.switch_number = description.switch_number;
  config.pcb_major = description.pcb.major;
  config.pcb_minor = description.pcb.minor;
  config.pld_major = description.pld.major;
  config.pld_minor = description.pld.minor;
  config.dsp_version = description.dsp_version;
  config.fpga_version = description.fpga_version;
  config.mailbox_service = description.mailbox_service == machine::MailboxService::kPerPeriod
                               ? card::MailboxService::kPerPeriod
                               : card::MailboxService::kInWrite;
  auto device = std::make_shared<card::PciCard>(config);
  device->StartRunner();
  return device;
}

class SpineSystem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { machine::SetCardFactory(MakeDescribedCard); }
};

TEST_F(SpineSystem, ScanFindsTheDefaultCardAndItsRevisions) {
  const Imports& api = Import();
  ASSERT_TRUE(api.loaded()) << api.error();
  ASSERT_TRUE(machine::LastBootReport().booted);
  ASSERT_EQ(machine::LastBootReport().cards_started, 1);

  std::uint16_t count = 0;
  std::uint8_t present[16] = {};
  ASSERT_EQ(api.ro730_scan(&count, present), SUCCESS_NO_ERROR);
  ASSERT_EQ(count, 1);
  for (int card = 0; card < 16; ++card) EXPECT_EQ(present[card], card == 0 ? 1 : 0) << card;

  std::uint8_t cardNo = 0xFF;
  std::uint16_t pcb = 0, pld = 0;
  ASSERT_EQ(api.ro730_get_cardinfo(0, &cardNo, &pcb, &pld), SUCCESS_NO_ERROR);
  EXPECT_EQ(cardNo, 0);
  EXPECT_EQ(pcb, 0x0102);
  EXPECT_EQ(pld, 0x0203);
  EXPECT_EQ(api.ro730_get_cardinfo(1, &cardNo, &pcb, &pld), ERROR_INVALID_SCANNED_INDEX);
  // The card is not open yet: the card-checked exports refuse it.
  EXPECT_EQ(api.ro730_close(0), ERROR_INVALID_CARD_ID);
  EXPECT_EQ(api.ro730_reset(0), ERROR_INVALID_CARD_ID);
}

// Open, versions, reset and close on the real driver.
TEST_F(SpineSystem, OpenResetClose) {
  const Imports& api = Import();
  std::uint16_t count = 0;
  ASSERT_EQ(api.ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  ASSERT_EQ(api.ro730_open(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(api.ro730_open(0), ERROR_DEVICE_OPEN);
  std::uint16_t dsp = 0, fpga = 0;
  EXPECT_EQ(api.ro730_get_dsp_version(0, &dsp), SUCCESS_NO_ERROR);
  EXPECT_EQ(dsp, 0x1130);
  EXPECT_EQ(api.ro730_get_firmware_version(0, &fpga), SUCCESS_NO_ERROR);
  EXPECT_EQ(fpga, 0x0210);
  EXPECT_EQ(api.ro730_reset(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(api.ro730_get_dsp_version(0, &dsp), SUCCESS_NO_ERROR);
  EXPECT_EQ(dsp, 0x1130);
  EXPECT_EQ(api.ro730_close(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(api.ro730_close(0), ERROR_INVALID_CARD_ID);
  // Closed cleanly: it opens again.
  EXPECT_EQ(api.ro730_open(0), SUCCESS_NO_ERROR);
  EXPECT_EQ(api.ro730_close(0), SUCCESS_NO_ERROR);
}

}  // namespace
}  // namespace ro730
