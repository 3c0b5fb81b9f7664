// The start-up on a machine whose two cards carry one card number.
#include <gtest/gtest.h>

#include "machine_setup.h"
#include "operator/startup.h"
#include "platform/os/message_box.h"

namespace ro730::op {
namespace {

// Before main runs, a static initialiser describes a machine whose two cards both have switch
// number 1, so the library's first scan already meets the clash. The test then runs the start-up
// and expects a failed exit, one message box and no dialog.
const bool kMachine = testing::UseMachine("duplicate_cards.ini",
                                          "[Card0]\nSwitchNumber = 1\n[Card1]\nSwitchNumber = 1\n");

TEST(DuplicateCardsSystemTest, TwoCardsWithOneNumberAreReportedAndNothingIsOpened) {
  ASSERT_TRUE(kMachine);
  // StackProblem is enough here: a card must have started, but none has to be openable.
  const std::string problem = testing::StackProblem();
  ASSERT_TRUE(problem.empty()) << "the simulated stack is not ready: " << problem;
  os::RecordingMessageBoxService boxes;
  os::ScopedMessageBoxService scope(boxes);
  MotionApi& api = LibraryApi();
  CMotionDemoApp app(api);
  int runs = 0;
  EXPECT_EQ(app.Run("RO730_Virud", [&](int, const std::uint8_t*) { return ++runs; }), kExitFailed);
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].text, kDuplicateCardText);
}

}  // namespace
}  // namespace ro730::op
