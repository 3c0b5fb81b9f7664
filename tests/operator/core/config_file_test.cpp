/*
 * Saves the operator's settings to an INI file, loads them back, and judges the result by the
 * store, the file's text, the calls recorded by the fake library and the message boxes shown. Each
 * Rig pairs one fake with one store, so loading into a second Rig shows what the file alone
 * carries. Where a test needs a damaged or partial file, it saves a good one first, then edits
 * single keys and only then loads. A refused file must cost one message box and send nothing to
 * the cards.
 */
#include "operator/config_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_motion.h"
#include "platform/os/message_box.h"
#include "platform/os/profile.h"
#include "scratch.h"

namespace ro730::op {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::FakeMotion;

// Keeps message boxes in boxes_ for the length of a test, so that a test can count them and read
// their text.
class ConfigFileTest : public testing::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    boxes_scope_ = std::make_unique<os::ScopedMessageBoxService>(boxes_);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the message box service goes back before the base
    // fixture cleans up.
    boxes_scope_.reset();
    ScratchTest::TearDown();
  }

  // A store on a fake with the given cards, defaults filled in, the log cleared.
  struct Rig {
    // Must be declared before store, which is built from this fake's api; members are initialised
    // in the order of their declaration.
    FakeMotion fake;
    SettingsStore store{fake.api};
    explicit Rig(std::vector<int> cards) {
      fake.cards = cards;
      std::uint8_t present[16] = {};
      // Card numbers index the 16 flags directly, so they must lie in 0 to 15.
      for (int c : cards) present[c] = 1;
      store.InitCards(static_cast<int>(cards.size()), present);
      // The log starts empty here, so that tests can count the calls of a load without those made
      // while the store was set up.
      fake.calls.clear();
    }
  };

  // Tests save through DefaultConfigPath() and look for the result here, so both must name the
  // same file.
  std::filesystem::path DefaultFile() const { return windows_ / "system32" / "RO730_Config.ini"; }

  os::RecordingMessageBoxService boxes_;
  std::unique_ptr<os::ScopedMessageBoxService> boxes_scope_;
};

// Every field the file holds set to a value that is not the default, different per axis.
void FillEverything(SettingsStore& store, int card) {
  for (int axis = 0; axis < kAxesPerCard; ++axis) {
    AxisIoConfig& io = store.Card(card).io[axis];
    // Runs from 11 down to 6 over the six axes and so touches 11, the largest pulse mode a load
    // takes; 12 is refused.
    io.pulseMode = 11 - axis;
    io.encoderMode = axis % 4;
    io.limitLogic = 1;
    io.homeLogic = axis % 2;
    io.nearHomeLogic = 1;
    io.indexLogic = 1;
    // Only axis 2 has soft limits. The other axes get the default limits, since a file leaves out
    // the limit lines of an axis without them and a fresh store could not learn other values.
    io.softLimitsPresent = axis == 2 ? 1 : 0;
    io.softLimitSource = axis == 2 ? 1 : 0;
    io.softLimitPlus = axis == 2 ? 123456 : 1000000;
    io.softLimitMinus = axis == 2 ? -654321 : -1000000;
    io.inpEnable = 1;
    io.inpLogic = 1;
    io.rdyEnable = 1;
    io.rdyLogic = 0;
    io.in3Enable = 1;
    io.in3Logic = 1;
    io.alarmEnable = 1;
    io.alarmLogic = 1;
    io.filterFlags[0] = io.filterFlags[2] = io.filterFlags[4] = 1;
    // The mask must agree with the flags set above: bits 0, 2 and 4 are 1 + 4 + 16 = 0x15.
    io.filterMask = 0x15;
    // Gives 1, 2 or 3, so it is never the default 0 and stays below 4, which a load refuses.
    io.delayTime = static_cast<std::uint16_t>(1 + axis % 3);
    io.intFactorFlags[0] = io.intFactorFlags[10] = 1;
    // Flags 0 and 10 as bits: 1 + 1024 = 0x401, which appears as 1025 in the file and in the call
    // log.
    io.intFactor = 0x401;
    AxisMotionParams& m = store.Card(card).motion[axis];
    m.startVelocity = 100 + axis;
    m.driveVelocity = 2000 + axis;
    m.acceleration = 30000 + axis;
    m.deceleration = 40000 + axis;
    m.jerk = 50000 + axis;
    m.decelRate = 60000 + axis;
    m.outputPulse = -70000 - axis;
  }
}

TEST_F(ConfigFileTest, SaveThenLoadIntoAFreshStoreGivesEveryField) {
  Rig saver({2, 5});
  FillEverything(saver.store, 2);
  FillEverything(saver.store, 5);
  std::string error;
  ASSERT_TRUE(SaveConfig(saver.store, DefaultConfigPath(), &error)) << error;
  ASSERT_TRUE(std::filesystem::exists(DefaultFile()));

  // A second store with its own fake, still at the defaults, so the values compared below can only
  // have come from the file.
  Rig loader({2, 5});
  EXPECT_EQ(LoadConfig(loader.store, DefaultConfigPath()), LoadResult::kLoaded);
  EXPECT_THAT(boxes_.Requests(), IsEmpty());
  for (int card : {2, 5}) {
    for (int axis = 0; axis < kAxesPerCard; ++axis) {
      AxisIoConfig want = saver.store.Card(card).io[axis];
      const AxisIoConfig& got = loader.store.Card(card).io[axis];
      EXPECT_TRUE(SettingsStore::IsSameAxisConfig(got, want)) << card << axis;
      EXPECT_EQ(got.pulseMode, want.pulseMode);
      EXPECT_EQ(got.softLimitsPresent, want.softLimitsPresent);
      EXPECT_EQ(got.softLimitPlus, want.softLimitPlus);
      EXPECT_EQ(got.softLimitMinus, want.softLimitMinus);
      EXPECT_EQ(got.in3Enable, 1);
      EXPECT_EQ(got.in3Logic, 1);
      EXPECT_EQ(got.filterMask, 0x15);
      EXPECT_EQ(got.intFactor, 0x401);
      EXPECT_EQ(got.delayTime, want.delayTime);
      // The field is not set by the test, so a 1 here comes from the store or the load itself.
      EXPECT_EQ(got.applied, 1);
      const AxisMotionParams& wm = saver.store.Card(card).motion[axis];
      const AxisMotionParams& gm = loader.store.Card(card).motion[axis];
      EXPECT_EQ(gm.startVelocity, wm.startVelocity);
      EXPECT_EQ(gm.driveVelocity, wm.driveVelocity);
      EXPECT_EQ(gm.acceleration, wm.acceleration);
      EXPECT_EQ(gm.deceleration, wm.deceleration);
      EXPECT_EQ(gm.jerk, wm.jerk);
      EXPECT_EQ(gm.decelRate, wm.decelRate);
      EXPECT_EQ(gm.outputPulse, wm.outputPulse);
    }
  }
  // Every axis of every card is pushed: 15 calls per axis.
  EXPECT_EQ(loader.fake.calls.size(), 2u * 6 * 15);
  // The comma that ends the prefix keeps out calls whose axis argument merely begins with the
  // digit 1.
  EXPECT_THAT(loader.fake.Calls("ro730_set_pls_cfg(5,1,"), ElementsAre("ro730_set_pls_cfg(5,1,4,1,1)"));
  EXPECT_THAT(loader.fake.Calls("ro730_set_int_factor"), ::testing::Each(::testing::EndsWith(",1025)")));
}

TEST_F(ConfigFileTest, FileLayout) {
  Rig rig({2});
  // Only axis 1 gets soft limits, so one file shows both layouts: axis 0 without the SLIMIT lines
  // and axis 1 with them, between INDEX_LEVEL and INP_EN.
  rig.store.Card(2).io[1].softLimitsPresent = 1;
  ASSERT_TRUE(SaveConfig(rig.store, DefaultConfigPath()));
  const std::string text = ReadAll(DefaultFile());
  // rfind with position 0 can match only at the very start, so nothing may stand before the
  // section line.
  EXPECT_EQ(text.rfind("[CardNo:2]\r\n0-PULSE_MODE=0\r\n0-ENC_MODE=3\r\n0-LMT_LEVEL=0\r\n", 0), 0u) << text;
  EXPECT_THAT(text, HasSubstr("0-INDEX_LEVEL=0\r\n0-INP_EN=0\r\n"));
  // The text is matched to the letter, with the key spelled ALM_LEVE and a blank line after
  // DELAY_TIME and after each motion value. A change to a key name or to the spacing fails here.
  EXPECT_THAT(text, HasSubstr("0-ALM_EN=0\r\n0-ALM_LEVE=0\r\n0-FILTER_MODE=0\r\n0-INT_FACTOR=0\r\n0-DELAY_TIME=0\r\n\r\n"
                              "0-SV=5000\r\n\r\n0-DV=10000\r\n\r\n0-ACC=80000\r\n\r\n0-DEC=80000\r\n\r\n"
                              "0-JERK=500000\r\n\r\n0-DEC_RATE=500000\r\n\r\n0-OUTPUT_PULSE=10000\r\n\r\n1-PULSE_MODE=0\r\n"));
  EXPECT_THAT(text, Not(HasSubstr("0-SLIMIT")));
  EXPECT_THAT(text, HasSubstr("1-INDEX_LEVEL=0\r\n1-SLIMIT_SRC=0\r\n1-SLIMIT_PLUS=1000000\r\n1-SLIMIT_MINUS=-1000000\r\n1-INP_EN=0\r\n"));
  EXPECT_THAT(text, HasSubstr("5-OUTPUT_PULSE=10000\r\n\r\n"));
  // The name with .saving is the one used while a save is under way; none may remain after a good
  // save.
  EXPECT_FALSE(std::filesystem::exists(DefaultFile().string() + ".saving"));
}

TEST_F(ConfigFileTest, AFileOfAnotherCardIsIncompatibleAndChangesNothing) {
  Rig saver({2});
  FillEverything(saver.store, 2);
  ASSERT_TRUE(SaveConfig(saver.store, DefaultConfigPath()));
  Rig loader({3});
  // A copy, not a reference, so that a change made by the load would show in the comparison at the
  // end.
  const AxisIoConfig before = loader.store.Card(3).io[0];
  EXPECT_EQ(LoadConfig(loader.store, DefaultConfigPath()), LoadResult::kIncompatible);
  ASSERT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_EQ(boxes_.Requests()[0].text,
            "The Hardware configuration is not compatible with the Configuration file\n Please check the CARD ID in "
            "RIZU-RO730 Cards ");
  EXPECT_EQ(boxes_.Requests()[0].style, os::kMbOk);
  EXPECT_THAT(loader.fake.calls, IsEmpty());
  EXPECT_TRUE(SettingsStore::IsSameAxisConfig(loader.store.Card(3).io[0], before));
}

// One key of card 1's section, with the axis digit in front, and the text written in place of its
// saved value.
struct BadValue {
  const char* key;
  const char* value;
};

class ConfigBadValueTest : public ConfigFileTest, public ::testing::WithParamInterface<BadValue> {};

TEST_P(ConfigBadValueTest, AValueOutsideItsRangeMakesTheFileIncompatible) {
  Rig rig({0, 1});
  ASSERT_TRUE(SaveConfig(rig.store, DefaultConfigPath()));
  // The bad value goes into the second card's section. A load that checked and sent card by card
  // would already have sent card 0 before it met the error, and the empty call log would catch
  // that.
  ASSERT_TRUE(os::WriteProfileString("CardNo:1", GetParam().key, GetParam().value, DefaultConfigPath().c_str()));
  rig.fake.calls.clear();
  EXPECT_EQ(LoadConfig(rig.store, DefaultConfigPath()), LoadResult::kIncompatible);
  EXPECT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_THAT(rig.fake.calls, IsEmpty()) << "nothing is sent, not even for card 0";
}

// Several rows sit just past a bound: 12 after pulse mode 11, 4 after encoder mode 3, and 32 where
// five filter flags reach 31 at most. Others are not whole numbers, such as abc and 12x, or do not
// fit in 32 bits, such as 99999999999.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ConfigBadValueTest,
    ::testing::Values(BadValue{"3-PULSE_MODE", "12"}, BadValue{"3-PULSE_MODE", "-1"}, BadValue{"0-PULSE_MODE", ""},
                      BadValue{"0-ENC_MODE", "4"}, BadValue{"0-LMT_LEVEL", "2"}, BadValue{"5-ALM_LEVE", "3"},
                      BadValue{"0-FILTER_MODE", "32"}, BadValue{"0-INT_FACTOR", "2049"}, BadValue{"4-DELAY_TIME", "4"},
                      BadValue{"0-SV", "-5"}, BadValue{"0-JERK", "10000001"}, BadValue{"0-DV", "abc"},
                      BadValue{"0-OUTPUT_PULSE", "99999999999"}, BadValue{"0-ACC", "12x"}));

TEST_F(ConfigFileTest, AMissingKeyKeepsTheStoredValue) {
  Rig rig({0});
  ASSERT_TRUE(SaveConfig(rig.store, DefaultConfigPath()));
  // A null value removes the key from the section, while the empty string written below leaves the
  // key there without a value.
  os::WriteProfileString("CardNo:0", "2-ENC_MODE", nullptr, DefaultConfigPath().c_str());
  os::WriteProfileString("CardNo:0", "2-SV", nullptr, DefaultConfigPath().c_str());
  // For this key an empty value counts as missing and keeps the stored one, whereas an empty
  // 0-PULSE_MODE makes the whole file incompatible.
  os::WriteProfileString("CardNo:0", "2-HOME_LEVEL", "", DefaultConfigPath().c_str());
  // Changed after the save, so the store differs from what was written: the encoder mode is 1 here
  // and 3 by default. If a missing key fell back to the default, the checks would see 3.
  rig.store.Card(0).io[2].encoderMode = 1;
  rig.store.Card(0).io[2].homeLogic = 1;
  rig.store.Card(0).motion[2].startVelocity = 777;
  EXPECT_EQ(LoadConfig(rig.store, DefaultConfigPath()), LoadResult::kLoaded);
  EXPECT_EQ(rig.store.Card(0).io[2].encoderMode, 1);
  EXPECT_EQ(rig.store.Card(0).io[2].homeLogic, 1);
  EXPECT_EQ(rig.store.Card(0).motion[2].startVelocity, 777);
  EXPECT_EQ(rig.store.Card(0).io[1].encoderMode, 3);
}

TEST_F(ConfigFileTest, SoftLimitsCountOnlyAsAWholeChain) {
  Rig rig({0});
  rig.store.Card(0).io[0].softLimitsPresent = 1;
  rig.store.Card(0).io[0].softLimitPlus = 5;
  rig.store.Card(0).io[0].softLimitMinus = -5;
  ASSERT_TRUE(SaveConfig(rig.store, DefaultConfigPath()));
  // With the plus limit gone the chain is broken, although the source and the minus limit are
  // still in the file.
  os::WriteProfileString("CardNo:0", "0-SLIMIT_PLUS", nullptr, DefaultConfigPath().c_str());
  os::WriteProfileString("CardNo:0", "0-SLIMIT_MINUS", "-77", DefaultConfigPath().c_str());
  // Differs from the saved -5 and from the -77 in the file, so the final value tells where it came
  // from. It must stay -9, because a limit of a broken chain is not taken, and the present flag
  // drops from 1 to 0.
  rig.store.Card(0).io[0].softLimitMinus = -9;
  EXPECT_EQ(LoadConfig(rig.store, DefaultConfigPath()), LoadResult::kLoaded);
  EXPECT_EQ(rig.store.Card(0).io[0].softLimitsPresent, 0);
  EXPECT_EQ(rig.store.Card(0).io[0].softLimitPlus, 5);
  EXPECT_EQ(rig.store.Card(0).io[0].softLimitMinus, -9);
}

TEST_F(ConfigFileTest, PackedFlagsAndNamesWithoutRegardToCase) {
  WriteAll(DefaultFile(), "");
  Rig rig({0});
  for (int axis = 0; axis < 6; ++axis) {
    // The axis becomes a single character, which works only for axis numbers up to 9.
    const std::string a(1, static_cast<char>('0' + axis));
    os::WriteProfileString("cardno:0", (a + "-pulse_mode").c_str(), "1", DefaultConfigPath().c_str());
  }
  os::WriteProfileString("cardno:0", "0-filter_mode", "5", DefaultConfigPath().c_str());
  // The blanks around the number must not make it unreadable; it loads as 1025.
  os::WriteProfileString("cardno:0", "0-INT_FACTOR", " 1025 ", DefaultConfigPath().c_str());
  EXPECT_EQ(LoadConfig(rig.store, DefaultConfigPath()), LoadResult::kLoaded);
  const AxisIoConfig& io = rig.store.Card(0).io[0];
  EXPECT_EQ(io.pulseMode, 1);
  // The packed value 5 is 1 + 4, so flags 0 and 2 are set; in the same way 1025 below is 1 + 1024
  // and sets flags 0 and 10.
  EXPECT_THAT(io.filterFlags, ElementsAre(1, 0, 1, 0, 0));
  EXPECT_EQ(io.filterMask, 5);
  EXPECT_EQ(io.intFactor, 1025);
  EXPECT_EQ(io.intFactorFlags[0], 1);
  EXPECT_EQ(io.intFactorFlags[10], 1);
  EXPECT_EQ(io.encoderMode, 3) << "missing: kept";
}

TEST_F(ConfigFileTest, EmptyPathDoesNothing) {
  Rig rig({0});
  // An empty path has a result of its own and shows no message box, unlike a file that does not
  // fit the cards.
  EXPECT_EQ(LoadConfig(rig.store, ""), LoadResult::kNothing);
  EXPECT_THAT(rig.fake.calls, IsEmpty());
  EXPECT_THAT(boxes_.Requests(), IsEmpty());
}

TEST_F(ConfigFileTest, AFailedSaveIsReportedAndLeavesTheOldFile) {
  Rig rig({0});
  const std::filesystem::path blocker = scratch_ / "not_a_folder";
  // An ordinary file stands where the path needs a folder, so the save fails before it has
  // anything to put in place.
  WriteAll(blocker, "x");
  std::string error;
  EXPECT_FALSE(SaveConfig(rig.store, (blocker / "cfg.ini").string(), &error));
  EXPECT_THAT(error, HasSubstr("cannot write"));

  // A target that cannot be replaced (a folder in the way) keeps what is there.
  const std::filesystem::path target = scratch_ / "busy.ini";
  // The folder is not empty, so it cannot give way to a file of the same name. The save gets as
  // far as the replacement, fails there, and must take its .saving file away again.
  std::filesystem::create_directories(target / "inside");
  error.clear();
  EXPECT_FALSE(SaveConfig(rig.store, target.string(), &error));
  EXPECT_THAT(error, HasSubstr("cannot replace"));
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".saving"));

  // A good save over an existing file replaces it whole.
  const std::filesystem::path good = scratch_ / "good.ini";
  // The old file holds a section that a save does not write. If the save merged keys into the
  // existing file, that section would survive.
  WriteAll(good, "[Other]\r\nkey=1\r\n");
  ASSERT_TRUE(SaveConfig(rig.store, good.string()));
  EXPECT_THAT(ReadAll(good), Not(HasSubstr("Other")));
}

}  // namespace
}  // namespace ro730::op
