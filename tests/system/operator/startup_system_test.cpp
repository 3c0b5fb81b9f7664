// The operator program's start-up on the built-in simulated machine (one card, switch number 0), through
// the library bound by ordinal, the driver and the simulated card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "machine_setup.h"
#include "operator/settings_store.h"
#include "operator/startup.h"
#include "platform/os/message_box.h"

namespace ro730::op {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the start-up against the simulated card and watches from outside who holds it: an open that
// is refused means the card is taken, one that succeeds means it is free. The card factory is
// installed by a static initialiser because it must be in place before the first enumeration. The
// lambda given to Run takes the place of the dialog.
constexpr char kProgram[] = "/opt/ro730/bin/RO730_Virud";
const bool kMachine = testing::UseRunningCards();

class StartupSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kMachine);
    // This opens and closes card 0, so a test that left it open would make the next one fail here.
    const std::string problem = testing::OpenProblem(0);
    ASSERT_TRUE(problem.empty()) << "the simulated stack is not ready: " << problem;
  }
  os::RecordingMessageBoxService boxes_;
  // Declared after boxes_, so it is destroyed first and never outlives the service it refers to.
  os::ScopedMessageBoxService scope_{boxes_};
};

TEST_F(StartupSystemTest, OpensTheCardForTheDialogAndClosesItAfterwards) {
  MotionApi& api = LibraryApi();
  CMotionDemoApp app(api);
  int runs = 0;
  bool pushed = false;
  const int rc = app.Run(kProgram, [&](int count, const std::uint8_t* present) {
    ++runs;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(present[0], 1);
    EXPECT_NE(api.ro730_open(0), SUCCESS_NO_ERROR) << "the start-up holds the card";
    SettingsStore store(api);
    store.InitCards(count, present);
    pushed = store.ApplyAxisConfig(0, 1);
    return 1;
  });
  EXPECT_EQ(rc, kExitOk);
  EXPECT_EQ(runs, 1);
  EXPECT_THAT(boxes_.Requests(), IsEmpty());
  EXPECT_TRUE(pushed) << "the axis push reached the simulated card";
  ASSERT_EQ(api.ro730_open(0), SUCCESS_NO_ERROR) << "the card was closed at the end";
  EXPECT_EQ(api.ro730_close(0), SUCCESS_NO_ERROR);
}

TEST_F(StartupSystemTest, ACardHeldByAnotherHandleEndsTheStartUp) {
  MotionApi& api = LibraryApi();
  // The test takes the card first, so the start-up's own open has to fail before the dialog is
  // reached.
  ASSERT_EQ(api.ro730_open(0), SUCCESS_NO_ERROR);
  CMotionDemoApp app(api);
  int runs = 0;
  EXPECT_EQ(app.Run(kProgram, [&](int, const std::uint8_t*) { return ++runs; }), kExitFailed);
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_EQ(boxes_.Requests()[0].text, "ro730_open_all() failed, please check all cards are free");
  // Gives back the card taken above, which the next SetUp needs free.
  EXPECT_EQ(api.ro730_close(0), SUCCESS_NO_ERROR);
}

}  // namespace
}  // namespace ro730::op
