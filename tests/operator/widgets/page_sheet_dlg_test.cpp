/*
 * Runs a small page sheet and checks its layout, page switching, command handling and ways of
 * closing. Sheet builds its dialog from SheetTemplate and, while it is being initialised, pairs
 * three plain widgets with buttons 1001 to 1003. Most cases call Create and then click buttons
 * directly; the closing cases go through RunWith, which needs a running event loop.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTimer>

#include "operator/widgets/page_sheet_dlg.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

ui::DialogTemplate SheetTemplate() {
  ui::DialogTemplate t;
  t.caption = "Pages";
  t.width = 520;
  t.height = 380;
  t.controls = {
      {1001, ui::ControlClass::kPushButton, "First", 5, 340, 60, 14},
      {1002, ui::ControlClass::kPushButton, "Second", 70, 340, 60, 14},
      {1003, ui::ControlClass::kPushButton, "Third", 135, 340, 60, 14},
      {ui::kIdOk, ui::ControlClass::kPushButton, "OK", 400, 340, 50, 14, ui::kDefault},
      {ui::kIdCancel, ui::ControlClass::kPushButton, "Cancel", 455, 340, 50, 14},
  };
  return t;
}

class Sheet : public CPageSheetDlg {
 public:
  Sheet() : CPageSheetDlg(SheetTemplate()) {}

 protected:
  // Pages have to be added before ArrangePages can place them. The dialog is each page's Qt parent
  // and so deletes it; the pages array only lets the cases look at them and stays null until this
  // runs.
  bool OnInitDialog() override {
    for (int i = 0; i < 3; ++i) {
      pages[i] = new QWidget(this);
      AddPage(pages[i], GetDlgItem(1001 + i));
    }
    ArrangePages();
    return true;
  }

 public:
  QWidget* pages[3] = {};
};

class PageSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
};

TEST_F(PageSheetTest, ArrangesButtonsInARowAndPagesAtTheOrigin) {
  Sheet sheet;
  sheet.Create(nullptr);
  ASSERT_EQ(sheet.PageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // The template puts the buttons at 5, 70 and 135, which no single scale turns into 15, 140 and
    // 265, so these positions come from ArrangePages.
    EXPECT_EQ(sheet.PageButton(i)->pos(), QPoint(15 + 125 * i, 530));
    EXPECT_EQ(sheet.Page(i)->geometry(), QRect(0, 0, 750, 520));
  }
  EXPECT_TRUE(sheet.pages[0]->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.Page(3), nullptr);
}

TEST_F(PageSheetTest, ThirdButtonShowsPageTwoAndHidesTheOthers) {
  Sheet sheet;
  sheet.Create(nullptr);
  sheet.Item<QPushButton>(1003)->click();
  // isVisibleTo asks whether the page would show if the sheet did, so the answer does not depend
  // on the sheet being on screen.
  EXPECT_FALSE(sheet.pages[0]->isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.pages[1]->isVisibleTo(&sheet));
  EXPECT_TRUE(sheet.pages[2]->isVisibleTo(&sheet));
}

TEST_F(PageSheetTest, MenuCommandIsNotHandledAndAnAcceleratorGoesToTheDialog) {
  Sheet sheet;
  sheet.Create(nullptr);
  int accelerator = 0;
  sheet.Bind(500, ui::Notify::kClicked, [&] { ++accelerator; });
  // The second value tells the two sources apart: 0 is a menu command, which must leave the
  // handler alone, and 1 an accelerator, which runs the handler bound for kClicked.
  EXPECT_FALSE(sheet.OnCommand({500, 0, nullptr}));
  EXPECT_EQ(accelerator, 0);
  EXPECT_TRUE(sheet.OnCommand({500, 1, nullptr}));
  EXPECT_EQ(accelerator, 1);
}

// Runs the sheet modally, doing `action` once it runs; a guard ends it after two seconds.
int RunWith(const std::function<void(Sheet&)>& action) {
  Sheet sheet;
  // Both timers have the sheet as their context object, so a guard still pending when the sheet is
  // destroyed never fires on it. The captured references stay valid because DoModal blocks until
  // the dialog ends.
  QTimer::singleShot(0, &sheet, [&] { action(sheet); });
  QTimer::singleShot(2000, &sheet, [&] { sheet.EndDialog(99); });
  return sheet.DoModal();
}

TEST_F(PageSheetTest, OkCancelEscapeAndCloseEndTheDialog) {
  EXPECT_EQ(RunWith([](Sheet& s) { s.Item<QPushButton>(ui::kIdOk)->click(); }), ui::kIdOk);
  EXPECT_EQ(RunWith([](Sheet& s) { s.Item<QPushButton>(ui::kIdCancel)->click(); }), ui::kIdCancel);
  EXPECT_EQ(RunWith([](Sheet& s) {
              QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
              QApplication::sendEvent(&s, &escape);
            }),
            ui::kIdCancel);
  EXPECT_EQ(RunWith([](Sheet& s) { s.close(); }), ui::kIdCancel);
  // This run lasts the full two seconds, since 99 can only come from the guard.
  EXPECT_EQ(RunWith([](Sheet& s) { s.Item<QPushButton>(1002)->click(); }), 99);  // a page button does not end it
}

TEST_F(PageSheetTest, Screenshot) {
  Sheet sheet;
  sheet.Create(nullptr);
  sheet.Item<QPushButton>(1002)->click();
  testing::Shot(&sheet, "page_sheet_second_page");
}

}  // namespace
}  // namespace ro730::widgets
