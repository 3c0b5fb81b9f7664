/*
 * Drives the program start from the command line to the exit code on a fake motion library, with
 * message boxes recorded instead of shown. A normal start scans the cards, opens them, runs the
 * main dialog and closes them again, and the dialog callback notes what was open at that moment.
 * Registration and automation switches end the start before a card is touched. The registration
 * tests write to the registry, so the fixture removes those entries around each test.
 */
#include "operator/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_motion.h"
#include "operator/app_registration.h"
#include "platform/os/message_box.h"
#include "platform/os/registry.h"

namespace ro730::op {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeMotion;

constexpr char kProgram[] = "/opt/ro730/bin/RO730_Virud";

class StartupTest : public ::testing::Test {
 protected:
  // Registry entries outlive the application object, so they are removed before the test as well
  // as after it.
  void SetUp() override { UnregisterAppId(); }
  void TearDown() override { UnregisterAppId(); }

  // Runs the start-up; the main dialog records that it ran and what the cards were.
  int Run(const std::string& line) {
    // Each run gets a new application object, while the fake library and the dialog counters carry
    // over between runs of one test.
    CMotionDemoApp app(fake_.api);
    return app.Run(line, [this](int count, const std::uint8_t* present) {
      dialog_runs_++;
      dialog_count_ = count;
      // Copied while the dialog is running, because the cards are closed again by the time Run
      // returns.
      open_during_dialog_ = fake_.open;
      for (int i = 0; i < kCardSlots; ++i) present_[i] = present[i];
      // The dialog's result does not become the exit code: a start that got this far still returns
      // kExitOk.
      return 2;
    });
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : boxes_.Requests()) texts.push_back(r.text);
    return texts;
  }
  // False when the key or the value is missing. An empty name asks for the default value of the
  // key.
  static bool KeyHasString(const std::string& key, const std::string& name, std::string* value) {
    os::RegKey k = os::kInvalidRegKey;
    if (os::RegOpenKey(os::kClassesRoot, key, os::RegAccess::kRead, &k) != 0) return false;
    const bool ok = os::RegQueryString(k, name, value) == 0;
    os::RegCloseKey(k);
    return ok;
  }
  static bool KeyExists(const std::string& key) {
    os::RegKey k = os::kInvalidRegKey;
    if (os::RegOpenKey(os::kClassesRoot, key, os::RegAccess::kRead, &k) != 0) return false;
    os::RegCloseKey(k);
    return true;
  }

  FakeMotion fake_;
  os::RecordingMessageBoxService boxes_;
  // Declared after boxes_, so it is set up after the recording service and taken down before it.
  os::ScopedMessageBoxService scope_{boxes_};
  int dialog_runs_ = 0;
  int dialog_count_ = 0;
  std::set<int> open_during_dialog_;
  std::uint8_t present_[kCardSlots] = {};
};

TEST_F(StartupTest, NoCardFound) {
  fake_.cards = {};
  EXPECT_EQ(Run(kProgram), kExitFailed);
  EXPECT_THAT(Texts(), ElementsAre(kNoCardText));
  EXPECT_EQ(boxes_.Requests()[0].caption, "RO730_Virud");
  EXPECT_EQ(boxes_.Requests()[0].style, os::kMbOk);
  EXPECT_EQ(dialog_runs_, 0);
  EXPECT_THAT(fake_.Calls("ro730_open"), IsEmpty());
}

TEST_F(StartupTest, ScanWithoutCardsButSuccessCountsAsNoCard) {
  // Replaces the scan with one that reports success and a count of 0, so the result code alone
  // cannot tell that there is no card.
  fake_.api.ro730_scan = [](std::uint16_t* count, std::uint8_t*) -> std::int16_t {
    *count = 0;
    return 0;
  };
  EXPECT_EQ(Run(kProgram), kExitFailed);
  EXPECT_THAT(Texts(), ElementsAre(kNoCardText));
}

TEST_F(StartupTest, TwoCardsWithOneNumber) {
  fake_.scan_result = ERROR_CARD_ID_DUPLICATED;
  EXPECT_EQ(Run(kProgram), kExitFailed);
  EXPECT_THAT(Texts(), ElementsAre(kDuplicateCardText));
  EXPECT_EQ(dialog_runs_, 0);
}

TEST_F(StartupTest, OtherScanFailuresShowNothing) {
  // Only the missing card and the duplicate number have a text of their own at this stage; this
  // error ends the start without a box.
  fake_.scan_result = ERROR_GET_CARD_ID;
  EXPECT_EQ(Run(kProgram), kExitFailed);
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_EQ(dialog_runs_, 0);
}

TEST_F(StartupTest, ACardHeldByAnotherHandle) {
  fake_.cards = {0, 1, 2};
  // Card 1 lies in the middle, so the test shows both what happens to the card before it and to
  // the one after it.
  fake_.held_by_other = {1};
  EXPECT_EQ(Run(kProgram), kExitFailed);
  EXPECT_THAT(Texts(), ElementsAre("ro730_open_all() failed, please check all cards are free"));
  EXPECT_EQ(dialog_runs_, 0);
  // The card opened before the refused one is closed again; the one after it is never touched.
  EXPECT_THAT(fake_.calls, ElementsAre("ro730_scan()", "ro730_open(0)", "ro730_open(1)", "ro730_close(0)"));
  EXPECT_THAT(fake_.open, IsEmpty());
}

TEST_F(StartupTest, Cards3And9AreOpenedAndClosedInOrder) {
  // The cards are listed backwards on purpose. Opening goes by the presence bytes in rising order,
  // and closing follows that same order, not the reverse.
  fake_.cards = {9, 3};
  EXPECT_EQ(Run(kProgram), kExitOk);
  EXPECT_EQ(dialog_runs_, 1);
  EXPECT_EQ(dialog_count_, 2);
  EXPECT_THAT(open_during_dialog_, ElementsAre(3, 9));
  EXPECT_EQ(present_[3], 1);
  EXPECT_EQ(present_[9], 1);
  EXPECT_EQ(present_[0], 0);
  EXPECT_THAT(fake_.CallsExcept("ro730_scan"),
              ElementsAre("ro730_open(3)", "ro730_open(9)", "ro730_close(3)", "ro730_close(9)"));
}

TEST_F(StartupTest, CloseAllCardsGoesOnPastAFailingClose) {
  fake_.cards = {1, 2, 4};
  CMotionDemoApp app(fake_.api);
  std::uint16_t count = 0;
  ASSERT_EQ(app.Run(kProgram, [&](int, const std::uint8_t*) {
    // Set from inside the dialog, so that opening has already succeeded and the failure first hits
    // the closing at the end. The exit code stays kExitOk.
    fake_.forced["ro730_close"] = ERROR_DEVICE_CLOSE;
    return 1;
  }), kExitOk);
  (void)count;
  EXPECT_THAT(fake_.Calls("ro730_close"), ElementsAre("ro730_close(1)", "ro730_close(2)", "ro730_close(4)"));
  fake_.calls.clear();
  // The application still knows its three cards after Run, so a direct call tries each of them
  // again and returns the error.
  EXPECT_EQ(app.CloseAllCards(), ERROR_DEVICE_CLOSE);
  EXPECT_EQ(fake_.Calls("ro730_close").size(), 3u);
}

TEST_F(StartupTest, CloseAllCardsReportsTheFirstFailureAndSkipsFailingLookups) {
  fake_.cards = {3, 9};
  CMotionDemoApp app(fake_.api);
  app.Run(kProgram, [](int, const std::uint8_t*) { return 1; });
  fake_.calls.clear();
  // Run has closed both cards already, so they are put back into the open set before the direct
  // call.
  fake_.open = {3, 9};
  EXPECT_EQ(app.CloseAllCards(), ERROR_INVALID_CARD_ID) << "the fake refuses to close card 9 as the library does";
  EXPECT_THAT(fake_.calls, ElementsAre("ro730_close(3)", "ro730_close(9)"));
}

// A command line and the switch that must be found in it.
struct SwitchRow {
  const char* line;
  RegistrationSwitch expected;
};

TEST_F(StartupTest, RegistrationSwitchRecognition) {
  const SwitchRow rows[] = {
      {"/opt/ro730/RO730_Virud /RegServer", RegistrationSwitch::kRegister},
      {"/opt/ro730/RO730_Virud /rEgSeRvEr", RegistrationSwitch::kRegister},
      {"/opt/ro730/RO730_Virud -regserver", RegistrationSwitch::kRegister},
      {"/opt/ro730/RO730_Virud /UnregServer", RegistrationSwitch::kUnregister},
      {"/opt/ro730/RO730_Virud -UNREGSERVER", RegistrationSwitch::kUnregister},
      {"/opt/ro730/RO730_Virud /RegServer x", RegistrationSwitch::kNone},
      {"/opt/ro730/RO730_Virud /RegServer ", RegistrationSwitch::kNone},
      {"/opt/ro730/RO730_Virud RegServer", RegistrationSwitch::kNone},
      {"/opt/a-b/RO730_Virud", RegistrationSwitch::kNone},
      {"/opt/a-RegServer/RO730_Virud", RegistrationSwitch::kNone},
      {"/opt/a-b/RO730_Virud -RegServer", RegistrationSwitch::kRegister},
      {"/opt/x/RegServer", RegistrationSwitch::kRegister},  // the whole rest of the line after a '/'
  };
  // A switch counts when everything after some '/' or '-' up to the end of the line equals the
  // word, in upper or lower case. A trailing blank or a further word therefore spoils it. An
  // earlier separator that does not match, as in a-b, does not stop the search.
  for (const SwitchRow& row : rows) EXPECT_EQ(FindRegistrationSwitch(row.line), row.expected) << row.line;
}

TEST_F(StartupTest, RegServerWritesTheAppIdAndTouchesNoCard) {
  EXPECT_EQ(Run(std::string(kProgram) + " /rEgSeRvEr"), kExitOk);
  EXPECT_THAT(fake_.calls, IsEmpty());
  EXPECT_EQ(dialog_runs_, 0);
  std::string value;
  // The two keys refer to each other: the key named by the id holds the program name as its
  // default value, and the key named after the program holds the id.
  ASSERT_TRUE(KeyHasString("AppID\\{98F00EBE-729C-4491-B80F-1C1122B19194}", "", &value));
  EXPECT_EQ(value, "RO730_MotionDemo");
  ASSERT_TRUE(KeyHasString("AppID\\RO730_MotionDemo.EXE", "AppID", &value));
  EXPECT_EQ(value, "{98F00EBE-729C-4491-B80F-1C1122B19194}");

  EXPECT_EQ(Run(std::string(kProgram) + " -UnregServer"), kExitOk);
  EXPECT_FALSE(KeyExists("AppID\\{98F00EBE-729C-4491-B80F-1C1122B19194}"));
  EXPECT_FALSE(KeyExists("AppID\\RO730_MotionDemo.EXE"));
  // Only the two entries of this program are removed; the parent key, which other programs share,
  // stays.
  EXPECT_TRUE(KeyExists("AppID"));
  // Removing twice is no failure.
  EXPECT_EQ(Run(std::string(kProgram) + " /UnregServer"), kExitOk);
  EXPECT_THAT(fake_.calls, IsEmpty());
}

TEST_F(StartupTest, ASwitchFollowedByAnotherWordStartsNormally) {
  EXPECT_EQ(Run(std::string(kProgram) + " /RegServer x"), kExitOk);
  EXPECT_EQ(dialog_runs_, 1);
  EXPECT_FALSE(KeyExists("AppID\\RO730_MotionDemo.EXE"));
  // The counter adds up over the runs of a test, so it is reset before the second start.
  dialog_runs_ = 0;
  EXPECT_EQ(Run("/opt/a-b/RO730_Virud"), kExitOk);
  EXPECT_EQ(dialog_runs_, 1);
}

TEST_F(StartupTest, EmbeddingOrAutomationStartEndsAtOnce) {
  for (const char* sw : {" /Embedding", " -embedding", " /Automation", " -AUTOMATION"}) {
    EXPECT_EQ(Run(std::string(kProgram) + sw), kExitOk) << sw;
  }
  // Checked after the loop, so it covers all four starts together.
  EXPECT_EQ(dialog_runs_, 0);
  EXPECT_THAT(fake_.calls, IsEmpty());
  // A quoted path with a blank in it must not hide the switch that follows.
  EXPECT_TRUE(IsEmbeddingOrAutomationStart("\"/opt/my programs/RO730_Virud\" /Embedding"));
  // The word has to be a switch of its own: as a folder name, or with a letter appended as in the
  // next line, it does not count.
  EXPECT_FALSE(IsEmbeddingOrAutomationStart("/opt/Embedding/RO730_Virud"));
  EXPECT_FALSE(IsEmbeddingOrAutomationStart("/opt/ro730/RO730_Virud /Embeddingx"));
}

}  // namespace
}  // namespace ro730::op
