/*
 * Drives a flat push button through its setters and simulated mouse and focus events, then checks
 * the pixels it renders, the rectangles it reports and the notifications it sends. The fixture
 * gives each test a fresh 100 x 40 button on a host widget and counts its clicks, while the test
 * images are registered once for the suite. Most geometry and colour checks call Render first,
 * since the last image and caption rectangles describe the latest drawing. Links, sounds and menu
 * tracking go through replaceable hooks shared by all buttons, so a test that installs one takes
 * it out again before its local variables go away.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

#include "operator/widgets/flat_button.h"
#include "operator/widgets/shell_services.h"
#include "operator/widgets/window_message.h"
#include "platform/gdi/system_colours.h"
#include "platform/ui/resources.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

using testing::Pixel;

constexpr int kTestIcon = 9101;
constexpr int kTestIconOut = 9102;
constexpr int kTestBitmap = 9103;

// The icon is drawn at whatever size is asked for, so the rectangles in the tests are exact. The
// black top row is there to show that generated grey images leave black pixels alone.
QImage SquareIcon(int size, QColor colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  for (int x = 0; x < size; ++x) image.setPixel(x, 0, 0xFF000000u);  // a black top row
  return image;
}

class FlatButtonTest : public ::testing::Test {
 protected:
  // Runs before any fixture object is built. That order matters because host_ is a QWidget member,
  // and Qt needs its application object before the first widget exists.
  static void SetUpTestSuite() {
    testing::EnsureApp();
    ui::RegisterIcon(kTestIcon, [](int size) { return SquareIcon(size, QColor(200, 40, 40)); });
    ui::RegisterIcon(kTestIconOut, [](int size) { return SquareIcon(size, QColor(40, 40, 200)); });
    // A magenta 20 x 10 field with a green block at x 5 to 14 and y 2 to 7. Magenta serves as the
    // transparent key in the bitmap tests.
    ui::RegisterBitmap(kTestBitmap, [](int) {
      QImage image(20, 10, QImage::Format_RGB32);
      image.fill(QColor(255, 0, 255));
      for (int x = 5; x < 15; ++x)
        for (int y = 2; y < 8; ++y) image.setPixel(x, y, qRgb(0, 160, 0));
      return image;
    });
  }
  void SetUp() override {
    host_.resize(300, 100);
    // The host is the Qt parent and deletes the button, so button_ is a plain pointer that must
    // not be deleted here.
    button_ = new CFlatButton(&host_);
    button_->setGeometry(10, 10, 100, 40);
    button_->SetNotifySink([this](int, ui::Notify code) {
      if (code == ui::Notify::kClicked) ++clicks_;
    });
  }

  QWidget host_;
  CFlatButton* button_ = nullptr;
  int clicks_ = 0;
};

TEST_F(FlatButtonTest, StartsFlatWithTheDocumentedDefaults) {
  EXPECT_TRUE(button_->IsFlat());
  EXPECT_FALSE(button_->IsHover());
  EXPECT_FALSE(button_->IsCheckBoxMode());
  EXPECT_EQ(button_->ImageOrigin(), QPoint(3, 3));
  EXPECT_EQ(button_->PressedOffset(), QPoint(1, 1));
  // Six colour slots: even ones are faces, odd ones are texts, and they start from the system's
  // button colours.
  for (int i = 0; i < 6; ++i) {
    gdi::Colour c = 0;
    ASSERT_EQ(button_->GetStateColour(i, &c), kButtonOk);
    EXPECT_EQ(c, gdi::SysColour(i % 2 ? gdi::kColourButtonText : gdi::kColourButtonFace));
  }
}

TEST_F(FlatButtonTest, RefusesBadArgumentsWithTheirCodes) {
  gdi::Colour c = 0;
  // Slots run from 0 to 5, so 6 is the first index refused. In the same way shifts of 256 and -256
  // lie just outside the accepted range.
  EXPECT_EQ(button_->SetStateColour(6, 0, false), kButtonBadColourIndex);
  EXPECT_EQ(button_->GetStateColour(6, &c), kButtonBadColourIndex);
  EXPECT_EQ(button_->ShiftStateColour(6, 10, false), kButtonBadColourIndex);
  EXPECT_EQ(button_->ShiftStateColour(0, 256, false), kButtonBadShade);
  EXPECT_EQ(button_->ShiftStateColour(0, -256, false), kButtonBadShade);
  EXPECT_EQ(button_->SetImagePlacement(4, false), kButtonBadPlacement);
  EXPECT_EQ(button_->SetPushOffsetStyle(2, false), kButtonBadPushStyle);
  // A null Dc is reported with the same code as a shade out of range, so a caller can't tell the
  // two apart by the code alone.
  EXPECT_EQ(button_->CaptureBackground(nullptr), kButtonBadShade);
  EXPECT_EQ(button_->SetIconIds(424242, 0), kButtonLoadFailed);
  EXPECT_FALSE(button_->HasInIcon());
  EXPECT_EQ(button_->SetBitmapIds(424242, 0, 0, 0), kButtonLoadFailed);
}

TEST_F(FlatButtonTest, ShiftStateColourKeepsHue) {
  button_->SetStateColour(2, gdi::MakeColour(200, 100, 50), false);
  // Adding 100 to each channel would push 200 past 255. The expected result raises all three by 55
  // instead, so the largest stops at 255 and the differences of 100 and 50 between channels
  // survive.
  EXPECT_EQ(button_->ShiftStateColour(2, 100, false), kButtonOk);
  gdi::Colour c = 0;
  button_->GetStateColour(2, &c);
  EXPECT_EQ(c, gdi::MakeColour(255, 155, 105));
}

TEST_F(FlatButtonTest, IconAloneIsCentredAndBesideACaptionSitsAtTheOrigin) {
  ASSERT_EQ(button_->SetIconIds(kTestIcon, 0), kButtonOk);
  button_->Render();
  // Centred: (100 - 32) / 2 = 34 across and (40 - 32) / 2 = 4 down.
  EXPECT_EQ(button_->LastImageRect(), (gdi::Rect{34, 4, 66, 36}));
  button_->SetWindowText("Go");
  QImage image = button_->Render();
  // With a caption the icon moves to the image origin's x of 3 but stays centred vertically. The
  // caption starts where the icon ends, at 3 + 32 = 35.
  EXPECT_EQ(button_->LastImageRect(), (gdi::Rect{3, 4, 35, 36}));
  EXPECT_EQ(button_->LastCaptionRect().left, 35);
  EXPECT_EQ(Pixel(image, 10, 20), gdi::MakeColour(200, 40, 40));
}

TEST_F(FlatButtonTest, PlacementsMoveImageAndCaption) {
  button_->SetIconIds(kTestIcon, 0);
  button_->SetWindowText("Go");
  // On the right the icon starts at 100 - 3 - 32 = 65 and the caption ends there. Above, the icon
  // sits at y 3, yet the caption starts at 32, the icon's height without that margin. With no
  // image placed the rectangle is still reported, at 0, 0, and the caption gets the full width.
  struct Row {
    int placement;
    gdi::Rect image;
    int caption_left, caption_top, caption_right;
  } rows[] = {
      {kImageLeft, {3, 4, 35, 36}, 35, 0, 100},
      {kImageAbove, {34, 3, 66, 35}, 0, 32, 100},
      {kImageRight, {65, 4, 97, 36}, 3, 0, 65},
      {kImageNone, {0, 0, 32, 32}, 0, 0, 100},
  };
  for (const Row& r : rows) {
    button_->SetImagePlacement(r.placement, false);
    button_->Render();
    EXPECT_EQ(button_->LastImageRect(), r.image) << r.placement;
    EXPECT_EQ(button_->LastCaptionRect().left, r.caption_left) << r.placement;
    EXPECT_EQ(button_->LastCaptionRect().top, r.caption_top) << r.placement;
    EXPECT_EQ(button_->LastCaptionRect().right, r.caption_right) << r.placement;
  }
}

TEST_F(FlatButtonTest, PressedMovesImageByThePushOffset) {
  button_->SetIconIds(kTestIcon, 0);
  testing::MousePress(button_, {50, 20});
  button_->Render();
  // The centred icon at 34, 4 moves by the default pressed offset of 1, 1.
  EXPECT_EQ(button_->LastImageRect(), (gdi::Rect{35, 5, 67, 37}));
  button_->SetPushOffsetStyle(1, false);
  button_->Render();
  // Style 1 moves the image straight down by 2 and leaves x alone: 4 becomes 6 while 34 stays.
  EXPECT_EQ(button_->LastImageRect(), (gdi::Rect{34, 6, 66, 38}));
  testing::MouseRelease(button_, {50, 20});
  EXPECT_EQ(clicks_, 1);
}

TEST_F(FlatButtonTest, HoverShowsRaisedBorderAndHoverColours) {
  button_->SetStateColour(kColourFaceActive, gdi::MakeColour(255, 0, 0), false);
  QImage idle = button_->Render();
  // An idle flat button has no border, so even its corner pixel shows the face colour.
  EXPECT_EQ(Pixel(idle, 0, 0), gdi::SysColour(gdi::kColourButtonFace));
  EXPECT_EQ(Pixel(idle, 50, 20), gdi::SysColour(gdi::kColourButtonFace));

  testing::MouseMove(button_, {50, 20});
  ASSERT_TRUE(button_->IsHover());
  QImage hover = button_->Render();
  // The raised look has light at the top left and shadow at the bottom right, and the face
  // switches to the active colour. Leaving the button must undo all of it.
  EXPECT_EQ(Pixel(hover, 0, 0), gdi::SysColour(gdi::kColourButtonHighlight));
  EXPECT_EQ(Pixel(hover, 99, 39), gdi::SysColour(gdi::kColourButtonShadow));
  EXPECT_EQ(Pixel(hover, 50, 20), gdi::MakeColour(255, 0, 0));

  testing::MouseLeave(button_);
  EXPECT_FALSE(button_->IsHover());
  EXPECT_EQ(Pixel(button_->Render(), 0, 0), gdi::SysColour(gdi::kColourButtonFace));
}

TEST_F(FlatButtonTest, HoverDoesNotStartWhileTheLeftButtonIsHeldOrWhenNotFlat) {
  // The move arrives with the left button already down, as in a drag that began elsewhere, and
  // must not light the button up.
  testing::MouseMove(button_, {50, 20}, Qt::LeftButton);
  EXPECT_FALSE(button_->IsHover());
  button_->SetFlatLook(false, false);
  testing::MouseMove(button_, {50, 20});
  EXPECT_FALSE(button_->IsHover());
}

TEST_F(FlatButtonTest, PressedFlatButtonShowsSunkenBorder) {
  testing::MouseMove(button_, {50, 20});
  testing::MousePress(button_, {50, 20});
  QImage image = button_->Render();
  // The same two corners as in the hover test with their colours swapped, which makes the border
  // look sunken.
  EXPECT_EQ(Pixel(image, 0, 0), gdi::SysColour(gdi::kColourButtonShadow));
  EXPECT_EQ(Pixel(image, 99, 39), gdi::SysColour(gdi::kColourButtonHighlight));
  testing::MouseRelease(button_, {50, 20});
}

TEST_F(FlatButtonTest, NonFlatButtonDrawsTheFourLineEdge) {
  button_->SetFlatLook(false, false);
  QImage image = button_->Render();
  // Top and left are highlight outside and light inside; bottom and right are dark shadow outside
  // and plain shadow inside. The points are chosen to hit one line each.
  EXPECT_EQ(Pixel(image, 0, 0), gdi::SysColour(gdi::kColourButtonHighlight));
  EXPECT_EQ(Pixel(image, 1, 1), gdi::SysColour(gdi::kColour3dLight));
  EXPECT_EQ(Pixel(image, 50, 39), gdi::SysColour(gdi::kColour3dDarkShadow));
  EXPECT_EQ(Pixel(image, 99, 20), gdi::SysColour(gdi::kColour3dDarkShadow));
  EXPECT_EQ(Pixel(image, 50, 38), gdi::SysColour(gdi::kColourButtonShadow));
  EXPECT_EQ(Pixel(image, 98, 20), gdi::SysColour(gdi::kColourButtonShadow));
}

TEST_F(FlatButtonTest, CheckBoxModeTogglesAndADoubleClickCountsTwice) {
  button_->SetTemplateStyle(0x2);  // a check-box style
  ASSERT_TRUE(button_->IsCheckBoxMode());
  testing::MousePress(button_, {50, 20});
  testing::MouseRelease(button_, {50, 20});
  EXPECT_TRUE(button_->IsChecked());
  EXPECT_EQ(clicks_, 1);
  testing::MousePress(button_, {50, 20});
  testing::MouseRelease(button_, {50, 20});
  // A double click replaces the second press of a fast pair and has to toggle as well. The state
  // goes on, off, on over three clicks, so the button ends up checked.
  testing::MouseDoubleClick(button_, {50, 20});
  testing::MouseRelease(button_, {50, 20});
  EXPECT_EQ(clicks_, 3);
  EXPECT_TRUE(button_->IsChecked());
  // The stored check is 0 or 1 here: 2 is folded to 1, while 5 falls back to 0.
  button_->SetCheck(2);
  EXPECT_EQ(button_->GetCheck(), 1);
  button_->SetCheck(5);
  EXPECT_EQ(button_->GetCheck(), 0);
}

TEST_F(FlatButtonTest, SetCheckedOnlyWorksInCheckBoxMode) {
  // The fixture's button is a plain push button, so the request is ignored and the state stays
  // unchecked.
  button_->SetChecked(true, false);
  EXPECT_FALSE(button_->IsChecked());
}

TEST_F(FlatButtonTest, TemplateAndStyleMessageSetTheDefaultFlag) {
  button_->SetTemplateStyle(0x1);
  EXPECT_TRUE(button_->IsDefaultButton());
  // The default mark is not fixed by the template; a later style call can take it away and give it
  // back.
  button_->SetButtonStyle(0x0, false);
  EXPECT_FALSE(button_->IsDefaultButton());
  button_->SetButtonStyle(0x1, false);
  EXPECT_TRUE(button_->IsDefaultButton());
}

TEST_F(FlatButtonTest, DisablingMovesTheFocusToTheNextTabItemEvenWithoutFocus) {
  auto* next = new QLineEdit(&host_);
  next->setGeometry(120, 10, 80, 20);
  auto* other = new QLineEdit(&host_);
  other->setGeometry(210, 10, 80, 20);
  QWidget::setTabOrder(button_, next);
  QWidget::setTabOrder(next, other);
  ASSERT_TRUE(testing::ShowActive(&host_));
  // The focus is put on a third widget on purpose. Qt by itself moves the focus only when the
  // widget being disabled holds it, so a jump from other to next can come only from the button's
  // own handling.
  other->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), other);
  button_->setEnabled(false);
  EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(FlatButtonTest, SystemColourChangeResetsCustomColours) {
  button_->SetStateColour(3, 0x123456, false);
  // Custom colours do not survive a system colour change; code that wants them must set them again
  // afterwards. Slot 3 is odd and so returns to the button text colour.
  button_->SysColourChange();
  gdi::Colour c = 0;
  button_->GetStateColour(3, &c);
  EXPECT_EQ(c, gdi::SysColour(gdi::kColourButtonText));
}

TEST_F(FlatButtonTest, GeneratedOutImagesKeepBlackAndKeyPixels) {
  // Asks for the outside image to be computed from the inside one. Index 1 of IconImage and
  // BitmapImage is that outside image.
  ASSERT_EQ(button_->SetIconSized(kTestIcon, 16, 16, kGenerateGrey, 0, 0), kButtonOk);
  ASSERT_TRUE(button_->HasOutIcon());
  const QImage& grey = button_->IconImage(1);
  EXPECT_EQ(grey.pixel(3, 0) & 0xFFFFFF, 0u);
  // The weighted sum is 59.8 + 23.48 + 4.56 = 87.84, cut to 87. The cast must cut and not round,
  // or the comparison would be off by one.
  int g = static_cast<int>(0.299 * 200 + 0.587 * 40 + 0.114 * 40);
  EXPECT_EQ(grey.pixel(3, 5) & 0xFFFFFF, static_cast<QRgb>(qRgb(g, g, g) & 0xFFFFFF));

  ASSERT_EQ(button_->SetBitmapIds(kTestBitmap, 0xFF00FF, kGenerateDarker, 0), kButtonOk);
  EXPECT_FALSE(button_->HasInIcon());  // setting bitmaps releases the icons
  const QImage& dark = button_->BitmapImage(1);
  EXPECT_EQ(dark.pixel(0, 0) & 0xFFFFFF, 0u);  // key pixel, then made black for the OR blit
  // Pixel (6, 4) lies in the green block; darkening takes its 160 to 120, three quarters of it.
  EXPECT_EQ(qGreen(dark.pixel(6, 4)), 120);
}

TEST_F(FlatButtonTest, OutImageShowsUnlessHoveredOrPressed) {
  button_->SetIconIds(kTestIcon, kTestIconOut);
  // The point 50, 20 lies inside the centred icon. At rest the blue outside icon shows, and
  // hovering swaps in the red one.
  EXPECT_EQ(Pixel(button_->Render(), 50, 20), gdi::MakeColour(40, 40, 200));
  testing::MouseMove(button_, {50, 20});
  EXPECT_EQ(Pixel(button_->Render(), 50, 20), gdi::MakeColour(200, 40, 40));
}

TEST_F(FlatButtonTest, BitmapIsDrawnWithItsKeyTransparent) {
  button_->SetStateColour(kColourFaceNormal, gdi::MakeColour(10, 20, 30), false);
  button_->SetBitmapIds(kTestBitmap, 0xFF00FF, 0, 0);
  QImage image = button_->Render();
  // The 20 x 10 bitmap is centred at (40, 15).
  EXPECT_EQ(Pixel(image, 40, 15), gdi::MakeColour(10, 20, 30));
  // This is bitmap pixel (7, 4), in the green block. The point checked before is bitmap pixel (0,
  // 0), which has the key colour, so the button's face shows through.
  EXPECT_EQ(Pixel(image, 47, 19), gdi::MakeColour(0, 160, 0));
}

TEST_F(FlatButtonTest, FocusRectangleOnlyInFlatLookWhenAsked) {
  // Qt gives a widget the keyboard focus only in an active window, so the host is shown and
  // activated first.
  ASSERT_TRUE(testing::ShowActive(&host_));
  button_->setFocus();
  ASSERT_TRUE(button_->hasFocus());
  QImage without = button_->Render();
  button_->SetFocusInFlatLook(true, true);
  QImage with = button_->Render();
  // Without the option, 3, 3 looks like its neighbour further in. With it, the focus rectangle
  // must change that pixel.
  EXPECT_EQ(Pixel(without, 3, 3), Pixel(without, 4, 4));
  EXPECT_NE(Pixel(with, 3, 3), Pixel(without, 3, 3));
}

TEST_F(FlatButtonTest, LinkOpensOnlyWebAndMailTargetsThroughTheSink) {
  std::vector<QString> opened;
  // The sink stands in for really opening a target, and it refers to the local vector. It is
  // therefore replaced by an empty one before the checks that may leave the test early.
  SetLinkSink([&](const QString& target) {
    opened.push_back(target);
    return true;
  });
  QString web = "https://example.org/manual";
  button_->SetLinkTarget(&web);
  testing::MousePress(button_, {5, 5});
  testing::MouseRelease(button_, {5, 5});
  // A program path is not handed to the sink, but the click itself is still notified: one target
  // opened, two clicks counted.
  QString program = "/bin/sh";
  button_->SetLinkTarget(&program);
  testing::MousePress(button_, {5, 5});
  testing::MouseRelease(button_, {5, 5});
  SetLinkSink({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], web);
  EXPECT_EQ(clicks_, 2);
  QString long_text(400, 'a');
  button_->SetLinkTarget(&long_text);
  // Long targets are cut to 259 characters, not refused. A null pointer then clears the target.
  EXPECT_EQ(button_->LinkTarget().size(), 259);
  button_->SetLinkTarget(nullptr);
  EXPECT_TRUE(button_->LinkTarget().isEmpty());
}

TEST_F(FlatButtonTest, HoverAndClickSoundsPlayThroughTheSink) {
  std::vector<SoundRequest> played;
  SetSoundSink([&](const SoundRequest& r) { played.push_back(r); });
  QString hover = "hover.wav", click = "click";
  // The last argument picks the event: true is the hover sound, false the click sound.
  button_->SetButtonSound(&hover, QString(), false, true);
  button_->SetButtonSound(&click, "module", true, false);
  testing::MouseMove(button_, {5, 5});
  testing::MousePress(button_, {5, 5});
  testing::MouseRelease(button_, {5, 5});
  SetSoundSink({});
  // Entering the button plays one sound and the whole press and release plays one more, in that
  // order.
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].name, hover);
  EXPECT_TRUE(played[0].asynchronous);
  EXPECT_EQ(played[1].module, QStringLiteral("module"));
}

TEST_F(FlatButtonTest, TooltipFollowsActivation) {
  QString tip = "Start the move";
  // Switching the tooltip on has no effect until a text has been given. Giving the text with false
  // stores it without showing it, and a later null keeps the stored text.
  button_->EnableTooltip(true);  // no tool yet: nothing
  EXPECT_TRUE(button_->toolTip().isEmpty());
  button_->SetTooltip(&tip, false);
  EXPECT_TRUE(button_->toolTip().isEmpty());
  button_->EnableTooltip(true);
  EXPECT_EQ(button_->toolTip(), tip);
  button_->SetTooltip(nullptr, false);
  EXPECT_EQ(button_->toolTip(), tip);
}

TEST_F(FlatButtonTest, TransparentLookCopiesTheParentBackground) {
  // The host must paint its own background, or there would be no blue for the button to copy.
  host_.setAutoFillBackground(true);
  QPalette palette = host_.palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  host_.setPalette(palette);
  button_->SetTransparentLook(false);
  EXPECT_EQ(Pixel(button_->Render(), 50, 20), gdi::MakeColour(0, 0, 255));
  QImage captured(100, 40, QImage::Format_RGB32);
  captured.fill(qRgb(0, 255, 0));
  gdi::Dc dc(&captured);
  // A background captured from a Dc takes the place of the one copied from the parent. The image
  // has the button's size, so it covers the whole face.
  EXPECT_EQ(button_->CaptureBackground(&dc), kButtonOk);
  EXPECT_EQ(Pixel(button_->Render(), 50, 20), gdi::MakeColour(0, 255, 0));
}

// Keeps the message number and first parameter of the posted messages it receives. The event type
// is tested before the cast, and values are copied because the event object does not outlive its
// delivery.
class Recorder : public QObject {
 public:
  std::vector<std::pair<int, long long>> seen;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != PostedMessage::Type()) return QObject::event(e);
    auto* m = static_cast<PostedMessage*>(e);
    seen.emplace_back(m->Message(), m->First());
    return true;
  }
};

ui::DialogTemplate OneButtonTemplate() {
  ui::DialogTemplate t;
  t.caption = "Menu";
  t.width = 120;
  t.height = 40;
  t.controls = {{1000, ui::ControlClass::kPushButton, "Menu", 5, 5, 60, 14, ui::kDefault}};
  return t;
}

TEST_F(FlatButtonTest, PopupMenuTracksItsSubMenuAndPostsTheChosenCommand) {
  ui::Dialog dialog(OneButtonTemplate());
  dialog.Create(nullptr);
  auto* menu_button = new CFlatButton;
  ASSERT_TRUE(dialog.SubclassControl(1000, menu_button));
  EXPECT_TRUE(menu_button->IsDefaultButton());  // the template's default push button
  int commands = 0;
  dialog.Bind(4711, ui::Notify::kClicked, [&] { ++commands; });

  // The outer menu is only a holder: the button tracks its first submenu. The chosen action's
  // data, 4711, is the command id that the dialog's handler map looks up.
  auto* menu = new QMenu;
  QMenu* sub = menu->addMenu("Axis");
  sub->addAction("Home")->setData(4711);
  Recorder notifier;
  menu_button->AttachPopupMenu(menu, &dialog, false);
  menu_button->SetPopupNotifier(&notifier, kUserMessage + 7, 99);
  bool pressed_while_open = false;
  QMenu* tracked = nullptr;
  // Takes the place of the blocking popup and picks the first entry at once. It runs while the
  // menu counts as open, so this is the moment to check the sunken border. The tracker is shared
  // by all buttons and holds references to locals, hence the reset after the click.
  CFlatButton::SetMenuTracker([&](QMenu* m, QPoint) -> QAction* {
    tracked = m;
    pressed_while_open = menu_button->IsMenuShown();
    QImage image = menu_button->Render();
    pressed_while_open = pressed_while_open && Pixel(image, 0, 0) == gdi::SysColour(gdi::kColourButtonShadow);
    return m->actions().front();
  });
  testing::MousePress(menu_button, {5, 5});
  testing::MouseRelease(menu_button, {5, 5});
  CFlatButton::SetMenuTracker({});
  EXPECT_EQ(tracked, sub);
  EXPECT_TRUE(pressed_while_open);
  EXPECT_FALSE(menu_button->IsMenuShown());
  // The notifier has its message before the test runs the event loop, and the message carries the
  // submenu's address. The command waits in the queue until processEvents.
  ASSERT_EQ(notifier.seen.size(), 1u);
  EXPECT_EQ(notifier.seen[0].first, kUserMessage + 7);
  EXPECT_EQ(notifier.seen[0].second, static_cast<long long>(reinterpret_cast<std::intptr_t>(sub)));
  EXPECT_EQ(commands, 0);  // posted, not sent
  QCoreApplication::processEvents();
  EXPECT_EQ(commands, 1);
}

// Takes one picture per state without comparing pixels. The order counts: hover is ended before
// the focus picture, and the button is enabled again before it turns into a check box.
TEST_F(FlatButtonTest, ScreenshotsOfEveryState) {
  button_->SetIconIds(156, 0);
  button_->SetWindowText("Profile");
  button_->SetFocusInFlatLook(true, false);
  testing::Shot(button_, "flat_button_normal");
  testing::MouseMove(button_, {50, 20});
  testing::Shot(button_, "flat_button_hover");
  testing::MousePress(button_, {50, 20});
  testing::Shot(button_, "flat_button_pressed");
  testing::MouseRelease(button_, {50, 20});
  testing::MouseLeave(button_);
  ASSERT_TRUE(testing::ShowActive(&host_));
  button_->setFocus();
  testing::Shot(button_, "flat_button_focus");
  button_->setEnabled(false);
  testing::Shot(button_, "flat_button_disabled");
  button_->setEnabled(true);
  button_->SetTemplateStyle(0x2);
  button_->SetCheck(1);
  testing::Shot(button_, "flat_button_checked");
}

}  // namespace
}  // namespace ro730::widgets
