// The controls in a real template dialog: subclassed over template rows, their notifications reach the
// dialog's handler map, and they take the template's text, font and default mark.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "operator/widgets/styled_label.h"
#include "operator/widgets/textured_button.h"
#include "platform/crt/rand.h"
#include "platform/ui/dialog.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

// Rows give id, class, text, x, y, width, height and an optional style. Only Move carries
// ui::kDefault, which is what lets the test tell its default mark from Stop's.
ui::DialogTemplate PageTemplate() {
  ui::DialogTemplate t;
  t.caption = "Basic operation";
  t.width = 200;
  t.height = 90;
  t.controls = {
      {1100, ui::ControlClass::kLabel, "Servo on/off", 5, 5, 190, 12},
      {1001, ui::ControlClass::kPushButton, "Move", 5, 25, 48, 22, ui::kDefault},
      {1002, ui::ControlClass::kPushButton, "Stop", 60, 25, 48, 22},
      {1003, ui::ControlClass::kEdit, "", 115, 25, 60, 12},
  };
  return t;
}

class Page : public ui::Dialog {
 public:
  Page() : ui::Dialog(PageTemplate()) {}
  int moves = 0;
  CTexturedButton* move = nullptr;
  CTexturedButton* stop = nullptr;
  CStyledLabel* caption = nullptr;

 protected:
  // Runs during Create, so the test can read the three pointers right after it. Each control is
  // put over its template row first and styled afterwards, because the faces are expected to be as
  // wide as the placed button.
  bool OnInitDialog() override {
    move = new CTexturedButton;
    stop = new CTexturedButton;
    caption = new CStyledLabel;
    SubclassControl(1001, move);
    SubclassControl(1002, stop);
    SubclassControl(1100, caption);
    for (CTexturedButton* b : {move, stop}) {
      b->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
      b->SetIconIds(151, 0);
      b->SetFocusInFlatLook(true, true);
    }
    caption->SetFont("Arial", 16, 700, true);
    caption->SetBkColor(0x7C00, 0xA600, 1);
    caption->SetTextColor(0xFFFFFF);
    // Only id 1001 is bound, so moves counts clicks on Move and not on Stop.
    Bind(1001, ui::Notify::kClicked, [this] { ++moves; });
    return true;
  }
};

TEST(DialogIntegrationTest, SubclassedControlsReportToTheHandlerMap) {
  testing::EnsureApp();
  // Seeded before Create because the textures are built in there; a fixed seed makes them the same
  // on each run.
  crt::crt_srand(1);
  Page page;
  page.Create(nullptr);
  ASSERT_NE(page.move, nullptr);
  EXPECT_EQ(page.GetDlgItem(1001), page.move);
  EXPECT_EQ(page.move->GetWindowText(), QStringLiteral("Move"));
  EXPECT_TRUE(page.move->IsDefaultButton());
  EXPECT_FALSE(page.stop->IsDefaultButton());
  EXPECT_EQ(page.caption->Text(), QStringLiteral("Servo on/off"));
  EXPECT_EQ(page.move->NormalFace().Width(), page.move->width());
  // The two buttons draw from one sequence in their order of building: different textures.
  EXPECT_NE(page.move->NormalFace().Block(), page.stop->NormalFace().Block());

  testing::MousePress(page.move, {10, 10});
  testing::MouseRelease(page.move, {10, 10});
  EXPECT_EQ(page.moves, 1);

  // The second click comes from the keyboard, so the window is made active before Move takes the
  // focus. Space then brings moves from 1 to 2.
  ASSERT_TRUE(testing::ShowActive(&page));
  page.move->setFocus();
  QTest::keyClick(page.move, Qt::Key_Space);
  EXPECT_EQ(page.moves, 2);
  page.SetDlgItemText(1100, "Acc Mode");
  EXPECT_EQ(page.caption->Text(), QStringLiteral("Acc Mode"));
  testing::Shot(&page, "operator_widgets_page");
  // Puts the shared random sequence back to its seed, so the draws made here do not shift what a
  // later test gets.
  crt::crt_srand(1);
}

}  // namespace
}  // namespace ro730::widgets
