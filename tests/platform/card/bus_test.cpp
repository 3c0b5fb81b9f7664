// The remote-I/O bus: the scan word from the modules present, input words, the output image and the output
// modules that take it at the next bus cycle, the bus error, and what a reset clears.
#include <gtest/gtest.h>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

// The card is declared before the two helpers because both are built from a reference to it. The
// second constructor takes a configuration, so a derived fixture can start the card with other
// modules.
class Bus : public ::testing::Test {
 protected:
  Bus() : Bus(CardConfig{}) {}
  explicit Bus(const CardConfig& config) : card_(MakeCard(config)), test_(*card_), host_(*card_) {}

  // Returns the slot's flag right after the post, with no Step between: 0 when the command was
  // taken, otherwise the low 16 bits of a negative result.
  std::uint16_t Post(std::uint16_t code, std::vector<std::uint16_t> words) {
    return host_.Flag(host_.PostNext(code, std::move(words)));
  }
  // Module numbers start at 8 and each word takes two addresses, so module 12 is read at
  // kInputModules + 8.
  std::uint16_t InputWord(int module) { return host_.Word(addr::kInputModules + 2 * (module - 8)); }

  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
};

TEST_F(Bus, DefaultModulesAnswerFromPowerUp) {
  EXPECT_EQ(host_.Word(addr::kScanWord), 0x0003);  // input modules 8 and 9
  EXPECT_EQ(host_.Word(addr::kBusState), 0x0001);
  EXPECT_EQ(test_.OutputModule(0), std::optional<std::uint16_t>(0));
  EXPECT_EQ(test_.OutputModule(1), std::optional<std::uint16_t>(0));
  EXPECT_EQ(test_.OutputModule(2), std::nullopt);
}

TEST_F(Bus, InputsOfPresentModulesShowAtTheNextCycleAndAbsentModulesReadZero) {
  test_.SetModuleInputs(8, 0x1234);
  test_.SetModuleInputs(9, 0x8001);
  test_.SetModuleInputs(12, 0xFFFF);  // no module at 12
  EXPECT_EQ(InputWord(8), 0);
  test_.Step();
  EXPECT_EQ(InputWord(8), 0x1234);
  EXPECT_EQ(InputWord(9), 0x8001);
  EXPECT_EQ(InputWord(12), 0);
  // Bit n of the scan word stands for module 8 + n, so modules 9 and 12 give 0x0012. The 0xFFFF
  // set while module 12 was absent was kept and now shows.
  test_.SetInputModulePresent(12, true);
  test_.SetInputModulePresent(8, false);
  ASSERT_EQ(Post(0x1061, {0}), 0);  // a rescan at once
  EXPECT_EQ(host_.Word(addr::kScanWord), 0x0012);
  EXPECT_EQ(InputWord(12), 0xFFFF);
  EXPECT_EQ(InputWord(8), 0);
}

TEST_F(Bus, OutputImageIsWrittenAtOnceAndPresentModulesTakeItAtTheNextCycle) {
  ASSERT_EQ(Post(0x1062, {1, 0x00F0}), 0);
  ASSERT_EQ(Post(0x1062, {5, 0xABCD}), 0);  // no module at group 5: the image still keeps it
  EXPECT_EQ(host_.Word(addr::kOutputImage + 2), 0x00F0);
  EXPECT_EQ(host_.Word(addr::kOutputImage + 10), 0xABCD);
  EXPECT_EQ(test_.OutputModule(1), std::optional<std::uint16_t>(0));
  test_.Step();
  EXPECT_EQ(test_.OutputModule(1), std::optional<std::uint16_t>(0x00F0));
  EXPECT_EQ(test_.OutputModule(5), std::nullopt);
  test_.SetOutputModulePresent(5, true);
  test_.Step();
  EXPECT_EQ(test_.OutputModule(5), std::optional<std::uint16_t>(0xABCD));
  // Groups run from 0 to 7, so 8 is refused.
  EXPECT_EQ(Post(0x1062, {8, 1}), static_cast<std::uint16_t>(result::kNotAllowed & 0xFFFF));
}

TEST_F(Bus, BusErrorSilencesTheScanAndFreezesTheInputs) {
  test_.SetModuleInputs(8, 0x0011);
  test_.Step();
  // The error comes before the new input and the post, so 0x0011 is the last value a working cycle
  // read. The output image still takes 0x0F0F, which is why it reaches module 0 in the first cycle
  // after the error ends.
  test_.SetBusError(true);
  test_.SetModuleInputs(8, 0x0022);
  ASSERT_EQ(Post(0x1062, {0, 0x0F0F}), 0);
  test_.Step();
  EXPECT_EQ(host_.Word(addr::kBusState), 0x0003);
  EXPECT_EQ(host_.Word(addr::kScanWord), 0);
  EXPECT_EQ(InputWord(8), 0x0011);
  EXPECT_EQ(test_.OutputModule(0), std::optional<std::uint16_t>(0));  // nothing reaches the modules
  test_.SetBusError(false);
  test_.Step();
  EXPECT_EQ(host_.Word(addr::kBusState), 0x0001);
  EXPECT_EQ(host_.Word(addr::kScanWord), 0x0003);
  EXPECT_EQ(InputWord(8), 0x0022);
  EXPECT_EQ(test_.OutputModule(0), std::optional<std::uint16_t>(0x0F0F));
}

TEST_F(Bus, AResetClearsTheOutputsAndKeepsTheInputsFollowingTheModules) {
  test_.SetModuleInputs(9, 0x0707);
  ASSERT_EQ(Post(0x1062, {0, 0x5555}), 0);
  test_.Step();
  ASSERT_EQ(test_.OutputModule(0), std::optional<std::uint16_t>(0x5555));
  host_.SetReg(reg::kDspReset, 0x80);
  test_.Step(25);
  EXPECT_EQ(host_.Word(addr::kOutputImage), 0);
  EXPECT_EQ(test_.OutputModule(0), std::optional<std::uint16_t>(0));
  EXPECT_EQ(InputWord(9), 0x0707);
}

class DescribedBus : public Bus {
 protected:
  // Static because it runs in the constructor's initializer list, before the Bus base exists.
  // Input bit n is module 8 + n and output bit n is group n, so 0x12 gives 9 and 12, and 0x80
  // gives 7.
  static CardConfig Modules() {
    CardConfig c;
    c.input_modules = 0x12;   // modules 9 and 12
    c.output_modules = 0x80;  // group 7
    return c;
  }
  DescribedBus() : Bus(Modules()) {}
};

TEST_F(DescribedBus, ScanWordNamesTheDescribedModules) {
  EXPECT_EQ(host_.Word(addr::kScanWord), 0x0012);
  EXPECT_EQ(test_.OutputModule(0), std::nullopt);
  EXPECT_EQ(test_.OutputModule(7), std::optional<std::uint16_t>(0));
}

}  // namespace
}  // namespace ro730::card
