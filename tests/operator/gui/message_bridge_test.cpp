/*
 * Checks that a message box requested through the platform layer is passed on to the dialog
 * framework, with its text, caption, style and answer carried across.
 */
#include "operator/message_bridge.h"

#include <gtest/gtest.h>

#include "gui_app.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_service.h"

namespace ro730::op {
namespace {

TEST(MessageBridgeTest, PlatformBoxesAreShownByTheDialogFrameworkWithTheirStyleAndAnswer) {
  testing::EnsureApp();
  ui::ScriptedMessages ui_boxes;
  UiMessageBoxes bridge;
  os::ScopedMessageBoxService scope(bridge);
  // Only one answer is queued. The second box gets the scripted default, which comes back as OK.
  ui_boxes.AnswerNext(ui::kIdNo);
  EXPECT_EQ(os::MessageBox("Replace it?", "Save Configuration Type", os::kMbYesNo | os::kMbIconQuestion), os::kIdNo);
  EXPECT_EQ(os::MessageBox("No card", "RO730_Virud", os::kMbOk), os::kIdOk);
  ASSERT_EQ(ui_boxes.Boxes().size(), 2u);
  EXPECT_EQ(ui_boxes.Boxes()[0].text, "Replace it?");
  EXPECT_EQ(ui_boxes.Boxes()[0].caption, "Save Configuration Type");
  // The platform layer and the dialog framework have their own style constants, so both sides are
  // named here.
  EXPECT_EQ(ui_boxes.Boxes()[0].type, ui::kMbYesNo | ui::kMbIconQuestion);
  EXPECT_EQ(ui_boxes.Boxes()[1].type, ui::kMbOk);
}

}  // namespace
}  // namespace ro730::op
