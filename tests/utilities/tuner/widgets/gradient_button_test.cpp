/*
 * Drives the gradient button with simulated mouse input and checks its state, its notifications
 * and single pixels of its rendered image. The fixture stacks buttons of a fixed size on one host
 * widget, and the pixel positions in the tests follow from that size. Groups, the count of live
 * buttons, the gradient routine and the menu tracker are shared by all buttons, so tests that
 * touch them depend on earlier buttons being destroyed and on replacements being taken back. The
 * last test saves pictures of the main states.
 */
#include <gtest/gtest.h>

#include <memory>

#include "operator/widgets/gradient_routine.h"
#include "platform/gdi/system_colours.h"
#include "platform/ui/resources.h"
#include "tests/operator/widgets/support.h"
#include "utilities/tuner/widgets/gradient_button.h"

namespace ro730::tuner::widgets {
namespace {

using ro730::widgets::testing::Pixel;
namespace t = ro730::widgets::testing;

constexpr int kBitmap = 9301;

// The buttons are children of the host widget and are destroyed with it at the end of each test,
// which also takes them out of the shared counts and groups.
class GradientButtonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    t::EnsureApp();
    // The test bitmap is magenta with an 8 x 8 blue square that starts at (4, 4). Magenta serves
    // as the transparent colour, so a test can tell the picture from its background by one pixel.
    ui::RegisterBitmap(kBitmap, [](int) {
      QImage image(16, 16, QImage::Format_RGB32);
      image.fill(qRgb(255, 0, 255));
      for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) image.setPixel(x, y, qRgb(0, 0, 200));
      return image;
    });
  }
  // Makes a button of 100 x 26 pixels, each 30 pixels below the last so that they do not overlap:
  // the third one sits at y = 70. Its clicks are added to a counter shared by all buttons of the
  // test.
  CGradientButton* Make(int type, const QString& text = QString()) {
    auto* b = new CGradientButton(&host_);
    b->setGeometry(10, 10 + 30 * count_++, 100, 26);
    b->SetButtonType(type);
    b->SetWindowText(text);
    b->SetNotifySink([this](int, ui::Notify code) {
      if (code == ui::Notify::kClicked) ++clicks_;
    });
    return b;
  }
  static void Click(QWidget* w) {
    t::MousePress(w, {20, 10});
    t::MouseRelease(w, {20, 10});
  }
  QWidget host_;
  int count_ = 0;
  int clicks_ = 0;
};

TEST_F(GradientButtonTest, CheckButtonOutsideAGroupToggles) {
  CGradientButton* b = Make(kTypeCheckButton, "Logic");
  b->SetCheckState(true);
  Click(b);
  EXPECT_FALSE(b->GetCheckState());
  Click(b);
  EXPECT_TRUE(b->GetCheckState());
  // Each click has to be reported once, whichever way the check went.
  EXPECT_EQ(clicks_, 2);
}

TEST_F(GradientButtonTest, GroupKeepsExactlyOneChecked) {
  CGradientButton* zoom = Make(kTypeCheckButton, "Zoom All");
  CGradientButton* in = Make(kTypeCheckButton, "Zoom");
  CGradientButton* pan = Make(kTypeCheckButton, "Pan");
  for (CGradientButton* b : {zoom, in, pan}) EXPECT_TRUE(b->JoinGroup("2"));
  EXPECT_EQ(CGradientButton::GroupSize("2"), 3);
  zoom->SetCheckState(true);
  Click(zoom);  // a checked member stays checked
  EXPECT_TRUE(zoom->GetCheckState());
  Click(pan);
  EXPECT_TRUE(pan->GetCheckState());
  EXPECT_FALSE(zoom->GetCheckState());
  EXPECT_FALSE(in->GetCheckState());
  // A group needs a name. The refused call must also leave the button in the group it already had,
  // as the size of 3 below shows.
  EXPECT_FALSE(zoom->JoinGroup(""));
  EXPECT_TRUE(in->JoinGroup("2"));  // joining again adds it once
  EXPECT_EQ(CGradientButton::GroupSize("2"), 3);
  EXPECT_TRUE(in->LeaveGroup());
  // Leaving a second time returns false, and the size below shows that only one member was taken
  // out.
  EXPECT_FALSE(in->LeaveGroup());
  EXPECT_EQ(CGradientButton::GroupSize("2"), 2);
}

TEST_F(GradientButtonTest, DestroyedMembersLeaveTheirGroup) {
  CGradientButton* a = Make(kTypeCheckButton);
  CGradientButton* b = Make(kTypeCheckButton);
  a->JoinGroup("g");
  b->JoinGroup("g");
  a->SetCheckState(true);
  delete a;
  EXPECT_EQ(CGradientButton::GroupSize("g"), 1);
  b->SetCheckState(true);  // must not reach the destroyed button
  EXPECT_TRUE(b->GetCheckState());
}

TEST_F(GradientButtonTest, LastButtonEmptiesTheGroupTableAndDropsTheRoutine) {
  {
    // The button is owned by this local widget and dies with it at the end of the block, so the
    // checks after the block see the state with no buttons left.
    QWidget own;
    auto* a = new CGradientButton(&own);
    a->JoinGroup("solo");
    // Exactly one, which holds only because the buttons of earlier tests went away with their
    // hosts.
    EXPECT_EQ(CGradientButton::LiveButtons(), 1);
    EXPECT_TRUE(CGradientButton::HasGradientRoutine());
  }
  EXPECT_EQ(CGradientButton::LiveButtons(), 0);
  EXPECT_EQ(CGradientButton::GroupSize("solo"), 0);
  EXPECT_FALSE(CGradientButton::HasGradientRoutine());
}

TEST_F(GradientButtonTest, RadioStaysCheckedAndOtherTypesLoseTheCheck) {
  CGradientButton* radio = Make(kTypeRadio, "Axis 1");
  Click(radio);
  EXPECT_TRUE(radio->GetCheckState());
  // A second click would clear a check button outside a group; a radio button keeps its check.
  Click(radio);
  EXPECT_TRUE(radio->GetCheckState());
  CGradientButton* b = Make(kTypeCheckButton);
  b->SetCheckState(true);
  // Changing the type clears the check, so a button that can't be checked does not keep an old
  // state.
  b->SetButtonType(kTypePush);
  EXPECT_FALSE(b->GetCheckState());
  b->SetCheckState(true);  // a push button has no check state
  EXPECT_FALSE(b->GetCheckState());
  // A number that is not a known type is ignored and the button keeps the type it had.
  b->SetButtonType(12);
  EXPECT_EQ(b->Type(), kTypePush);
}

TEST_F(GradientButtonTest, BitmapIsCentredWithoutTextAndAtFivePixelsWithText) {
  CGradientButton* b = Make(kTypePush, "Apply");
  b->SetBitmap(kBitmap, 0xFF00FF);
  b->SetTextLayout(kTextNone);
  QImage image = b->Render();
  // 16 x 16 bitmap in 100 x 26: x = 42, y = 5; its blue square from (46, 9).
  EXPECT_EQ(Pixel(image, 46, 9), gdi::MakeColour(0, 0, 200));
  EXPECT_EQ(Pixel(image, 45, 9), gdi::SysColour(gdi::kColourButtonFace));  // key colour: transparent
  b->SetTextLayout(kTextCentredLine);
  image = b->Render();
  // With text the bitmap starts at x = 5, so its blue square begins at 5 + 4 = 9.
  EXPECT_EQ(Pixel(image, 9, 9), gdi::MakeColour(0, 0, 200));
  EXPECT_NE(Pixel(image, 46, 9), gdi::MakeColour(0, 0, 200));
  // Selected: moves by one pixel.
  t::MousePress(b, {50, 10});
  // The pressed picture moves right and down, so the square's corner goes from (9, 9) to (10, 10)
  // and the old corner is background again.
  EXPECT_EQ(Pixel(b->Render(), 10, 10), gdi::MakeColour(0, 0, 200));
  EXPECT_NE(Pixel(b->Render(), 9, 9), gdi::MakeColour(0, 0, 200));
  t::MouseRelease(b, {50, 10});
}

TEST_F(GradientButtonTest, DisabledBitmapIsEmbossedIncludingItsKeyedBackground) {
  CGradientButton* b = Make(kTypePush);
  b->SetBitmap(kBitmap, 0xFF00FF);
  b->SetTextLayout(kTextNone);
  b->EnableButton(false);
  QImage image = b->Render();
  // The bitmap covers x 42 to 57 and y 5 to 20. When disabled, its keyed corner is drawn in the
  // shadow colour instead of being left out.
  EXPECT_EQ(Pixel(image, 42, 5), gdi::SysColour(gdi::kColourButtonShadow));  // magenta corner, embossed
  // This pixel is one past the bitmap's lower right corner, so it can only come from the highlight
  // copy drawn one pixel right and down.
  EXPECT_EQ(Pixel(image, 58, 21), gdi::SysColour(gdi::kColourButtonHighlight));
}

TEST_F(GradientButtonTest, GradientRunsFromWhiteToTheBottomColour) {
  CGradientButton* b = Make(kTypeCheckButton, "Encoder");
  b->SetGradient(true);
  QImage image = b->Render();
  EXPECT_EQ(Pixel(image, 50, 1), kGradientTop);
  EXPECT_EQ(Pixel(image, 50, 23), kGradientBottom);
}

TEST_F(GradientButtonTest, BandFallbackUses255BandsEndingAtTheBottom) {
  QImage image(10, 300, QImage::Format_RGB32);
  image.fill(0xFF000000);
  gdi::Dc dc(&image);
  // Passing no routine forces the drawing in bands. The image has more rows than there are bands,
  // so each band covers at least one row and can be checked.
  FillGradient(dc, 0, 0, 10, 300, 0xFFFFFF, 0xD8C8C8, true, nullptr);
  for (int i = 0; i < 255; ++i) {
    // Whole-number division shares out the rows without gaps: band 0 is row 0, while band 5 covers
    // rows 5 and 6.
    int from = i * 300 / 255, to = (i + 1) * 300 / 255;
    // The colours have blue in the high byte, so 0xD8C8C8 ends at red 200, green 200 and blue 216.
    // The fractions are cut, not rounded, and the expected values must do the same.
    gdi::Colour expect = gdi::MakeColour(static_cast<int>(255 + (0xC8 - 255) * i / 255.0),
                                         static_cast<int>(255 + (0xC8 - 255) * i / 255.0),
                                         static_cast<int>(255 + (0xD8 - 255) * i / 255.0));
    for (int y = from; y < to; ++y) ASSERT_EQ(Pixel(image, 5, y), expect) << "band " << i << " row " << y;
  }
  EXPECT_NE(Pixel(image, 5, 299), 0u);  // the last band reaches the bottom edge
  // A short extent leaves some bands empty and still covers every row.
  QImage small(4, 20, QImage::Format_RGB32);
  // Filled with black first, so a row that no band covers would still be black. Even the top row
  // gets band 12, which is already a little lighter than black.
  small.fill(0xFF000000);
  gdi::Dc sdc(&small);
  FillGradient(sdc, 0, 0, 4, 20, 0x000000, 0xFFFFFF, true, nullptr);
  for (int y = 0; y < 20; ++y) EXPECT_NE(small.pixel(1, y), 0xFF000000u) << y;
  // The same call across the width. With equal end colours the last column must have that colour
  // too, so the bands reach the right edge.
  FillGradient(sdc, 0, 0, 4, 20, 0x0000FF, 0x0000FF, false, nullptr);
  EXPECT_EQ(Pixel(small, 3, 19), 0x0000FFu);
}

TEST_F(GradientButtonTest, ButtonsMadeWithoutTheRoutineDrawTheBands) {
  // The absence applies only while the button is made, since that is when the routine is looked
  // up. The flag is put back at once so that later buttons get the routine.
  ro730::widgets::SetGradientRoutineAbsent(true);
  CGradientButton* b = Make(kTypeCheckButton, "Position");
  ro730::widgets::SetGradientRoutineAbsent(false);
  ASSERT_FALSE(CGradientButton::HasGradientRoutine());
  b->SetGradient(true);
  QImage image = b->Render();
  // Face rows 1..23 (22 rows): bands 0..10 are empty, so the top row has band 11's colour and the last
  // row band 254's.
  EXPECT_EQ(Pixel(image, 50, 1), gdi::MakeColour(static_cast<int>(255 - 55 * 11 / 255.0),
                                                 static_cast<int>(255 - 55 * 11 / 255.0),
                                                 static_cast<int>(255 - 39 * 11 / 255.0)));
  int channel = static_cast<int>(255 + (0xC8 - 255) * 254 / 255.0);
  EXPECT_EQ(gdi::RedOf(Pixel(image, 50, 23)), channel);
}

TEST_F(GradientButtonTest, HotTrackedButtonIsFlatUntilHovered) {
  CGradientButton* b = Make(kTypeHotPush, "Hot");
  QImage idle = b->Render();
  // The corner pixel tells the two states apart: it has the plain face colour while idle and the
  // light edge once the mouse is over the button.
  EXPECT_EQ(Pixel(idle, 0, 0), gdi::SysColour(gdi::kColourButtonFace));
  t::MouseMove(b, {20, 10});
  ASSERT_TRUE(b->IsHover());
  QImage hover = b->Render();
  EXPECT_EQ(Pixel(hover, 0, 0), gdi::SysColour(gdi::kColourButtonHighlight));
  t::MouseLeave(b);
  EXPECT_FALSE(b->IsHover());
}

TEST_F(GradientButtonTest, SplitButtonKnowsItsArrowPart) {
  CGradientButton* b = Make(kTypeSplit, "Split");
  // On a button 100 pixels wide, x = 90 lies in the arrow part and x = 20 in the main part. The
  // flag lasts only until the release.
  t::MousePress(b, {90, 10});
  EXPECT_TRUE(b->IsSplitPressed());
  t::MouseRelease(b, {90, 10});
  EXPECT_FALSE(b->IsSplitPressed());
  t::MousePress(b, {20, 10});
  EXPECT_FALSE(b->IsSplitPressed());
  t::MouseRelease(b, {20, 10});
}

TEST_F(GradientButtonTest, FocusStylesAndTheDefaultBorder) {
  CGradientButton* b = Make(kTypePush, "OK");
  b->SetTemplateStyle(0x1);
  // A widget in an inactive window does not get the focus, and without it the focus style would
  // not be drawn.
  ASSERT_TRUE(t::ShowActive(&host_));
  b->setFocus();
  ASSERT_TRUE(b->hasFocus());
  // Rendered before the focus style is changed, as the picture to compare with.
  QImage none = b->Render();
  b->SetFocusStyle(2);
  QImage focused = b->Render();
  EXPECT_EQ(Pixel(focused, 0, 0), gdi::SysColour(gdi::kColour3dDarkShadow));
  EXPECT_EQ(Pixel(focused, 98, 12), gdi::SysColour(gdi::kColour3dDarkShadow));
  EXPECT_NE(Pixel(none, 0, 0), Pixel(focused, 0, 0));
  // Without a menu there is nothing to choose, and the result is 0, as it is for a cancelled menu.
  EXPECT_EQ(b->ShowMenuBelow(nullptr), 0);
}

TEST_F(GradientButtonTest, MenuBelowReturnsTheChosenCommand) {
  CGradientButton* b = Make(kTypeDropDown, "Plot");
  QMenu menu;
  menu.addAction("Speed")->setData(301);
  QPoint where;
  // The tracker stands in for showing the menu, which would wait for a user. It notes where the
  // menu would open and picks the first entry, whose data 301 becomes the result.
  CGradientButton::SetMenuTracker([&](QMenu* m, QPoint at) {
    where = at;
    return m->actions().front();
  });
  EXPECT_EQ(b->ShowMenuBelow(&menu), 301);
  CGradientButton::SetMenuTracker([](QMenu*, QPoint) { return nullptr; });
  EXPECT_EQ(b->ShowMenuBelow(&menu), 0);
  // The tracker is shared by all buttons and the first one refers to a local variable, so it is
  // removed before the test ends.
  CGradientButton::SetMenuTracker({});
  // The menu opens at the button's lower left corner: a height of 26 makes row 25 the last one.
  EXPECT_EQ(where, b->mapToGlobal(QPoint(0, 25)));
}

TEST_F(GradientButtonTest, LinkUsesTheHandCursor) {
  CGradientButton* b = Make(kTypeLink, "help");
  EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
  // The cursor follows the type, so a button that stops being a link must lose the hand.
  b->SetButtonType(kTypePush);
  EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(GradientButtonTest, ScreenshotsOfEveryState) {
  struct Row {
    const char* name;
    int type;
    bool checked, gradient, disabled;
  } rows[] = {
      {"gradient_button_push", kTypePush, false, true, false},
      {"gradient_button_checked", kTypeCheckButton, true, true, false},
      {"gradient_button_disabled", kTypePush, false, true, true},
      {"gradient_button_dropdown", kTypeDropDown, false, false, false},
      {"gradient_button_split", kTypeSplit, false, false, false},
      {"gradient_button_checkbox", kTypeCheckBox, true, false, false},
      {"gradient_button_radio", kTypeRadio, true, false, false},
      {"gradient_button_link", kTypeLink, false, false, false},
  };
  for (const Row& r : rows) {
    CGradientButton* b = Make(r.type, "Apply gains");
    b->SetBitmap(kBitmap, 0xFF00FF);
    b->SetTextColour(0xFF0000);
    b->SetTextLayout(kTextWrapped);
    b->SetGradient(r.gradient);
    // Set after Make has chosen the type, because a type change would clear it.
    b->SetCheckState(r.checked);
    b->EnableButton(!r.disabled);
    t::Shot(b, r.name);
  }
  // Hovering, pressing and focus can't be set like the options above, so these pictures are taken
  // while simulated input holds the button in that state.
  CGradientButton* b = Make(kTypeHotPush, "Hover");
  b->SetGradient(true);
  t::MouseMove(b, {20, 10});
  t::Shot(b, "gradient_button_hover");
  t::MousePress(b, {20, 10});
  t::Shot(b, "gradient_button_pressed");
  t::MouseRelease(b, {20, 10});
  b->SetButtonType(kTypePush);
  b->SetFocusStyle(1);
  ASSERT_TRUE(t::ShowActive(&host_));
  b->setFocus();
  t::Shot(b, "gradient_button_focus");
}

}  // namespace
}  // namespace ro730::tuner::widgets
