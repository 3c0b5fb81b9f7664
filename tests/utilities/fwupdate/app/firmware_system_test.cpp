// Dadidoz's dialog on the simulated machine: image files made with the container code are loaded, sent through
// the library (bound by ordinal), the driver and the simulated card, programmed into its flash, and the card
// reset; the dialog then shows the new versions.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/machine/machine.h"
#include "platform/ui/message_service.h"
#include "platform/ui/screenshot.h"
#include "tests/utilities/fwupdate/app/dialog_support.h"
#include "utilities/fwupdate/app/firmware_dlg.h"

namespace ro730::fwupdate::testing {
namespace {

// One card whose flash programs quickly (the card's own programming times are seconds of DSP time).
bool UseQuickFlashMachine() {
  const char* base = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path folder = std::filesystem::path(base != nullptr ? base : "/tmp/ro730_fwupdate_system");
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "quick_flash.ini";
  // The two versions are the ones the dialog must show before any programming. The temporary
  // stream closes here, so the file is complete before its path is published.
  std::ofstream(file) << "[Card0]\nSwitchNumber = 0\nDSPVersion = 0x1130\nFPGAVersion = 0x0210\n"
                         "dsp_flash_ms = 150\nfpga_flash_ms = 50\n";
  // The last argument replaces a value already present in the environment, so the test does not
  // run on another machine file.
  setenv("RO730_MACHINE", file.c_str(), 1);
  setenv("RO730_WINDIR", (folder / "windows").c_str(), 1);
  return true;
}

// Initialised before main() runs, and so before SetUp() first calls Import().
const bool kMachine = UseQuickFlashMachine();

class FirmwareSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kMachine);
    EnsureApp();
    // Import() is the real library, shared by all tests in this program; without it no later check
    // means anything, so the test ends here.
    ASSERT_TRUE(Import().loaded()) << Import().error();
    std::uint16_t count = 0;
    ASSERT_EQ(Import().ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
    const machine::BootReport report = machine::LastBootReport();
    // The boot problems are joined into one line only to explain a failure of the check below.
    std::string why;
    for (const std::string& line : report.problems) why += line + "; ";
    ASSERT_GT(report.cards_started, 0) << "the simulated card did not start: " << why;
  }

  // The program closes no card; the next test's dialog opens it again.
  void TearDown() override { Import().ro730_close(0); }

  // Loads and programs one image file, waiting for the run's end.
  void Program(FirmwareDlg& dialog, const std::string& path) {
    messages_.AnswerNextFile(QString::fromStdString(path));
    dialog.Item<ui::Button>(kIdcLoadFile)->Click();
    ASSERT_TRUE(dialog.GetDlgItem(kIdcFlash)->isEnabled()) << dialog.Status2();
    dialog.Item<ui::Button>(kIdcFlash)->Click();
    ASSERT_TRUE(dialog.RunInProgress()) << dialog.Status2();
    // The error text ends the wait too, so a failed run is reported at once instead of after the
    // full limit of 60000.
    ASSERT_TRUE(PumpUntil([&] { return !dialog.RunInProgress() || dialog.Status1() == "Error Message"; }, 60000));
    EXPECT_EQ(dialog.Status2(), "Flash programming successfully!");
    EXPECT_EQ(dialog.Status1(), "");
  }

  ui::ScriptedMessages messages_;
};

TEST_F(FirmwareSystemTest, BothImagesAreProgrammedAndTheNewVersionsShowAfterTheReset) {
  FirmwareDlg dialog(Import(), ContainerSettings{}, FirmwareDlgTiming{20, 20});
  dialog.Create(nullptr);
  ASSERT_EQ(dialog.Status1(), "") << dialog.Status2();
  ASSERT_EQ(dialog.CardInUse(), 0);
  EXPECT_EQ(dialog.GetDlgItemText(kIdcDspVersion), " 0x1130");
  EXPECT_EQ(dialog.GetDlgItemText(kIdcFirmwareVersion), " 0x210");

  // 1234 words travel as 246 pieces of five and a last one of four.
  Program(dialog, WriteImage("dsp.bin", ImageType::kDsp, FormatDspImage(CountingWords(1234))));
  // 1001 bytes are no whole number of words: 250 full words and one byte, which is padded to make
  // word 251.
  std::vector<std::uint8_t> fpga(1001);
  // The cast wraps modulo 256: index 36 gives 255, index 37 gives 262 - 256 = 6. Neighbouring
  // bytes differ, so the image is not uniform.
  for (std::size_t i = 0; i < fpga.size(); ++i) fpga[i] = static_cast<std::uint8_t>(i * 7 + 3);
  Program(dialog, WriteImage("fpga.bin", ImageType::kFpga, fpga));
  EXPECT_EQ(dialog.GetDlgItemText(kIdcDspVersion), " 0x1130") << "the card runs its old images until the reset";

  dialog.Item<ui::Button>(kIdcResetCard)->Click();
  EXPECT_EQ(dialog.Status1(), "") << dialog.Status2();
  // Each version is one above the value in the settings file, and it is read again by the reset,
  // with no new dialog needed.
  EXPECT_EQ(dialog.GetDlgItemText(kIdcDspVersion), " 0x1131");
  EXPECT_EQ(dialog.GetDlgItemText(kIdcFirmwareVersion), " 0x211");
  EXPECT_TRUE(messages_.Boxes().empty());

  dialog.show();
  // The status timer copies the texts into the bar; without this wait the screenshot could still
  // show the text of the last run.
  ASSERT_TRUE(PumpUntil([&] { return dialog.GetStatusBar()->Text(1) == ""; }, 2000));
  const QString shot = ui::SaveScreenshot(&dialog, "dadidoz_firmware_dialog");
  EXPECT_FALSE(shot.isEmpty());
  EXPECT_TRUE(std::filesystem::exists(shot.toStdString()));
  dialog.Dispatch(ui::kIdCancel, ui::Notify::kClicked);
}

TEST_F(FirmwareSystemTest, AnImageOfAnotherKeyIsRefusedAndNothingReachesTheCard) {
  FirmwareDlg dialog(Import(), ContainerSettings{}, FirmwareDlgTiming{20, 20});
  dialog.Create(nullptr);
  ContainerSettings other;
  other.keyString = "not_the_key";
  // Program() cannot be used here, since it asserts that Flash becomes enabled, and this load must
  // leave it disabled.
  messages_.AnswerNextFile(
      QString::fromStdString(WriteImage("other.bin", ImageType::kDsp, FormatDspImage(CountingWords(8)), other)));
  dialog.Item<ui::Button>(kIdcLoadFile)->Click();
  EXPECT_EQ(dialog.Status2(), "Error occures in OpenFile");
  EXPECT_FALSE(dialog.GetDlgItem(kIdcFlash)->isEnabled());
  EXPECT_FALSE(dialog.RunInProgress());
  dialog.Dispatch(ui::kIdCancel, ui::Notify::kClicked);
}

}  // namespace
}  // namespace ro730::fwupdate::testing
