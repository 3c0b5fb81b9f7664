// The remote-I/O bus end to end: the scan of the default machine's modules, inputs set on a module, outputs
// written, read back from the output image and changed bit by bit, and the bus speed set and saved.
#include <optional>

#include "tests/system/buffer/machine_fixture.h"

namespace ro730::system_testing {
namespace {

constexpr int kInputWords = 784;   // module m at 784 + 2(m - 8)
constexpr int kOutputImage = 800;  // group g at 800 + 2g

using RemoteIoBus = MachineTest;

TEST_F(RemoteIoBus, ScanFindsTheDefaultMachinesInputModules) {
  std::uint16_t mask = 0;
  ASSERT_EQ(ro730_scan_Divod_DI(0, &mask), SUCCESS_NO_ERROR);
  EXPECT_EQ(mask, 0x0003);  // input modules at 8 and 9
  card().SetInputModulePresent(8, false);
  card().SetInputModulePresent(12, true);
  card().Step();  // the next bus cycle scans again
  ASSERT_EQ(ro730_scan_Divod_DI(0, &mask), SUCCESS_NO_ERROR);
  EXPECT_EQ(mask, 0x0012);
}

TEST_F(RemoteIoBus, InputsSetOnAModuleAreRead) {
  card().SetModuleInputs(9, 0x8421);
  card().Step();
  EXPECT_EQ(card().ReadWord(kInputWords + 2 * (9 - 8)), 0x8421);
  std::uint16_t bits = 0;
  ASSERT_EQ(ro730_get_Divod_DI(0, 9, &bits), SUCCESS_NO_ERROR);
  EXPECT_EQ(bits, 0x8421);
  ASSERT_EQ(ro730_get_Divod_DI(0, 8, &bits), SUCCESS_NO_ERROR);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(ro730_get_Divod_DI(0, 16, &bits), ERROR_INVALID_DIVOD_SA_GROUP_ADDRESS);
}

TEST_F(RemoteIoBus, OutputsReachTheImageAndReadBack) {
  ASSERT_EQ(ro730_set_Divod_DO(0, 1, 0x00F0), SUCCESS_NO_ERROR);
  EXPECT_EQ(card().ReadWord(kOutputImage + 2), 0x00F0);
  ASSERT_EQ(ro730_set_Divod_DO_bit(0, 1, 4, 0), SUCCESS_NO_ERROR);
  ASSERT_EQ(ro730_set_Divod_DO_bit(0, 1, 15, 1), SUCCESS_NO_ERROR);
  EXPECT_NE(card().OutputModule(1), std::optional<std::uint16_t>(0x80E0));
  card().Step();  // the module takes the word at the next bus cycle
  EXPECT_EQ(card().OutputModule(1), std::optional<std::uint16_t>(0x80E0));
  EXPECT_EQ(card().ReadWord(kOutputImage + 2), 0x80E0);
  std::uint16_t word = 0;
  ASSERT_EQ(ro730_get_Divod_DO(0, 1, &word), SUCCESS_NO_ERROR);
  EXPECT_EQ(word, 0x80E0);
  ASSERT_EQ(ro730_get_Divod_DI(0, 1, &word), SUCCESS_NO_ERROR);  // groups 0..7 read the output image
  EXPECT_EQ(word, 0x80E0);
  ASSERT_EQ(ro730_get_Divod_DO(0, 0, &word), SUCCESS_NO_ERROR);
  EXPECT_EQ(word, 0);
}

TEST_F(RemoteIoBus, SpeedIsSetAndItsSaveConfirmed) {
  EXPECT_EQ(ro730_set_Divod_speed(0, 2), ERROR_INVALID_DIVOD_SPEED);
  ASSERT_EQ(ro730_set_Divod_speed(0, 1), SUCCESS_NO_ERROR);
  EXPECT_EQ(ro730_save_Divod_speed(0), SUCCESS_NO_ERROR);
  std::int32_t info[7] = {};
  ASSERT_EQ(ro730_flash_get(0, 0x1F0000, info), SUCCESS_NO_ERROR);
  EXPECT_EQ(info[6], 1);  // the speed kept in the flash's information block
}

TEST_F(RemoteIoBus, ARefusedSaveIsReportedAsAFailure) {
  card().RefuseCode(0x1064, 1, 0xF829);  // -2007
  EXPECT_EQ(ro730_save_Divod_speed(0), -31007);
  EXPECT_EQ(ro730_save_Divod_speed(0), SUCCESS_NO_ERROR);  // the ring goes on
}

}  // namespace
}  // namespace ro730::system_testing
