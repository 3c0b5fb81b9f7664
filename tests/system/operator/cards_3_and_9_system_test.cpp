// The start-up on a machine with two cards numbered 3 and 9.
#include <gtest/gtest.h>

#include "machine_setup.h"
#include "operator/startup.h"
#include "platform/os/message_box.h"

namespace ro730::op {
namespace {

const bool kMachine = testing::UseMachine("cards_3_and_9.ini",
                                          "[Card0]\nSwitchNumber = 9\n[Card1]\nSwitchNumber = 3\n");

TEST(Cards3And9SystemTest, BothAreOpenWhileTheDialogRunsAndClosedInScanOrder) {
  ASSERT_TRUE(kMachine);
  const std::string problem = testing::OpenProblem(3);
  ASSERT_TRUE(problem.empty()) << "the simulated stack is not ready: " << problem;
  os::RecordingMessageBoxService boxes;
  os::ScopedMessageBoxService scope(boxes);
  MotionApi& api = LibraryApi();
  CMotionDemoApp app(api);
  std::uint8_t first = 0xFF, second = 0xFF;
  EXPECT_EQ(app.Run("RO730_Virud", [&](int count, const std::uint8_t* present) {
    EXPECT_EQ(count, 2);
    EXPECT_EQ(present[3], 1);
    EXPECT_EQ(present[9], 1);
    api.ro730_get_cardinfo(0, &first, nullptr, nullptr);
    api.ro730_get_cardinfo(1, &second, nullptr, nullptr);
    return 2;
  }), kExitOk);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 9);
  EXPECT_TRUE(boxes.Requests().empty());
  // Card 3 was closed and opens again. The library closes only cards 0..7, so card 9 cannot be closed.
  EXPECT_EQ(api.ro730_open(3), SUCCESS_NO_ERROR);
  EXPECT_EQ(api.ro730_close(3), SUCCESS_NO_ERROR);
  EXPECT_EQ(api.ro730_close(9), ERROR_INVALID_CARD_ID);
}

}  // namespace
}  // namespace ro730::op
