// The data buffer end to end: a position table filled, run and latched on an axis, and both firmware images
// carried to the card through the buffer the way the firmware update program does it (image file written by
// the packer's code, loaded and decrypted, sent in pieces of five, programmed, polled), then the card reset
// and the new versions read.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/time.h"
#include "tests/system/buffer/machine_fixture.h"
#include "utilities/fwupdate/image_file.h"

namespace ro730::system_testing {
namespace {

constexpr std::uint32_t kInfoBlock = 0x1F0000;
constexpr std::uint32_t kFpgaRegion = 0x100000;

class DataBuffer : public MachineTest {
 protected:
  void Configure(card::CardConfig* config) override {
    const char* base = std::getenv("RO730_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(base != nullptr ? base : "/tmp/ro730_buffer_system") /
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (folder_.empty()) {  // a second boot of the same test keeps the flash file
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
    }
    folder_ = folder;
    config->flash_path = (folder / "flash.bin").string();
  }

  // The loader's sending loop: pieces of five, a busy card (ERROR_RTC_TIMEOUT) answered by sending again after
  // 1 ms, the last piece marked.
  std::int16_t SendImage(std::uint16_t type, const std::vector<std::uint32_t>& words, std::uint16_t dataKind) {
    std::size_t i = 0;
    while (words.size() - i > 5) {
      const std::int16_t r = ro730_buffer_continue(0, 1, type, 5, 0, &words[i], dataKind);
      if (r == ERROR_RTC_TIMEOUT) {
        os::Sleep(1);
        continue;
      }
      if (r != SUCCESS_NO_ERROR) return r;
      i += 5;
    }
    return ro730_buffer_continue(0, 1, type, static_cast<std::uint16_t>(words.size() - i), 1, &words[i], dataKind);
  }

  // Starts programming and polls every 500 ms for at most 60 polls.
  std::int16_t Program(std::uint16_t type) {
    const std::int16_t started = ro730_buffer_start(0, 1, type, 0, 0, 1, 0);
    if (started != SUCCESS_NO_ERROR) return started;
    for (int tick = 0; tick < 60; ++tick) {
      const std::int16_t done = ro730_dpram_cmd_done_check(0);
      if (done != -32753) return done;
      os::Sleep(500);
    }
    return ERROR_RTC_TIMEOUT;
  }

  std::vector<std::int32_t> Flash(std::uint32_t location) {
    std::vector<std::int32_t> words(7);
    EXPECT_EQ(ro730_flash_get(0, location, words.data()), SUCCESS_NO_ERROR);
    return words;
  }

  // An image written and read back through the image file, as the update program loads it.
  fwupdate::FirmwareImage ThroughImageFile(fwupdate::ImageType type, const std::vector<std::uint8_t>& plain) {
    const std::string path = (folder_ / "image.bin").string();
    std::string error;
    const fwupdate::ContainerSettings settings;
    EXPECT_EQ(fwupdate::WriteImageFile(path, type, plain, fwupdate::FileIdFromString("0110020261218120000"),
                                       settings, &error),
              fwupdate::kFwDone)
        << error;
    fwupdate::FirmwareImage image;
    EXPECT_EQ(fwupdate::LoadImageFile(path, settings, &image, &error), fwupdate::kFwDone) << error;
    EXPECT_EQ(image.type, type);
    return image;
  }

  std::filesystem::path folder_;
};

// The DSP image's text records " 0x%08X\r\n" back into words.
std::vector<std::uint32_t> DspWords(const std::vector<std::uint8_t>& text) {
  std::vector<std::uint32_t> words;
  const std::string s(text.begin(), text.end());
  for (std::size_t at = 0; at + 11 <= s.size(); at += 13) {
    words.push_back(static_cast<std::uint32_t>(std::stoul(s.substr(at + 3, 8), nullptr, 16)));
  }
  return words;
}

// FPGA bytes four to a word, little-endian, the last word filled with zero bytes.
std::vector<std::uint32_t> FpgaWords(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
  return words;
}

TEST_F(DataBuffer, PositionTableIsFilledRunAndLatched) {
  const float table[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  // The latch of axis 2 enabled through the raw command (DSP_CMD_LATCH_CONFIG: axis index, enable, edge).
  ASSERT_EQ(ro730_rtc_cmd_set(0, 0x10A7, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_initial(0, 0x04, 5, 12), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_continue(0, 0x04, 5, 5, 0, table, 1), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_continue(0, 0x04, 5, 5, 0, table + 5, 1), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_continue(0, 0x04, 5, 2, 1, table + 10, 1), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_start(0, 0x04, 5, 12, 0, 1, 1), SUCCESS_NO_ERROR);  // absolute positions
  card().Step(4);
  card().LatchEdge(2);
  card().Step(20);
  EXPECT_EQ(card().ReadF32(1104 + 128 * 2), 120.0f);  // the command followed the table to its end
  std::uint16_t count = 0;
  std::int32_t value1 = -1;
  std::int32_t value6 = 0;
  float values[5] = {};
  ASSERT_EQ(ro730_buffer_get_ltc(0, 0x04, &count, &value1, values, &value6), SUCCESS_NO_ERROR);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(value1, 3);  // the index of the table value running at the latch: the fourth, 40
  EXPECT_GT(values[0], 10.0f);  // the encoder latched on its way to 40, behind the command
  EXPECT_LE(values[0], 40.0f);
  EXPECT_EQ(ro730_buffer_release(0, 0x04, 5), SUCCESS_NO_ERROR);
}

TEST_F(DataBuffer, AppendBeyondTheSizeIsRefusedByTheDsp) {
  const std::int32_t data[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(ro730_buffer_initial(0, 0x01, 4, 4), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_buffer_continue(0, 0x01, 4, 5, 1, data, 2), -31301);  // -2301 moved into the DSP range
}

TEST_F(DataBuffer, DspAndFpgaImagesAreProgrammedAndTheirVersionsShowAfterTheReset) {
  std::uint16_t dsp = 0;
  std::uint16_t fpga = 0;
  ASSERT_EQ(ro730_get_dsp_version(0, &dsp), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_get_firmware_version(0, &fpga), SUCCESS_NO_ERROR);

  std::vector<std::uint32_t> dspWords(1234);
  for (std::size_t i = 0; i < dspWords.size(); ++i) dspWords[i] = static_cast<std::uint32_t>(0x9E3779B9u * (i + 1));
  const fwupdate::FirmwareImage dspImage =
      ThroughImageFile(fwupdate::ImageType::kDsp, fwupdate::FormatDspImage(dspWords));
  ASSERT_EQ(DspWords(dspImage.bytes), dspWords);
  ASSERT_EQ(ro730_buffer_initial(0, 1, 2, static_cast<std::uint32_t>(dspWords.size())), SUCCESS_NO_ERROR);
  ASSERT_EQ(SendImage(2, dspWords, 1), SUCCESS_NO_ERROR);
  ASSERT_EQ(Program(2), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_release(0, 1, 2), SUCCESS_NO_ERROR);

  std::vector<std::uint8_t> fpgaBytes(1001);
  for (std::size_t i = 0; i < fpgaBytes.size(); ++i) fpgaBytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const fwupdate::FirmwareImage fpgaImage = ThroughImageFile(fwupdate::ImageType::kFpga, fpgaBytes);
  ASSERT_EQ(fpgaImage.bytes, fpgaBytes);
  ASSERT_EQ(ro730_buffer_reinit(0, 1, 1), SUCCESS_NO_ERROR);
  ASSERT_EQ(SendImage(1, FpgaWords(fpgaImage.bytes), 2), SUCCESS_NO_ERROR);
  ASSERT_EQ(Program(1), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_buffer_release(0, 1, 1), SUCCESS_NO_ERROR);

  // The flash holds both images; the running versions change only at the reset.
  const std::vector<std::int32_t> info = Flash(kInfoBlock);
  EXPECT_EQ(info[0], dsp + 1);
  EXPECT_EQ(info[1], fpga + 1);
  EXPECT_EQ(info[2], static_cast<std::int32_t>(4 * dspWords.size()));
  EXPECT_EQ(static_cast<std::uint32_t>(Flash(0)[0]), dspWords[0]);
  EXPECT_EQ(static_cast<std::uint32_t>(Flash(4 * 1233)[0]), dspWords[1233]);
  EXPECT_EQ(static_cast<std::uint32_t>(Flash(kFpgaRegion)[0]), FpgaWords(fpgaBytes)[0]);
  std::uint16_t now = 0;
  ASSERT_EQ(ro730_get_dsp_version(0, &now), SUCCESS_NO_ERROR);
  EXPECT_EQ(now, dsp);

  ASSERT_EQ(ro730_reset(0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_get_dsp_version(0, &now), SUCCESS_NO_ERROR);
  EXPECT_EQ(now, dsp + 1);
  ASSERT_EQ(ro730_get_firmware_version(0, &now), SUCCESS_NO_ERROR);
  EXPECT_EQ(now, fpga + 1);

  // The flash outlives the machine: the next boot runs the programmed versions.
  ASSERT_EQ(ro730_close(0), SUCCESS_NO_ERROR);
  os::ShutDownMachine();
  library::ClearCardTable();
  std::uint16_t count = 0;
  ASSERT_EQ(ro730_scan(&count, nullptr), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_open(0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_get_dsp_version(0, &now), SUCCESS_NO_ERROR);
  EXPECT_EQ(now, dsp + 1);
  EXPECT_EQ(static_cast<std::uint32_t>(Flash(4 * 1233)[0]), dspWords[1233]);
}

TEST_F(DataBuffer, AFailedProgrammingRunIsReportedByThePoll) {
  card().SetFlashFailure(true);
  const std::vector<std::uint32_t> words = {1, 2, 3};
  ASSERT_EQ(ro730_buffer_initial(0, 1, 2, 3), SUCCESS_NO_ERROR);
  ASSERT_EQ(SendImage(2, words, 1), SUCCESS_NO_ERROR);
  EXPECT_EQ(Program(2), -2302);
}

}  // namespace
}  // namespace ro730::system_testing
