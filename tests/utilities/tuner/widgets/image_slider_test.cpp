/*
 * Drives a CImageSlider with synthetic mouse and key input and checks three things: the mapping
 * between pixels and positions, the messages posted to the parent, and the pixels that Render
 * draws. Single-colour bitmaps registered under test ids serve as channel and thumb, so an
 * expected pixel is a known colour. Each test starts from the fixture's set-up of a 240x17
 * channel, a 23x11 thumb, a range of 0 to 1000 and a page of 100. Slider messages travel as posted
 * Qt events, so a test has to call Parent::Take to have them delivered before it looks at them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/gdi/system_colours.h"
#include "platform/ui/resources.h"
#include "tests/operator/widgets/support.h"
#include "utilities/tuner/widgets/image_slider.h"

namespace ro730::tuner::widgets {
namespace {

using ro730::widgets::testing::Pixel;
namespace t = ro730::widgets::testing;

constexpr int kChannel = 9201, kChannelActive = 9202, kThumb = 9203, kThumbActive = 9204;
// The alpha byte must be FF: QImage::pixel on a Format_RGB32 image reports opaque pixels, and the
// tests compare whole values.
constexpr QRgb kChannelColour = 0xFF808080, kActiveColour = 0xFF20A020, kThumbColour = 0xFF2040C0;

QImage Solid(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A thumb with key-coloured (magenta) corners, its top-left pixel giving the key.
QImage Thumb(QRgb colour) {
  QImage image = Solid(23, 11, colour);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      image.setPixel(x, y, 0xFFFF00FF);
      // Mirrors the corner: the image is 23 wide, so x = 0 pairs with column 22.
      image.setPixel(22 - x, y, 0xFFFF00FF);
    }
  return image;
}

struct Message {
  int message;
  long long first, second;
};

class Parent : public QWidget {
 public:
  std::vector<Message> messages;
  // Delivers the events still queued for this widget, then hands over the list and leaves it
  // empty, so each call returns just the messages since the last one.
  std::vector<Message> Take() {
    QCoreApplication::sendPostedEvents(this);
    return std::exchange(messages, {});
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == PostedMessage::Type()) {
      // The values are copied out because Qt deletes a posted event once it has been delivered.
      auto* m = static_cast<PostedMessage*>(e);
      messages.push_back({m->Message(), m->First(), m->Second()});
      return true;
    }
    return QWidget::event(e);
  }
};

class ImageSliderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A QWidget can't be constructed without an application object, and parent_ is a fixture
    // member, so this has to run before the first fixture is built.
    t::EnsureApp();
    ui::RegisterBitmap(kChannel, [](int) { return Solid(240, 17, kChannelColour); });
    ui::RegisterBitmap(kChannelActive, [](int) { return Solid(240, 17, kActiveColour); });
    ui::RegisterBitmap(kThumb, [](int) { return Thumb(kThumbColour); });
    ui::RegisterBitmap(kThumbActive, [](int) { return Thumb(0xFFC04020); });
  }
  void SetUp() override {
    parent_.resize(300, 60);
    slider_ = new CImageSlider(&parent_);
    // The 100x30 size is provisional: setting the channel bitmaps resizes the control to 240x17
    // and keeps the corner at (10, 10).
    slider_->setGeometry(10, 10, 100, 30);
    slider_->SetControlId(1234);
    // The gain page's set-up.
    ASSERT_TRUE(slider_->SetChannelBitmaps(kChannel, kChannelActive, false, kKeyFromPixel, 0, 0));
    ASSERT_TRUE(slider_->SetThumbBitmaps(kThumb, kThumbActive, true, kKeyFromPixel, 0, 0));
    slider_->SetMargins(2, 3, 2, 0);
    slider_->SetFocusRectangle(false, false);
    slider_->SetPageSize(100);
    slider_->SetRange(0, 1000, false);
  }
  Parent parent_;
  CImageSlider* slider_ = nullptr;
};

// Half of the 23-pixel thumb is 11, so the lowest centre is margin 2 + 11 = 13. At the other end
// the thumb's left edge is at most 240 - 2 - 23 = 215, which puts the centre at 226. That leaves
// 213 pixels for 1000 positions.
TEST_F(ImageSliderTest, ChannelSizesTheControlAndThumbCentreRunsFrom13To226) {
  EXPECT_EQ(slider_->size(), QSize(240, 17));
  EXPECT_EQ(slider_->pos(), QPoint(10, 10));
  EXPECT_EQ(slider_->PixelOf(0), 13);
  EXPECT_EQ(slider_->PixelOf(1000), 226);
  EXPECT_EQ(slider_->PositionOf(13), 0);
  EXPECT_EQ(slider_->PositionOf(226), 1000);
}

TEST_F(ImageSliderTest, DragIsLimitedTo13Through227And227GivesTheMaximum) {
  t::MousePress(slider_, {100, 8});
  // Both moves go well outside the 240-pixel control, so the position has to be limited at each
  // end of the track.
  t::MouseMove(slider_, {400, 8}, Qt::LeftButton);
  EXPECT_EQ(slider_->GetPos(), 1000);
  t::MouseMove(slider_, {-50, 8}, Qt::LeftButton);
  EXPECT_EQ(slider_->GetPos(), 0);
  t::MouseRelease(slider_, {-50, 8});
  auto m = parent_.Take();
  ASSERT_GE(m.size(), 3u);
  // Everything before the last message must be a moving message carrying the control id; the last
  // one is the release.
  for (std::size_t i = 0; i + 1 < m.size(); ++i) {
    EXPECT_EQ(m[i].message, kSliderMoving);
    EXPECT_EQ(m[i].first, 1234);
  }
  EXPECT_EQ(m[m.size() - 2].second, 0);
  EXPECT_EQ(m.back().message, kSliderReleased);
  EXPECT_EQ(m.back().second, 0);
}

TEST_F(ImageSliderTest, ClickAwayFromTheThumbJumpsAndOnTheThumbKeepsTheGrabPoint) {
  t::MousePress(slider_, {120, 8});
  EXPECT_EQ(slider_->DragOffset(), 0);
  // One pixel covers about 4.7 positions (1000 / 213), and rounding there and back may shift the
  // result by a pixel.
  EXPECT_NEAR(slider_->PixelOf(slider_->GetPos()), 120, 1);  // positions are whole numbers
  t::MouseRelease(slider_, {120, 8});
  int centre = slider_->PixelOf(slider_->GetPos());
  // Five pixels from the centre is still on the thumb, which reaches 11 each way, so the press
  // stores the offset and leaves the position alone.
  t::MousePress(slider_, {centre + 5, 8});
  EXPECT_EQ(slider_->DragOffset(), 5);
  EXPECT_EQ(slider_->PixelOf(slider_->GetPos()), centre);
  t::MouseMove(slider_, {centre + 15, 8}, Qt::LeftButton);
  // The offset of 5 is taken off the mouse position: centre + 15 - 5 = centre + 10.
  EXPECT_NEAR(slider_->PixelOf(slider_->GetPos()), centre + 10, 1);
  t::MouseRelease(slider_, {centre + 15, 8});
}

TEST_F(ImageSliderTest, ReleaseWithoutADragStillPostsTheReleaseMessage) {
  slider_->SetPos(500);
  int centre = slider_->PixelOf(500);
  t::MousePress(slider_, {centre, 8});
  t::MouseRelease(slider_, {centre, 8});
  auto m = parent_.Take();
  // Exactly one message also shows that SetPos posts nothing, and neither does a press on the
  // thumb's centre.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, kSliderReleased);
  EXPECT_EQ(m[0].second, 500);
}

// The rows include the limits: 950 plus a page of 100 stops at 1000, and Home or Up at 0 stays at
// 0 yet still posts a message.
TEST_F(ImageSliderTest, KeysMoveThePositionAndPostTheReleaseMessage) {
  struct Row {
    int key;
    int from, to;
  } rows[] = {
      {Qt::Key_End, 10, 1000},    {Qt::Key_Home, 500, 0},      {Qt::Key_Home, 0, 0},       {Qt::Key_PageUp, 500, 400},
      {Qt::Key_PageDown, 500, 600}, {Qt::Key_PageDown, 950, 1000}, {Qt::Key_Right, 5, 6},    {Qt::Key_Down, 5, 6},
      {Qt::Key_Left, 5, 4},       {Qt::Key_Up, 0, 0},
  };
  for (const Row& r : rows) {
    slider_->SetPos(r.from);
    t::Key(slider_, r.key);
    auto m = parent_.Take();
    ASSERT_EQ(m.size(), 1u) << r.key;
    EXPECT_EQ(m[0].message, kSliderReleased);
    EXPECT_EQ(m[0].first, 1234);
    EXPECT_EQ(m[0].second, r.to) << r.key;
  }
  // A key the slider doesn't use must not post anything.
  t::Key(slider_, Qt::Key_A);
  EXPECT_TRUE(parent_.Take().empty());
}

TEST_F(ImageSliderTest, SetRangeKeepsThePositionEvenFarOutsideTheTrack) {
  // The width of this range, 4294967294, doesn't fit in a 32-bit int.
  slider_->SetRange(-2147483647, 2147483647, false);
  slider_->SetPos(2147483647);
  slider_->SetRange(0, 1, false);
  EXPECT_EQ(slider_->GetPos(), 2147483647);
  // With a range of 0 to 1 each position is worth 213 pixels, so this one lies far beyond 32-bit
  // pixel values. The result must still come out right of the track rather than wrap to the left.
  EXPECT_GT(slider_->PixelOf(slider_->GetPos()), 226);
  slider_->Render();
}

TEST_F(ImageSliderTest, SetPosClampsAndTheMinimumWinsWhenTheRangeCrosses) {
  slider_->SetPos(5000);
  EXPECT_EQ(slider_->GetPos(), 1000);
  slider_->SetPos(-3);
  EXPECT_EQ(slider_->GetPos(), 0);
  slider_->SetRange(50, 10, false);
  // Limiting 30 to the maximum gives 10, and raising that to the minimum gives 50, so the minimum
  // has the last word.
  slider_->SetPos(30);
  EXPECT_EQ(slider_->GetPos(), 50);
}

TEST_F(ImageSliderTest, EmptyRangeAndShortTrackNeverDivide) {
  slider_->SetRange(7, 7, false);
  // With minimum equal to maximum there is no span to divide by; the thumb rests at the left end
  // and any pixel maps to 7.
  EXPECT_EQ(slider_->PixelOf(7), 13);
  EXPECT_EQ(slider_->PositionOf(200), 7);
  t::MousePress(slider_, {200, 8});
  t::MouseRelease(slider_, {200, 8});
  EXPECT_EQ(slider_->GetPos(), 7);
  slider_->SetRange(0, 100, false);
  slider_->SetMargins(120, 3, 120, 0);  // no track left
  // The left limit becomes 120 + 11 = 131 while the right one falls to 108, so the left limit is
  // used.
  EXPECT_EQ(slider_->PixelOf(50), 131);
  EXPECT_EQ(slider_->PositionOf(10), 0);
  slider_->Render();
}

TEST_F(ImageSliderTest, PaintShowsActiveChannelLeftOfTheThumbAndAKeyedThumb) {
  slider_->SetPos(500);
  int p = slider_->PixelOf(500);
  QImage image = slider_->Render();
  // The thumb covers rows 3 to 13, so row 15 shows the channel alone.
  EXPECT_EQ(image.pixel(5, 15), kActiveColour);
  EXPECT_EQ(image.pixel(230, 15), kChannelColour);
  EXPECT_EQ(image.pixel(p, 8), kThumbColour);
  // The thumb's left edge is at p - 11 and its top at the margin of 3, so this is its top-left key
  // pixel.
  EXPECT_EQ(image.pixel(p - 11, 3), kActiveColour);     // a keyed corner shows the channel
  EXPECT_EQ(image.pixel(p + 11, 3), kChannelColour);
  // While dragging the active thumb shows.
  t::MousePress(slider_, {p, 8});
  EXPECT_EQ(slider_->Render().pixel(p, 8), 0xFFC04020u);
  t::MouseRelease(slider_, {p, 8});
  parent_.Take();
  // Disabled: the whole plain channel and no thumb; mouse and keys do nothing.
  slider_->EnableSlider(false);
  image = slider_->Render();
  EXPECT_EQ(image.pixel(5, 15), kChannelColour);
  EXPECT_EQ(image.pixel(p, 8), kChannelColour);
  t::Key(slider_, Qt::Key_End);
  t::MousePress(slider_, {200, 8});
  EXPECT_EQ(slider_->GetPos(), 500);
  EXPECT_TRUE(parent_.Take().empty());
}

TEST_F(ImageSliderTest, DisablingWhileDraggingEndsTheDrag) {
  t::MousePress(slider_, {100, 8});
  ASSERT_TRUE(slider_->IsDragging());
  slider_->EnableSlider(false);
  EXPECT_FALSE(slider_->IsDragging());
}

TEST_F(ImageSliderTest, FailedBitmapsReturnFalseAndLeaveThatPartEmpty) {
  EXPECT_FALSE(slider_->SetThumbBitmaps(424242, 0, true, kKeyFromPixel, 0, 0));
  // The first id is registered and the second is not; one failure empties the whole channel, and
  // the button face colour shows instead.
  EXPECT_FALSE(slider_->SetChannelBitmaps(kChannel, 424242, false, 0, 0, 0));
  QImage image = slider_->Render();
  EXPECT_EQ(Pixel(image, 100, 8), gdi::SysColour(gdi::kColourButtonFace));
  // An id of 0 means no bitmap, which counts as success.
  EXPECT_TRUE(slider_->SetChannelBitmaps(0, 0, false, 0, 0, 0));
}

TEST_F(ImageSliderTest, FocusRectangleWhenShownAndFocused) {
  slider_->SetFocusRectangle(true, false);
  // A widget gets keyboard focus only in an active window, so the parent is shown before setFocus.
  ASSERT_TRUE(t::ShowActive(&parent_));
  slider_->setFocus();
  ASSERT_TRUE(slider_->hasFocus());
  QImage image = slider_->Render();
  // The rectangle is dotted: it changes pixel 0 of the top row and leaves pixel 1 as channel.
  EXPECT_NE(image.pixel(0, 0), kActiveColour);
  EXPECT_EQ(image.pixel(1, 0), kActiveColour);
}

// Captures the four looks of the control; the images are not compared with anything here.
TEST_F(ImageSliderTest, Screenshots) {
  slider_->SetPos(300);
  t::Shot(slider_, "image_slider_normal");
  int p = slider_->PixelOf(300);
  t::MousePress(slider_, {p, 8});
  t::Shot(slider_, "image_slider_dragging");
  t::MouseRelease(slider_, {p, 8});
  slider_->SetFocusRectangle(true, false);
  ASSERT_TRUE(t::ShowActive(&parent_));
  slider_->setFocus();
  t::Shot(slider_, "image_slider_focus");
  slider_->EnableSlider(false);
  t::Shot(slider_, "image_slider_disabled");
}

}  // namespace
}  // namespace ro730::tuner::widgets
