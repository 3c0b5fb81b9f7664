/*
 * Drives the chart widget through its public calls and checks its state, its rendered image or the
 * number of points it drew. Styling calls act on the selected element, and AddElement selects the
 * one it adds, while PlotXY names its element directly. SetRange sets the visible span, and Render
 * paints it and leaves the count in LastDrawnPoints. Most tests use the fixture's fresh 400 by 300
 * chart; the last one builds a chart inside a dialog.
 */
#include "platform/chart/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QTest>

#include "platform/ui/dialog.h"
#include "platform/ui/screenshot.h"

namespace ro730::chart {
namespace {

class ChartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt needs an application object before any widget exists, and allows one per process. This
    // runs before the fixture's chart_ member is constructed.
    if (!QApplication::instance()) {
      // QApplication keeps references to argc and argv for as long as it lives, so they are
      // static.
      static int argc = 1;
      static char name[] = "chart_test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }
  void SetUp() override { chart_.resize(400, 300); }
  Chart chart_;
};

TEST_F(ChartTest, StartsWithElementZeroSelected) {
  EXPECT_EQ(chart_.ElementCount(), 1);
  EXPECT_EQ(chart_.SelectedElement(), 0);
  EXPECT_EQ(chart_.PointCount(0), 0u);
}

TEST_F(ChartTest, AddedElementTakesTheNextElementCalls) {
  chart_.SetElementColour(0x00FF00);
  chart_.SetElementName("CMD Pos.");
  chart_.AddElement();
  EXPECT_EQ(chart_.SelectedElement(), 1);
  chart_.SetElementColour(0x0000FF);
  chart_.SetElementName("ENC Pos.");
  chart_.SetElementVisible(false);
  EXPECT_EQ(chart_.ElementAt(0)->colour, 0x00FF00u);
  EXPECT_EQ(chart_.ElementAt(0)->name, QStringLiteral("CMD Pos."));
  EXPECT_EQ(chart_.ElementAt(1)->colour, 0x0000FFu);
  EXPECT_FALSE(chart_.ElementAt(1)->visible);
  EXPECT_TRUE(chart_.ElementAt(0)->visible);
}

TEST_F(ChartTest, ClearLeavesElementZeroSoIndicesRebuildFromZero) {
  chart_.AddElement();
  chart_.AddElement();
  chart_.PlotXY(1, 2, 0);
  chart_.PlotXY(1, 2, 2);
  chart_.SetSelectedElement(1);
  // Element 1 is selected here, and elements 0 and 2 hold points, so the clear has to drop the
  // added elements, empty element 0 and move the selection back.
  chart_.ClearGraph();
  EXPECT_EQ(chart_.ElementCount(), 1);
  EXPECT_EQ(chart_.SelectedElement(), 0);
  EXPECT_EQ(chart_.PointCount(0), 0u);
  EXPECT_EQ(chart_.ElementAt(0)->name, QString());
  chart_.AddElement();
  EXPECT_EQ(chart_.SelectedElement(), 1);  // same indices as a fresh chart
  EXPECT_EQ(chart_.ElementCount(), 2);
}

TEST_F(ChartTest, UnknownElementsAndBadPointsAreIgnored) {
  // An index out of range leaves the selection as it was.
  chart_.SetSelectedElement(5);
  EXPECT_EQ(chart_.SelectedElement(), 0);
  chart_.SetSelectedElement(-1);
  EXPECT_EQ(chart_.SelectedElement(), 0);
  chart_.PlotXY(1, 1, 3);
  chart_.PlotXY(1, 1, -1);
  chart_.PlotXY(std::nan(""), 1, 0);
  chart_.PlotXY(1, std::numeric_limits<double>::infinity(), 0);
  EXPECT_EQ(chart_.PointCount(0), 0u);
  // Queries for an unknown element answer 0 points or a null pointer, so callers of ElementAt must
  // check the result.
  EXPECT_EQ(chart_.PointCount(3), 0u);
  EXPECT_EQ(chart_.ElementAt(3), nullptr);
}

// Visibility affects drawing only: the point plotted while hidden appears once the element is
// shown again.
TEST_F(ChartTest, PointsOfAHiddenElementAreKept) {
  chart_.SetElementVisible(false);
  chart_.PlotXY(0.5, 0.5, 0);
  EXPECT_EQ(chart_.PointCount(0), 1u);
  chart_.Render();
  EXPECT_EQ(chart_.LastDrawnPoints(), 0u);
  chart_.SetElementVisible(true);
  chart_.Render();
  EXPECT_EQ(chart_.LastDrawnPoints(), 1u);
}

struct RangeCase {
  double xmin, xmax, ymin, ymax;
  bool accepted;
};

TEST_F(ChartTest, EmptyOrNonFiniteRangesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // A range needs finite bounds with each maximum above its minimum. The last case passes that
  // test but is refused as well: 1e-320 is so small that dividing by it overflows to infinity. A
  // span of 2e300 is still finite and is accepted.
  const RangeCase cases[] = {
      {0, 10, -5, 5, true},      {0, 0, -5, 5, false},       {3, 1, -5, 5, false},
      {0, 10, 2, 2, false},      {0, inf, -5, 5, false},     {nan, 1, -5, 5, false},
      {0, 10, -inf, 0, false},   {-1e300, 1e300, -1, 1, true}, {0, 1e-320, 0, 1, false},
  };
  for (const RangeCase& c : cases) {
    // Each case starts from a known range, so a refused call can be seen to leave the old one in
    // place.
    ASSERT_TRUE(chart_.SetRange(-1, 1, -1, 1));
    EXPECT_EQ(chart_.SetRange(c.xmin, c.xmax, c.ymin, c.ymax), c.accepted) << c.xmin << " " << c.xmax;
    Range expected = c.accepted ? Range{c.xmin, c.xmax, c.ymin, c.ymax} : Range{-1, 1, -1, 1};
    EXPECT_EQ(chart_.GetRange(), expected);
    chart_.PlotXY(0, 0, 0);
    chart_.Render();  // draws without trouble either way
  }
}

TEST_F(ChartTest, ElementColourKeepsWindowsByteOrder) {
  chart_.SetRange(0, 10, 0, 10);
  // The low byte is red and the third byte blue, the reverse of Qt's QRgb order.
  chart_.SetElementColour(0x0000FF);  // red
  chart_.SetElementLines(true);
  for (int i = 0; i <= 10; ++i) chart_.PlotXY(i, 5, 0);
  QImage image = chart_.Render();
  QRect area = chart_.PlotArea(image.size());
  // The bottom row stands for 0 and the top row for 10, which are height - 1 rows apart; y = 5
  // therefore lies halfway up, and rows count downwards.
  int y = area.bottom() - static_cast<int>(std::lround(5 * (area.height() - 1) / 10.0));
  QRgb pixel = image.pixel(area.center().x(), y);
  EXPECT_EQ(qRed(pixel), 255);
  EXPECT_EQ(qGreen(pixel), 0);
  EXPECT_EQ(qBlue(pixel), 0);
}

TEST_F(ChartTest, ThousandElementsAndLongSeriesDrawOnlyTheVisibleSpan) {
  // Element 0 exists already, so 999 additions give 1000.
  for (int e = 1; e < 1000; ++e) chart_.AddElement();
  ASSERT_EQ(chart_.ElementCount(), 1000);
  // Every tenth element gets a short series, 100 in all. Element 5 is not among them and holds
  // only the long one, which makes the 101 series in the limit below.
  for (int e = 0; e < 1000; e += 10)
    for (int i = 0; i < 100; ++i) chart_.PlotXY(i * 0.01, std::sin(i * 0.1 + e), e);
  // One long series of 200000 points, 400 per second of x.
  for (int i = 0; i < 200000; ++i) chart_.PlotXY(i / 400.0, std::sin(i / 400.0), 5);
  chart_.SetRange(0, 1, -2, 2);
  chart_.Render();
  const std::size_t width = static_cast<std::size_t>(chart_.PlotArea(chart_.size()).width());
  // At most four points per column for each element, however long the series is.
  EXPECT_LE(chart_.LastDrawnPoints(), 101 * (4 * width + 4));
  std::size_t whole_view = chart_.LastDrawnPoints();
  // A window far along the long series draws about as much as one at its start.
  chart_.SetRange(400, 401, -2, 2);
  chart_.Render();
  // Only element 5 has points here, about 400 of them, since the short series end at x = 0.99.
  // More than 100 drawn shows that the window was found, and the upper limit that the rest of the
  // series was left out.
  EXPECT_GT(chart_.LastDrawnPoints(), 100u);
  EXPECT_LE(chart_.LastDrawnPoints(), 4 * width + 8);
  EXPECT_LT(chart_.LastDrawnPoints(), whole_view);
  chart_.ClearGraph();
  EXPECT_EQ(chart_.ElementCount(), 1);
}

TEST_F(ChartTest, FallingSeriesStillDraws) {
  chart_.SetRange(0, 10, 0, 10);
  for (int i = 10; i >= 0; --i) chart_.PlotXY(i, i, 0);
  // Falling x clears the flag, so drawing cannot count on ascending order. All 11 points lie
  // within the range, the two on its edges included.
  EXPECT_FALSE(chart_.ElementAt(0)->rising);
  chart_.Render();
  EXPECT_EQ(chart_.LastDrawnPoints(), 11u);
}

TEST_F(ChartTest, TrackModesFollowTheMouse) {
  chart_.SetRange(0, 100, 0, 100);
  chart_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart_));
  QRect area = chart_.PlotArea(chart_.size());
  std::vector<int> user_changes;
  // Collects the mode passed for each range change made with the mouse. The SetRange call further
  // down must not add an entry.
  chart_.SetUserRangeHandler([&](int mode) { user_changes.push_back(mode); });

  chart_.SetTrackMode(1);
  double cx = -1, cy = -1;
  chart_.SetCursorHandler([&](double x, double y) { cx = x, cy = y; });
  QTest::mouseMove(&chart_, area.center());
  EXPECT_NEAR(cx, 50, 1.0);
  EXPECT_NEAR(cy, 50, 1.0);

  chart_.SetTrackMode(3);  // pan: dragging right moves the range left
  QTest::mousePress(&chart_, Qt::LeftButton, {}, area.center());
  QTest::mouseMove(&chart_, area.center() + QPoint(area.width() / 4, 0));
  QTest::mouseRelease(&chart_, Qt::LeftButton, {}, area.center() + QPoint(area.width() / 4, 0));
  // A drag over a quarter of the width is 25 units, so 0..100 becomes -25..75. The drag is purely
  // horizontal, which is why ymin stays exactly 0.
  EXPECT_NEAR(chart_.GetRange().xmin, -25, 1.0);
  EXPECT_NEAR(chart_.GetRange().xmax, 75, 1.0);
  EXPECT_EQ(chart_.GetRange().ymin, 0);

  chart_.SetRange(0, 100, 0, 100);
  chart_.SetTrackMode(TrackMode::kZoom);
  QPoint a = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
  QPoint b = area.topLeft() + QPoint(area.width() * 3 / 4, area.height() * 3 / 4);
  QTest::mousePress(&chart_, Qt::LeftButton, {}, a);
  QTest::mouseMove(&chart_, b);
  QTest::mouseRelease(&chart_, Qt::LeftButton, {}, b);
  // The rectangle runs from one quarter to three quarters of the area, so 0..100 narrows to
  // 25..75.
  EXPECT_NEAR(chart_.GetRange().xmin, 25, 1.0);
  EXPECT_NEAR(chart_.GetRange().xmax, 75, 1.0);
  EXPECT_NEAR(chart_.GetRange().ymin, 25, 1.0);
  // A right click in zoom mode brings back the full range.
  QTest::mouseClick(&chart_, Qt::RightButton, {}, area.center());
  EXPECT_EQ(chart_.GetRange(), (Range{0, 100, 0, 100}));
  // One entry for the whole pan, one for the zoom and one for the right click, however many mouse
  // events each took.
  EXPECT_EQ(user_changes, (std::vector<int>{3, 2, 2}));

  // An unknown mode number turns tracking off.
  chart_.SetTrackMode(9);
  EXPECT_EQ(chart_.GetTrackMode(), TrackMode::kNone);
}

TEST_F(ChartTest, ChartSitsInADialogTemplateAndRenders) {
  // The template names its custom control only by the text "Chart", so the class is registered
  // before Create has to build control 1000.
  RegisterChartControlClass();
  ui::DialogTemplate t;
  t.caption = QStringLiteral("RIZU-RO730 ID:0 AXIS-0");
  t.width = 300;
  t.height = 200;
  t.controls = {{1000, ui::ControlClass::kCustom, "Chart", 5, 5, 290, 160},
                {1001, ui::ControlClass::kCheckBox, "Logic Pos.", 5, 175, 60, 10},
                {1002, ui::ControlClass::kPushButton, "Pause", 240, 175, 50, 14}};
  ui::Dialog dialog(t);
  dialog.Create(nullptr);
  auto* chart = dialog.Item<Chart>(1000);
  ASSERT_NE(chart, nullptr);
  const struct {
    const char* name;
    gdi::Colour colour;
  } elements[] = {{"CMD Pos.", 0x00FF00}, {"ENC Pos.", 0x0000FF}, {"CMD Speed", 0xFFFF00}, {"ENC Speed", 0x00FFFF}};
  for (int i = 0; i < 4; ++i) {
    chart->SetSelectedElement(i);
    chart->SetElementColour(elements[i].colour);
    chart->SetElementName(elements[i].name);
    chart->SetElementLines(true);
    // Element 0 is there from the start, so three additions make the four elements; a fourth would
    // leave an empty one.
    if (i < 3) chart->AddElement();
  }
  chart->SetRange(0, 2, -5000, 5000);
  chart->SetFlatFrame(true);
  chart->SetYLabel("Pulse");
  chart->SetGridDivisions(5);
  // 800 samples 2.5 ms apart run from 0 to 1.9975 s and fill the x range of 0..2.
  for (int k = 0; k < 800; ++k) {
    double t_s = k * 0.0025;
    double pos = 4000 * std::sin(t_s * 3);
    chart->PlotXY(t_s, pos, 0);
    chart->PlotXY(t_s, pos - 150, 1);
    chart->PlotXY(t_s, 1000 * std::cos(t_s * 3), 2);
    chart->PlotXY(t_s, 1000 * std::cos(t_s * 3) + 80 * std::sin(t_s * 40), 3);
  }
  EXPECT_EQ(chart->ElementCount(), 4);
  EXPECT_FALSE(ui::SaveScreenshot(&dialog, QStringLiteral("chart_profile_like")).isEmpty());
}

}  // namespace
}  // namespace ro730::chart
