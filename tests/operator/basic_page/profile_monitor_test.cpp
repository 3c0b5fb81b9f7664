// The profile monitor's sampling on a scripted library and a hand-driven counter: which readings it keeps,
// how it derives the encoder speed, how the range scrolls, and what a second show leaves alone.
#include "operator/profile_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/ui/message_service.h"
#include "tests/operator/gui/gui_app.h"

namespace ro730::op {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A library whose getters take `cost` on the monitor's counter and answer the values below.
struct ScriptedAxis {
  // The getters installed in this table advance the counter and answer from the fields below, so a
  // test sets a field and the next tick reads it.
  MotionApi api;
  nanoseconds now{1'000'000'000};
  nanoseconds cost = microseconds(10);
  // Kept apart from cost so that a test can slow the encoder reading alone while the other getters
  // stay quick.
  nanoseconds enc_cost = microseconds(10);
  std::int32_t cmd = 0, enc = 0, speed = 0;
  int reads = 0;

  // The lambdas capture this, so the object must stay where it was built; the table of a copy
  // would go on changing the counter and the fields of the first object.
  ScriptedAxis() {
    api.ro730_get_cmdcounter = [this](std::uint8_t, std::uint16_t, std::int32_t* v) -> std::int16_t {
      ++reads;
      // Time moves inside the call, so a caller that takes the clock before and after sees exactly
      // the scripted cost as the duration of the reading.
      now += cost;
      *v = cmd;
      return 0;
    };
    api.ro730_get_enccounter = [this](std::uint8_t, std::uint16_t, std::int32_t* v) -> std::int16_t {
      ++reads;
      now += enc_cost;
      *v = enc;
      return 0;
    };
    api.ro730_get_speed = [this](std::uint8_t, std::uint16_t, std::int32_t* v) -> std::int16_t {
      ++reads;
      now += cost;
      *v = speed;
      return 0;
    };
  }
  // Reads now afresh on each call, so a change made by a test or by a getter shows at once. The
  // returned function points into this object and must not be called after it is gone.
  CProfileDlg::Clock Clock() {
    return [this] { return now; };
  }
};

class ProfileMonitorTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget, and the fixture holds a QWidget as a
  // member, so this must run before any fixture is built.
  static void SetUpTestSuite() { testing::EnsureApp(); }

  // A shown monitor whose own timer is stopped, so the test drives the ticks.
  CProfileDlg* Open(int axis = 2, double width = 1.0, double height = 1000.0) {
    auto* monitor = new CProfileDlg(axis_.api, 3, axis, width, height, axis_.Clock());
    monitor->Create(&owner_);
    monitor->ShowWindow();
    monitor->OnPause();
    return monitor;
  }
  // The gap is added before the tick. Time spent in the getters comes on top, so successive ticks
  // start a little more than gap apart.
  void Tick(CProfileDlg* monitor, nanoseconds gap = milliseconds(10)) {
    axis_.now += gap;
    monitor->OnSampleTimer();
  }

  QWidget owner_;
  ScriptedAxis axis_;
};

TEST_F(ProfileMonitorTest, FirstTickOnlyStartsTheClockThenEachSourceIsPlotted) {
  CProfileDlg* m = Open();
  chart::Chart* plot = m->Plot();
  EXPECT_EQ(m->windowTitle(), "RIZU-RO730 ID:3 AXIS-1");
  EXPECT_EQ(m->Time(), -1);
  Tick(m);
  EXPECT_EQ(m->Time(), 0);
  EXPECT_EQ(axis_.reads, 1);  // the first encoder count only
  for (int e = 0; e < 4; ++e) EXPECT_EQ(plot->PointCount(e), 0u);
  axis_.cmd = 100;
  axis_.speed = 5000;
  Tick(m);
  ASSERT_EQ(plot->PointCount(0), 1u);
  ASSERT_EQ(plot->PointCount(2), 1u);
  EXPECT_EQ(plot->PointCount(1), 0u);  // Encoder Pos. is off at the start
  EXPECT_EQ(plot->ElementAt(0)->points[0].y, 100);
  EXPECT_EQ(plot->ElementAt(2)->points[0].y, 5000);
  // Each group takes its time from its own call.
  EXPECT_NEAR(plot->ElementAt(0)->points[0].x, 0.01002, 1e-9);
  // The clock starts at the first tick, before its encoder read of 10 us. The second tick comes 10
  // ms later and its command read ends after another 10 us, giving 0.01002 s; the speed read adds
  // 10 us more, giving 0.01003 s.
  EXPECT_NEAR(plot->ElementAt(2)->points[0].x, 0.01003, 1e-9);
}

TEST_F(ProfileMonitorTest, ASlowReadingIsDroppedAndTheNextEncoderSpeedSpansBothTicks) {
  CProfileDlg* m = Open();
  m->CheckDlgButton(kIdcProfileEncoderSpeed, 1);
  m->CheckDlgButton(kIdcProfileLogicPos, 0);
  m->CheckDlgButton(kIdcProfileSpeed, 0);
  chart::Chart* plot = m->Plot();
  Tick(m);
  axis_.enc = 100;
  Tick(m);  // 100 pulses in 10 ms (+10 us, below one 0.5 ms step) -> 10000 pps
  ASSERT_EQ(plot->PointCount(3), 1u);
  EXPECT_EQ(plot->ElementAt(3)->points[0].y, 10000);
  axis_.enc_cost = microseconds(50);  // exactly 50 us: too slow
  axis_.enc = 200;
  Tick(m);
  EXPECT_EQ(plot->PointCount(3), 1u);
  axis_.enc_cost = microseconds(10);
  axis_.enc = 300;
  // The last kept count is 100, so the difference is 200 pulses. The time since then is 20.06 ms,
  // which counts as 20 ms in 0.5 ms steps, so the speed is 10000 pps. Had the dropped reading
  // moved only the time forward the result would be 20000, and had it moved only the count, 5000.
  Tick(m);  // 200 pulses over 20 ms
  ASSERT_EQ(plot->PointCount(3), 2u);
  EXPECT_EQ(plot->ElementAt(3)->points[1].y, 10000);
}

TEST_F(ProfileMonitorTest, EncoderSpeedSurvivesACounterWrap) {
  CProfileDlg* m = Open();
  m->CheckDlgButton(kIdcProfileEncoderSpeed, 1);
  axis_.enc = std::numeric_limits<std::int32_t>::max() - 49;
  Tick(m);
  // Widened to 64 bits, the difference would be -4294967246; taken modulo 2^32 it is 50, and 50
  // pulses in 10 ms are 5000 pps.
  axis_.enc = std::numeric_limits<std::int32_t>::min();  // 50 pulses on, past the top of the counter
  Tick(m);
  ASSERT_EQ(m->Plot()->PointCount(3), 1u);
  EXPECT_EQ(m->Plot()->ElementAt(3)->points[0].y, 5000);
}

TEST_F(ProfileMonitorTest, WithEverySourceOffNothingIsReadAndTheRangeStays) {
  CProfileDlg* m = Open();
  for (int id : {kIdcProfileLogicPos, kIdcProfileEncoderPos, kIdcProfileSpeed, kIdcProfileEncoderSpeed}) {
    m->CheckDlgButton(id, 0);
  }
  Tick(m);
  // Taken after the first tick, so that a read made to start the clock does not count against the
  // monitor.
  const int after_first = axis_.reads;
  const chart::Range range = m->Plot()->GetRange();
  // 200 ticks of 10 ms make 2 s, twice the width of 1.0, so a range that followed the time would
  // have moved by now.
  for (int i = 0; i < 200; ++i) Tick(m);
  EXPECT_EQ(axis_.reads, after_first);
  EXPECT_EQ(m->Plot()->GetRange(), range);
}

TEST_F(ProfileMonitorTest, TheRangeScrollsOnceTheTimePassesTheWidth) {
  CProfileDlg* m = Open(2, 0.05, 1000);
  EXPECT_EQ(m->Plot()->GetRange(), (chart::Range{0, 0.05, -500, 500}));
  Tick(m);
  // Ten ticks after the start the time is just over 0.1 s, twice the width, so the right edge must
  // follow the time while the span stays 0.05. The height of 1000 remains centred on zero.
  for (int i = 0; i < 10; ++i) Tick(m);
  const chart::Range r = m->Plot()->GetRange();
  EXPECT_NEAR(r.xmax, m->Time(), 1e-12);
  EXPECT_NEAR(r.xmax - r.xmin, 0.05, 1e-12);
  EXPECT_EQ(r.ymin, -500);
  EXPECT_EQ(r.ymax, 500);
}

TEST_F(ProfileMonitorTest, TitleNamesTheAxisOfTheMask) {
  // The axis argument is a bit mask: 8 is bit 3 and gives AXIS-3, as the default 2 is bit 1 and
  // gives AXIS-1.
  CProfileDlg* m = Open(8);
  EXPECT_EQ(m->windowTitle(), "RIZU-RO730 ID:3 AXIS-3");
}

TEST_F(ProfileMonitorTest, ANonFiniteSizeFromThePageFallsBackToAUsableRange) {
  // NaN compares false with everything, so a plain test for a size at or below zero would let it
  // through to the range.
  CProfileDlg* m = Open(2, std::numeric_limits<double>::infinity(), std::nan(""));
  EXPECT_TRUE(std::isfinite(m->Width()) && m->Width() > 0);
  EXPECT_TRUE(std::isfinite(m->Height()) && m->Height() > 0);
  const chart::Range r = m->Plot()->GetRange();
  EXPECT_EQ(r.xmax, m->Width());
}

TEST_F(ProfileMonitorTest, ASecondShowNeitherAddsElementsNorRestartsAPausedMonitor) {
  CProfileDlg* m = Open();
  EXPECT_FALSE(m->Sampling());
  m->ShowWindow(false);
  m->ShowWindow(true);
  // Open has already shown the window once; a show that built the elements again would leave eight
  // here.
  EXPECT_EQ(m->Plot()->ElementCount(), 4);
  EXPECT_FALSE(m->Sampling());
}

TEST_F(ProfileMonitorTest, ClearRestartsTheTimeAndBuildsTheElementsAgain) {
  CProfileDlg* m = Open();
  Tick(m);
  Tick(m);
  // Without a plotted point before the clear, the zero count after it would prove nothing.
  ASSERT_GT(m->Plot()->PointCount(0), 0u);
  m->OnClearPlot();
  EXPECT_EQ(m->Time(), -1);
  EXPECT_EQ(m->Plot()->ElementCount(), 4);
  EXPECT_EQ(m->Plot()->ElementAt(3)->name, "ENC Speed");
  EXPECT_EQ(m->Plot()->PointCount(0), 0u);
  Tick(m);
  EXPECT_EQ(m->Plot()->PointCount(0), 0u);  // the first tick after Clear plots nothing
}

TEST_F(ProfileMonitorTest, SetTakesTheFieldsAndStopsAtTheFirstBadOne) {
  ui::ScriptedMessages messages;
  CProfileDlg* m = Open();
  m->SetDlgItemText(kIdcProfileHeight, "abc");
  m->SetDlgItemText(kIdcProfileWidth, "2");
  m->OnSetRange();
  EXPECT_EQ(messages.Boxes().size(), 1u);
  // Height is read before Width, so the bad height stops the reading and the typed width of 2 is
  // not taken yet.
  EXPECT_EQ(m->Width(), 1.0);  // Width was not read
  EXPECT_EQ(m->Height(), 1000.0);
  m->SetDlgItemText(kIdcProfileHeight, "2000");
  m->SetDlgItemText(kIdcProfileXmin, "5");
  m->SetDlgItemText(kIdcProfileYmin, "-100");
  m->OnSetRange();
  EXPECT_EQ(messages.Boxes().size(), 1u);
  // The width of 2 still stands in its field and is taken now: x runs from 5 to 5 + 2, y from -100
  // to -100 + 2000.
  EXPECT_EQ(m->Plot()->GetRange(), (chart::Range{5, 7, -100, 1900}));
}

}  // namespace
}  // namespace ro730::op
