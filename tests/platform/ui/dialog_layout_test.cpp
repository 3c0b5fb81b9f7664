/*
 * Checks that a dialog template turns into widgets of the right class, place and content, and that
 * icons, bitmaps and strings load by number. The layout tests share one hand-made template and
 * take the same two steps: construct a Dialog from it, then call Create, after which controls can
 * be looked up by id. Template coordinates are dialog units, so the expected pixel rectangles rest
 * on the font metrics that the first test pins down. The last tests turn to the resource loaders,
 * first by value and then as a saved picture.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>

#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/screenshot.h"
#include "tests/platform/ui/test_app.h"

namespace ro730::ui {
namespace {

// The four numbers after each text are x, y, width and height in dialog units, not pixels. For a
// picture the text is the resource number, and kBitmapImage makes that number name a bitmap
// instead of an icon. The tests below look controls up by these literal ids, so a change here has
// to be carried over there.
DialogTemplate SampleTemplate() {
  DialogTemplate t;
  t.caption = QStringLiteral("Sample");
  t.width = 200;
  t.height = 120;
  t.controls = {
      {kIdOk, ControlClass::kPushButton, "OK", 140, 100, 50, 14, kDefault},
      {kIdCancel, ControlClass::kPushButton, "Cancel", 84, 100, 50, 14},
      {1000, ControlClass::kGroupBox, "Source", 7, 7, 90, 60},
      {1001, ControlClass::kCheckBox, "Logic Pos.", 14, 20, 70, 10},
      {1002, ControlClass::kEdit, "12", 110, 20, 40, 12, kRight},
      {1003, ControlClass::kComboBox, "", 110, 40, 60, 60, kDropDownList},
      {1004, ControlClass::kPicture, "147", 160, 7, 20, 20},
      {1005, ControlClass::kLabel, "Xmin", 110, 60, 80, 8},
      {1006, ControlClass::kPicture, "148", 5, 75, 60, 20, kBitmapImage},
  };
  return t;
}

class DialogLayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
};

TEST_F(DialogLayoutTest, DialogFontMapsToShippedFace) {
  DialogUnits units(QStringLiteral("MS Shell Dlg"), 8);
  // QFontInfo reports the face Qt really matched, not the one asked for, so this fails when the
  // face is not available.
  EXPECT_EQ(QFontInfo(units.Font()).family(), QStringLiteral("Liberation Sans"));
  // Eight points at 96 dots per inch come to 10.67 pixels, rounded to 11.
  EXPECT_EQ(units.Font().pixelSize(), 11);
  // The metrics of the 11-pixel shipped face.
  EXPECT_EQ(units.BaseX(), 6);
  EXPECT_EQ(units.BaseY(), 12);
}

struct RectCase {
  int id;
  QRect expected;
};

TEST_F(DialogLayoutTest, ControlsSitAtTheirPixelRectangles) {
  Dialog dialog(SampleTemplate());
  dialog.Create(nullptr);
  // The rectangles below hold for a 6 by 12 base alone, so another font stops the test here
  // instead of showing up as a row of misplaced controls.
  ASSERT_EQ(dialog.Units().BaseX(), 6);
  ASSERT_EQ(dialog.Units().BaseY(), 12);
  // x * 6 / 4 and y * 12 / 8, rounded; right and bottom edges mapped on their own.
  const RectCase cases[] = {
      {kIdOk, QRect(210, 150, 75, 21)},
      {kIdCancel, QRect(126, 150, 75, 21)},
      {1000, QRect(11, 11, 135, 90)},
      {1001, QRect(21, 30, 105, 15)},
      {1002, QRect(165, 30, 60, 18)},
      {1004, QRect(240, 11, 30, 30)},
  };
  // Group box 1000 as an example: left 7 gives 10.5, rounded to 11, and right 97 gives 145.5,
  // rounded to 146, so the width is 135. Top 7 gives 11 and bottom 67 gives 101, so the height is
  // 90.
  for (const RectCase& c : cases) {
    QWidget* w = dialog.GetDlgItem(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    EXPECT_EQ(w->geometry(), c.expected) << "control " << c.id;
  }
  EXPECT_EQ(dialog.size(), QSize(300, 180));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sample"));
}

TEST_F(DialogLayoutTest, ControlsAreFoundByIdWithTheirClass) {
  Dialog dialog(SampleTemplate());
  dialog.Create(nullptr);
  EXPECT_NE(dialog.Item<CheckBox>(1001), nullptr);
  EXPECT_NE(dialog.Item<Edit>(1002), nullptr);
  EXPECT_NE(dialog.Item<ComboBox>(1003), nullptr);
  // A control of another class gives null, just as an unknown id does.
  EXPECT_EQ(dialog.Item<ComboBox>(1002), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
  EXPECT_EQ(dialog.Item<Picture>(1004)->ResourceId(), 147);
  EXPECT_EQ(dialog.Item<Picture>(1004)->pixmap().size(), QSize(16, 16));  // 30 pixels high: the small icon
  EXPECT_EQ(dialog.Item<Picture>(1006)->pixmap().size(), LoadBitmap(148).size());  // the bitmap, not icon 148
  EXPECT_EQ(dialog.GetDlgItemText(1002), QStringLiteral("12"));
  EXPECT_TRUE(dialog.Item<Button>(kIdOk)->isDefault());
  EXPECT_FALSE(dialog.Item<Button>(kIdCancel)->isDefault());
}

TEST_F(DialogLayoutTest, StatusBarPanesHaveTheirWidths) {
  Dialog dialog(SampleTemplate());
  dialog.Create(nullptr);
  // A width of -1 takes what is left: the first two panes end at 290 and the dialog is 300 wide,
  // so the third gets 10.
  StatusBar* bar = dialog.CreateStatusBar({180, 110, -1});
  ASSERT_EQ(bar->PaneCount(), 3);
  // The dialog grows by the bar's height, so the bar does not eat into the 180 pixels the controls
  // were laid out in.
  EXPECT_EQ(dialog.height(), 180 + bar->PreferredHeight());
  EXPECT_EQ(bar->PaneRect(0), QRect(0, 0, 180, bar->height()));
  EXPECT_EQ(bar->PaneRect(1), QRect(180, 0, 110, bar->height()));
  EXPECT_EQ(bar->PaneRect(2), QRect(290, 0, 10, bar->height()));
  bar->SetText(1, QStringLiteral("Ready"));
  // An index past the last pane is ignored on writing and reads back as an empty text.
  bar->SetText(7, QStringLiteral("ignored"));
  EXPECT_EQ(bar->Text(1), QStringLiteral("Ready"));
  EXPECT_EQ(bar->Text(7), QString());
}

TEST_F(DialogLayoutTest, ScreenshotIsWritten) {
  Dialog dialog(SampleTemplate());
  dialog.Create(nullptr);
  dialog.CreateStatusBar({120, -1})->SetText(0, QStringLiteral("Card 0 axis 0"));
  dialog.Item<ComboBox>(1003)->AddString(QStringLiteral("Trapezoid"));
  dialog.Item<ComboBox>(1003)->SetCurSel(0);
  QString path = SaveScreenshot(&dialog, QStringLiteral("ui_sample_dialog"));
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(QFileInfo(path).size() > 0);
  QImage shot(path);
  EXPECT_EQ(shot.size(), dialog.size());
}

TEST_F(DialogLayoutTest, ResourcesGiveIconsBitmapsAndPlaceholders) {
  for (int id : {128, 139, 140, 144, 145, 147, 148, 149, 150, 151, 153, 154, 155, 156, 160, 161, 162, 232}) {
    EXPECT_TRUE(HasIcon(id)) << id;
    QImage image = LoadIconImage(id, 32);
    EXPECT_EQ(image.size(), QSize(32, 32));
    // An image of the right size could still be blank, so look for one pixel that is not fully
    // transparent; both loops stop at the first.
    bool ink = false;
    for (int y = 0; y < 32 && !ink; ++y)
      for (int x = 0; x < 32 && !ink; ++x) ink = qAlpha(image.pixel(x, y)) != 0;
    EXPECT_TRUE(ink) << id;
  }
  // An unknown icon still yields an image, so HasIcon is the way to tell; an unknown bitmap yields
  // a null image, checked further down.
  EXPECT_FALSE(HasIcon(9999));
  EXPECT_FALSE(LoadIconImage(9999, 16).isNull());
  EXPECT_FALSE(LoadBitmap(148).isNull());
  EXPECT_EQ(LoadBitmap(136).size(), QSize(240, 17));
  EXPECT_EQ(LoadBitmap(139).size(), QSize(23, 11));
  for (int id : {150, 155, 156, 157, 162, 163, 164, 165, 166, 167, 173, 174}) {
    QImage b = LoadBitmap(id);
    ASSERT_FALSE(b.isNull()) << id;
    EXPECT_EQ(b.pixel(0, 0) & 0xFFFFFFu, 0xFF00FFu) << id;  // keyed on magenta
  }
  EXPECT_TRUE(LoadBitmap(9999).isNull());
  RegisterString(61000, QStringLiteral("Ready"));
  EXPECT_EQ(LoadString(61000), QStringLiteral("Ready"));
  // QString compares null and empty as equal, so this does not tell which of the two comes back.
  EXPECT_EQ(LoadString(61001), QString());
}

TEST_F(DialogLayoutTest, ResourceSheetScreenshot) {
  // Every project icon and bitmap on one page, for a person to look at.
  const int icons[] = {128, 136, 139, 140, 144, 145, 147, 148, 149, 150, 151, 153, 154, 155, 156, 160, 161, 162, 232};
  const int bitmaps[] = {150, 155, 156, 157, 162, 163, 164, 165, 166, 167, 173, 174, 138, 139};
  DialogTemplate t;
  t.caption = QStringLiteral("Resources");
  t.width = 330;
  t.height = 130;
  int i = 0;
  for (int id : icons) {
    // Ten icons to a row. Icon 154 has index 12, so column 2 and row 1 put it at x 5 + 2 * 32 = 69
    // and y 35. Adding 2000 gives each picture an id of its own, while the labels share kIdStatic.
    t.controls.push_back({2000 + id, ControlClass::kPicture, QString::number(id), 5 + (i % 10) * 32, 5 + (i / 10) * 30, 22, 22});
    t.controls.push_back({kIdStatic, ControlClass::kLabel, QString::number(id), 5 + (i % 10) * 32, 27 + (i / 10) * 30, 22, 8});
    ++i;
  }
  Dialog dialog(t);
  dialog.Create(nullptr);
  i = 0;
  for (int id : bitmaps) {
    auto* p = new Picture(&dialog);
    p->SetBitmap(id);
    // Placed in pixels, unlike the template entries above. The second row of labels ends at 65
    // units, about 98 pixels, so this strip starts at 100; its last bitmap sits at x 8 + 13 * 30 =
    // 398.
    p->setGeometry(8 + (i % 14) * 30, 100, 26, 18);
    ++i;
  }
  auto* channel = new Picture(&dialog);
  channel->SetBitmap(137);
  channel->setGeometry(8, 130, 240, 17);
  auto* about = new Picture(&dialog);
  about->SetImage(LoadBitmap(134));
  about->setGeometry(260, 125, 220, 80);
  EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("ui_resources")).isEmpty());
}

}  // namespace
}  // namespace ro730::ui
