/*
 * Checks a progress bar that writes its percentage or a custom text over a bar in two colours. The
 * fixture makes the bar 200 pixels wide, so with the starting range one percent is two pixels and
 * the expected split columns follow directly. Most cases set a state, render to an image and
 * compare pixels. The repaint case instead shows the host window and counts calls to Paint.
 */
#include <gtest/gtest.h>

#include "operator/widgets/percent_progress_bar.h"
#include "platform/gdi/system_colours.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

using testing::Pixel;

// Paint is overridden only to count the calls; the drawing itself stays with the base class.
class CountingBar : public CPercentProgressBar {
 public:
  using CPercentProgressBar::CPercentProgressBar;
  int paints = 0;

 protected:
  void Paint(gdi::Dc& dc, const gdi::Rect& client) override {
    ++paints;
    CPercentProgressBar::Paint(dc, client);
  }
};

class ProgressTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    host_.resize(300, 60);
    // The host widget is the parent and deletes the bar, so the fixture needs no clean-up.
    bar_ = new CountingBar(&host_);
    bar_->setGeometry(10, 10, 200, 20);
  }
  QWidget host_;
  CountingBar* bar_ = nullptr;
};

TEST_F(ProgressTest, ShowsThePercentageAndSplitsTheColours) {
  bar_->SetPos(37);
  EXPECT_EQ(bar_->ShownText(), QStringLiteral("37%"));
  QImage image = bar_->Render();
  EXPECT_EQ(Pixel(image, 2, 0), gdi::SysColour(gdi::kColourHighlight));
  // 37 percent of 200 is 74 pixels, columns 0 to 73, so column 74 is the first in the background
  // colour.
  EXPECT_EQ(Pixel(image, 73, 0), gdi::SysColour(gdi::kColourHighlight));
  EXPECT_EQ(Pixel(image, 74, 0), gdi::SysColour(gdi::kColourWindow));
  testing::Shot(bar_, "percent_progress_37");
}

TEST_F(ProgressTest, TextTakesTheOtherColourWhereTheBarCoversIt) {
  // With a black bar on a white background, strong red or blue can come only from the text.
  // Colours are 0x00BBGGRR, so 0x0000FF is red, expected left of the split, and 0xFF0000 is blue,
  // expected right of it.
  bar_->SetBarColour(0x000000);
  bar_->SetBarBackground(0xFFFFFF);
  bar_->SetTextColourOverBar(0x0000FF);
  bar_->SetTextColourOverBackground(0xFF0000);
  bar_->SetPos(50);  // split at the centre, through the text
  QImage image = bar_->Render();
  int red_left = 0, blue_right = 0, wrong = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 200; ++x) {
      gdi::Colour c = Pixel(image, x, y);
      // The thresholds let partly blended glyph edges count or drop out without asking for an
      // exact colour.
      if (x < 100 && gdi::RedOf(c) > 128 && gdi::BlueOf(c) < 64) ++red_left;
      if (x >= 100 && gdi::BlueOf(c) > 128 && gdi::RedOf(c) < 64) ++blue_right;
      if (x < 100 && gdi::BlueOf(c) > 128 && gdi::RedOf(c) < 64) ++wrong;
    }
  EXPECT_GT(red_left, 3);
  EXPECT_GT(blue_right, 3);
  EXPECT_EQ(wrong, 0);
}

// The text shows the raw position, while the filled part cannot pass either end: at 999 the last
// column is filled, at -50 not even the first.
TEST_F(ProgressTest, PositionBeyondTheRangeFillsTheWholeBarWithoutClamping) {
  bar_->SetPos(999);
  EXPECT_EQ(bar_->ShownText(), QStringLiteral("999%"));
  QImage image = bar_->Render();
  EXPECT_EQ(Pixel(image, 199, 1), gdi::SysColour(gdi::kColourHighlight));
  bar_->SetPos(-50);
  EXPECT_EQ(Pixel(bar_->Render(), 0, 1), gdi::SysColour(gdi::kColourWindow));
}

TEST_F(ProgressTest, CustomTextReplacesThePercentageUntilEmptied) {
  bar_->SetPos(10);
  bar_->SetCustomText("Loading");
  EXPECT_EQ(bar_->ShownText(), QStringLiteral("Loading"));
  char buffer[5];
  // Five bytes hold four characters and the terminator, and the return value counts the characters
  // only.
  EXPECT_EQ(bar_->GetCustomText(buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "Load");
  bar_->SetCustomText("");
  EXPECT_EQ(bar_->ShownText(), QStringLiteral("10%"));
  // A text is set again so that the null pointer has something to clear.
  bar_->SetCustomText("x");
  bar_->SetCustomText(nullptr);
  EXPECT_EQ(bar_->ShownText(), QStringLiteral("10%"));
  bar_->SetWindowText("From window");
  EXPECT_EQ(bar_->ShownText(), QStringLiteral("From window"));
}

TEST_F(ProgressTest, RepaintsAtOnceOnlyWhenTheBarWidthChanges) {
  ASSERT_TRUE(testing::ShowActive(&host_));
  // Paints caused by showing the window are handled here, before the counting starts.
  QCoreApplication::processEvents();
  EXPECT_EQ(bar_->SetPos(10), 0);
  int after_first = bar_->paints;
  EXPECT_GT(after_first, 0);
  EXPECT_EQ(bar_->SetPos(10), 10);  // same width (20 px)
  EXPECT_EQ(bar_->paints, after_first);
  bar_->SetPos(11);  // 22 px
  // No events are processed between SetPos and this check, so the one extra paint must have
  // happened inside the call.
  EXPECT_EQ(bar_->paints, after_first + 1);
  bar_->SetStep(5);
  // StepIt and OffsetPos return the position before the change, as SetPos does: 11 steps to 16,
  // and 16 - 16 leaves 0.
  EXPECT_EQ(bar_->StepIt(), 11);
  EXPECT_EQ(bar_->OffsetPos(-16), 16);
  EXPECT_EQ(bar_->GetPos(), 0);
}

TEST_F(ProgressTest, EmptyRangePaintsNothingAndNeverDivides) {
  bar_->SetRange(50, 50);
  EXPECT_EQ(bar_->SetPos(10), 0);
  // A range of no length, or a reversed one as below, gives a width of 0 instead of a division by
  // zero or a negative width.
  EXPECT_EQ(bar_->BarWidth(200), 0);
  QImage image = bar_->Render();
  EXPECT_EQ(Pixel(image, 5, 5), gdi::SysColour(gdi::kColourButtonFace));
  bar_->SetRange(60, 50);
  EXPECT_EQ(bar_->BarWidth(200), 0);
}

TEST_F(ProgressTest, ShowTextOffDrawsOnlyTheBar) {
  bar_->SetBarColour(0x000000);
  bar_->SetBarBackground(0xFFFFFF);
  bar_->SetShowText(false);
  bar_->SetPos(0);
  QImage image = bar_->Render();
  // At position 0 the whole row is background, so a pixel of another colour in this middle row
  // would have to be text.
  for (int x = 0; x < 200; ++x) ASSERT_EQ(Pixel(image, x, 10), 0xFFFFFFu) << x;
}

TEST_F(ProgressTest, ScreenshotsOfItsStates) {
  struct Row {
    const char* name;
    int position;
    const char* custom;
  } rows[] = {{"percent_progress_0", 0, nullptr},
              {"percent_progress_50", 50, nullptr},
              {"percent_progress_100", 100, nullptr},
              {"percent_progress_custom", 64, "Programming flash"}};
  for (const Row& r : rows) {
    // A null text brings the percentage back, so the first three rows show numbers.
    bar_->SetCustomText(r.custom);
    bar_->SetPos(r.position);
    testing::Shot(bar_, r.name);
  }
}

}  // namespace
}  // namespace ro730::widgets
