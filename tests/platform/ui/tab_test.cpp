/*
 * Tests child dialogs used as tab pages, and notifications posted through the event loop. The tab
 * control does not switch pages itself: a handler for its selection change shows one page and
 * hides the other. Enter pressed in a page travels up to the dialog around it.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/dialog.h"
#include "platform/ui/owner_draw_control.h"
#include "tests/platform/ui/test_app.h"

namespace ro730::ui {
namespace {

enum : int { kTab = 1000, kField = 1001 };

DialogTemplate Main() {
  DialogTemplate t;
  t.caption = QStringLiteral("CtrlParam");
  t.width = 220;
  t.height = 160;
  t.controls = {{kTab, ControlClass::kTab, "", 5, 5, 210, 130},
                {kIdOk, ControlClass::kPushButton, "OK", 160, 140, 50, 14, kDefault}};
  return t;
}

// Holds a field and no buttons, so an OK seen in the tests must come from the outer dialog.
DialogTemplate PageTemplate() {
  DialogTemplate t;
  t.width = 190;
  t.height = 100;
  t.controls = {{kField, ControlClass::kEdit, "", 5, 5, 60, 12}};
  return t;
}

class TabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
};

TEST_F(TabTest, PagesSitInTheTabAreaAndSwitchOnUserSelection) {
  Dialog main(Main());
  main.Create(nullptr);
  auto* tab = main.Item<TabControl>(kTab);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->InsertItem(0, "Motion Config"), 0);
  EXPECT_EQ(tab->InsertItem(1, "Control Parameter Config"), 1);
  // Declared after `main` so that they are destroyed before it. In the other order the tab control
  // would delete them as its children although they live on the stack.
  Dialog motion(PageTemplate()), gain(PageTemplate());
  // Moves the edges inward by 5 pixels and the top by 20, so a page is 10 narrower and 25 lower
  // than the tab's client area.
  QRect client = tab->ClientRect().adjusted(5, 20, -5, -5);
  ASSERT_TRUE(gain.CreateChild(tab, client));
  ASSERT_TRUE(motion.CreateChild(tab, client));
  EXPECT_EQ(motion.geometry(), client);
  EXPECT_EQ(motion.window(), &main);
  motion.ShowWindow();
  gain.ShowWindow(false);
  int changes = 0;
  main.Bind(kTab, Notify::kSelChange, [&] {
    ++changes;
    // The selection has already changed when the handler runs.
    bool first = tab->GetCurSel() == 0;
    motion.ShowWindow(first);
    gain.ShowWindow(!first);
  });
  main.ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  tab->SetCurSel(1);  // quiet
  EXPECT_EQ(changes, 0);
  // Back to the first tab, so that the click on the second one is a real change.
  tab->SetCurSel(0);
  QTabBar* bar = tab->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(gain.isVisible());
  EXPECT_FALSE(motion.isVisible());

  // Enter inside a page goes to the dialog holding it.
  int ok = 0;
  main.Bind(kIdOk, Notify::kClicked, [&] { ++ok; });
  gain.GetDlgItem(kField)->setFocus();
  // The page has no OK button, so the count can rise only if the key reaches `main`.
  QTest::keyClick(gain.GetDlgItem(kField), Qt::Key_Return);
  EXPECT_EQ(ok, 1);
}

class Poster : public OwnerDrawControl {
 protected:
  void Paint(gdi::Dc& dc, const gdi::Rect& client) override { dc.FillSolidRect(client, 0); }
};

TEST_F(TabTest, PostedNotificationArrivesFromTheEventLoop) {
  Dialog page(PageTemplate());
  page.Create(nullptr);
  auto* poster = new Poster;
  ASSERT_TRUE(page.SubclassControl(kField, poster));
  int seen = 0;
  page.Bind(kField, Notify::kScroll, [&] { ++seen; });
  poster->PostNotifyParent(Notify::kScroll);
  // Posting returns before the handler runs; events have to be processed first.
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(testing::WaitFor([&] { return seen == 1; }));
}

}  // namespace
}  // namespace ro730::ui
