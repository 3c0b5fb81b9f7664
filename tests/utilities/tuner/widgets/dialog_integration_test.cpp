// The tuner's controls in a real template dialog: the slider's messages reach the dialog through its
// queue, keys reach the focused slider, and grouped check buttons report clicks to the handler map.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "tests/operator/widgets/support.h"
#include "utilities/tuner/widgets/gradient_button.h"
#include "utilities/tuner/widgets/image_slider.h"

namespace ro730::tuner::widgets {
namespace {

namespace t = ro730::widgets::testing;

// The slider's place is held by a plain label with id 1201. The dialog swaps the tuner's own
// controls in for these standard ones when it is initialised.
ui::DialogTemplate GainTemplate() {
  ui::DialogTemplate d;
  d.caption = "Gains";
  d.width = 200;
  d.height = 80;
  d.controls = {
      {1201, ui::ControlClass::kLabel, "", 5, 5, 160, 12},
      {1202, ui::ControlClass::kPushButton, "Zoom All", 5, 30, 50, 16},
      {1203, ui::ControlClass::kPushButton, "Pan", 60, 30, 50, 16},
  };
  return d;
}

// A dialog that hosts the controls and writes down what they report: slider messages with their
// position, and clicks on the zoom button.
class GainPage : public ui::Dialog {
 public:
  GainPage() : ui::Dialog(GainTemplate()) {}
  std::vector<std::pair<int, long long>> messages;
  int zoom_clicks = 0;
  CImageSlider* slider = nullptr;
  CGradientButton* zoom = nullptr;
  CGradientButton* pan = nullptr;

 protected:
  bool OnInitDialog() override {
    slider = new CImageSlider;
    // The slider takes over the label's id, which the test checks later through ControlId.
    SubclassControl(1201, slider);
    QImage channel(240, 17, QImage::Format_RGB32);
    channel.fill(qRgb(90, 90, 90));
    QImage thumb(23, 11, QImage::Format_RGB32);
    thumb.fill(qRgb(30, 60, 200));
    for (int x = 0; x < 23; ++x) thumb.setPixel(x, 0, qRgb(255, 0, 255));  // the key, from pixel (0, 0)
    slider->SetChannelImages(channel, {}, false, 0, 0, 0);
    slider->SetThumbImages(thumb, {}, true, kKeyFromPixel, 0, 0);
    slider->SetMargins(2, 3, 2, 0);
    slider->SetRange(0, 100, false);
    zoom = new CGradientButton;
    pan = new CGradientButton;
    SubclassControl(1202, zoom);
    SubclassControl(1203, pan);
    for (CGradientButton* b : {zoom, pan}) {
      b->SetButtonType(kTypeCheckButton);
      b->SetTextLayout(kTextWrapped);
      b->SetGradient(true);
      b->SetTextColour(0xFF0000);
      b->JoinGroup("2");
    }
    // Checked only after both buttons have joined the group, so the test starts with one member
    // checked and the other not.
    zoom->SetCheckState(true);
    Bind(1202, ui::Notify::kClicked, [this] { ++zoom_clicks; });
    return true;
  }
  bool event(QEvent* e) override {
    // Slider messages arrive as a custom event type and are recorded here. Everything else has to
    // go on to the base dialog, or it would lose its normal event handling.
    if (e->type() == PostedMessage::Type()) {
      auto* m = static_cast<PostedMessage*>(e);
      messages.emplace_back(m->Message(), m->Second());
      return true;
    }
    return ui::Dialog::event(e);
  }
};

TEST(TunerDialogIntegrationTest, SliderMessagesAndGroupedButtonsReachTheDialog) {
  t::EnsureApp();
  GainPage page;
  page.Create(nullptr);
  // Key events and focus need an active window, so this must succeed before the slider is given
  // the focus.
  ASSERT_TRUE(t::ShowActive(&page));
  page.slider->setFocus();
  ASSERT_TRUE(page.slider->hasFocus());
  // End goes to the maximum of 100 and Left goes back one step to 99. Each key press sends one
  // released message.
  QTest::keyClick(page.slider, Qt::Key_End);
  QTest::keyClick(page.slider, Qt::Key_Left);
  // The messages wait in the dialog's queue until this call, so none could be counted before it.
  QCoreApplication::sendPostedEvents(&page);
  ASSERT_EQ(page.messages.size(), 2u);
  EXPECT_EQ(page.messages[0], std::make_pair(kSliderReleased, 100LL));
  EXPECT_EQ(page.messages[1], std::make_pair(kSliderReleased, 99LL));
  EXPECT_EQ(page.slider->ControlId(), 1201);
  // The thumb's blue at the pixel for 99 shows that the drawing followed the keys, not just the
  // stored position.
  EXPECT_EQ(page.slider->Render().pixel(page.slider->PixelOf(99), 5), qRgb(30, 60, 200));

  t::MousePress(page.pan, {10, 8});
  t::MouseRelease(page.pan, {10, 8});
  EXPECT_TRUE(page.pan->GetCheckState());
  EXPECT_FALSE(page.zoom->GetCheckState());
  t::MousePress(page.zoom, {10, 8});
  t::MouseRelease(page.zoom, {10, 8});
  // The earlier click on the other button moved the check but must not have reached this handler,
  // so the count is one.
  EXPECT_EQ(page.zoom_clicks, 1);
  EXPECT_TRUE(page.zoom->GetCheckState());
  EXPECT_FALSE(page.pan->GetCheckState());
  t::Shot(&page, "tuner_widgets_page");
}

}  // namespace
}  // namespace ro730::tuner::widgets
