// The tuning program on the simulated machine (one card, number 0, running in real time): start-up, a test
// move plotted on the chart, the gains read, changed and written, and the card answering a changed gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QTest>
#include <QTimer>

#include "platform/chart/chart.h"
#include "platform/machine/machine.h"
#include "platform/ui/message_service.h"
#include "tests/operator/widgets/support.h"
#include "utilities/tuner/gain_page.h"
#include "utilities/tuner/motion_test_page.h"
#include "utilities/tuner/tuning_app.h"
#include "utilities/tuner/tuning_dlg.h"
#include "utilities/tuner/widgets/gradient_button.h"
#include "utilities/tuner/widgets/image_slider.h"

namespace ro730::tuner {
namespace {

namespace t = ro730::widgets::testing;
constexpr int kWaitMs = 15000;  // bound of every wait for a test move

class TunerAppTest : public ::testing::Test {
 protected:
  // The driver imports and the dialog resources have to be in place before the dialog is built,
  // and the card has to answer before the dialog opens it. Each step is asserted, so a failure
  // stops here and not in the middle of a test.
  void SetUp() override {
    t::EnsureApp();
    ASSERT_TRUE(Import().loaded()) << Import().error();
    RegisterTunerResources();
    ASSERT_TRUE(CardReady());
    // A short move: 4000 pulses at 20000 pulses/s.
    settings_.finish_point = 4000;
    // The dialog works on the fixture's own settings object, not on a private set. That is why the
    // tests can read back the card that start-up opened, and can steer the next move by changing a
    // setting after the dialog exists.
    dialog_ = std::make_unique<CTuningDlg>(Import(), settings_);
    dialog_->Create(nullptr);
    dialog_->show();
    // Message boxes are recorded, not shown, so their texts are gathered here together with the
    // boot problems. If no card was opened, the assertion below can then say why.
    QString shown;
    for (const auto& b : boxes_.Boxes()) shown += b.text + "|";
    const machine::BootReport report = machine::LastBootReport();
    std::string problems;
    for (const std::string& p : report.problems) problems += p + "; ";
    ASSERT_EQ(settings_.card, 0) << "the simulated card was not opened: " << shown.toStdString() << problems;
  }
  void TearDown() override {
    dialog_->Close();
    dialog_.reset();
  }

  // The simulated card answers once its DSP has booted; wait for it (bounded) before the page opens it.
  static bool CardReady() {
    // At most 100 attempts with 20 ms between them, so about two seconds of waiting before the
    // fixture gives up.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::uint16_t count = 0;
      // The open is tried only when the scan succeeded and counted at least one card, because the
      // conditions are evaluated from left to right.
      if (Import().ro730_scan(&count, nullptr) == SUCCESS_NO_ERROR && count >= 1 &&
          Import().ro730_open(0) == SUCCESS_NO_ERROR) {
        // Closed again at once, since this was only a probe and the dialog opens the card itself.
        Import().ro730_close(0);
        return true;
      }
      QTest::qWait(20);
    }
    return false;
  }

  // The page belongs to the dialog, so this and the two accessors below may be used only between
  // the dialog's creation in SetUp and its reset in TearDown.
  CMotionTestPage& Motion() { return *dialog_->MotionPage(); }
  CGainPage& Gain() { return *dialog_->GainPage(); }
  chart::Chart& Chart() { return dialog_->TuningChart(); }

  // Starts a test move through the Start button and waits (bounded) for the page to end it.
  bool RunTest() {
    // Sent through the page's handler map, as a click on the button would be, so the binding of
    // the button is tested as well.
    dialog_->MotionPage()->Dispatch(motion_ids::kStart, ui::Notify::kClicked);
    // A refused move leaves no test running. Returning here reports that at once and keeps it
    // apart from a move that ran to its end.
    if (!Motion().TestRunning()) return false;
    // qWaitFor keeps processing events while it waits, which the page's timer needs in order to
    // take samples and notice the end of the move. It returns as soon as the condition holds, so
    // the bound is used up only on failure.
    return QTest::qWaitFor([this] { return !Motion().TestRunning(); }, kWaitMs);
  }

  // Reads what card 0 holds, not what the page shows. The second argument is the axis mask, the
  // same value 1 that the settings hold when Axis-0 is selected.
  AxisInfo Info() {
    AxisInfo info{};
    EXPECT_EQ(Import().ro730_axisinfo_get(0, 1, &info), SUCCESS_NO_ERROR);
    return info;
  }

  // Largest |command - position| over the plotted samples.
  double LargestFollowingError() {
    const chart::Element* cmd = Chart().ElementAt(0);
    const chart::Element* pos = Chart().ElementAt(2);
    double worst = 0;
    // Samples are paired by index, so only the length common to both curves is compared. With no
    // samples in one of them the result is 0.
    const std::size_t n = std::min(cmd->points.size(), pos->points.size());
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(cmd->points[i].y - pos->points[i].y));
    return worst;
  }

  // The dialog is declared last and so destroyed first, while the settings it works on and the
  // message recorder still exist.
  ui::ScriptedMessages boxes_;
  TuningSettings settings_;
  std::unique_ptr<CTuningDlg> dialog_;
};

TEST_F(TunerAppTest, StartUpListsTheSimulatedCardAndStartsTheTimer) {
  auto* cards = Motion().Item<ui::ComboBox>(motion_ids::kCardId);
  ASSERT_EQ(cards->GetCount(), 1);
  EXPECT_EQ(cards->GetLBText(0), "0");
  EXPECT_EQ(Motion().Item<ui::ComboBox>(motion_ids::kAxis)->GetLBText(Motion().Item<ui::ComboBox>(motion_ids::kAxis)->GetCurSel()),
            "Axis-0");
  EXPECT_EQ(settings_.axis_mask, 1);
  EXPECT_TRUE(Motion().HasTimer(kTestTimer));
  EXPECT_TRUE(Motion().GetDlgItem(motion_ids::kStart)->isEnabled());
  EXPECT_FALSE(Motion().GetDlgItem(motion_ids::kStop)->isEnabled());
  for (int id : {dlg_ids::kLogic, dlg_ids::kEncoder, dlg_ids::kPosition, dlg_ids::kZoomAll})
    EXPECT_TRUE(dialog_->Button(id)->GetCheckState()) << id;
  EXPECT_FALSE(dialog_->Button(dlg_ids::kPanXY)->GetCheckState());
  // The range is given as x from 0 to 500 and y from 0 to 120000. The refused move below checks
  // for the same numbers to show that the chart was left alone.
  EXPECT_EQ(Chart().GetRange(), (chart::Range{0, 500, 0, 120000}));
  EXPECT_TRUE(boxes_.Boxes().empty());
  t::Shot(dialog_.get(), "Dozode_motion_page");
}

TEST_F(TunerAppTest, TestMovePlotsTheResponseAndZoomAllShowsItsRange) {
  ASSERT_TRUE(RunTest());
  EXPECT_TRUE(boxes_.Boxes().empty());
  // x max = 4000 x 1200 / (20000 x 20) = 12 samples, grown when the move took longer.
  EXPECT_GE(settings_.x_max, 12.0);
  // The y range leaves a fifth of headroom above the finish point: 4000 x 1.2 = 4800.
  EXPECT_EQ(settings_.y_max, 4800.0);
  for (int e = 0; e < 3; ++e) {
    const chart::Element* el = Chart().ElementAt(e);
    ASSERT_NE(el, nullptr);
    ASSERT_GE(el->points.size(), 5u) << e;
    EXPECT_LT(el->points.front().y, 2000.0) << e;
    // The last sample has to be within one percent of the finish point, 40 pulses of 4000, so the
    // plot must go on until the axis has arrived.
    EXPECT_NEAR(el->points.back().y, 4000.0, 40.0) << e;
    // Each sample is one x step after the one before, without gaps or repeats.
    // LargestFollowingError depends on this when it pairs the curves by index.
    for (std::size_t i = 1; i < el->points.size(); ++i) EXPECT_EQ(el->points[i].x, el->points[i - 1].x + 1) << e;
  }
  // The command counter only rises in a forward move.
  const chart::Element* cmd = Chart().ElementAt(0);
  for (std::size_t i = 1; i < cmd->points.size(); ++i) EXPECT_GE(cmd->points[i].y, cmd->points[i - 1].y);
  EXPECT_EQ(Chart().ElementCount(), 3);
  EXPECT_TRUE(Motion().GetDlgItem(motion_ids::kStart)->isEnabled());
  EXPECT_TRUE(dialog_->GetDlgItem(dlg_ids::kLogic)->isEnabled());
  EXPECT_TRUE(Gain().ApplyButton()->isEnabled());

  // Panning is switched on first, so that the later check for no track mode proves that Zoom All
  // ended it and did not merely find it off.
  dialog_->Dispatch(dlg_ids::kPanXY, ui::Notify::kClicked);
  EXPECT_EQ(Chart().GetTrackMode(), chart::TrackMode::kPan);
  dialog_->Dispatch(dlg_ids::kZoomAll, ui::Notify::kClicked);
  EXPECT_EQ(Chart().GetRange(), (chart::Range{0, settings_.x_max, 0, 4800}));
  EXPECT_EQ(Chart().GetTrackMode(), chart::TrackMode::kNone);
  t::Shot(dialog_.get(), "Dozode_test_move");
}

TEST_F(TunerAppTest, PlotButtonsChooseWhichElementsGetPoints) {
  // Switched off before the move starts. Element 1 is the encoder curve, and the command and
  // position curves beside it must still fill.
  dialog_->Button(dlg_ids::kEncoder)->SetCheckState(false);
  ASSERT_TRUE(RunTest());
  EXPECT_GT(Chart().PointCount(0), 0u);
  EXPECT_EQ(Chart().PointCount(1), 0u);
  EXPECT_GT(Chart().PointCount(2), 0u);
}

TEST_F(TunerAppTest, GainPageReadsMovesSliderWritesAndTheCardReportsIt) {
  dialog_->SelectTab(1);
  const AxisInfo before = Info();
  EXPECT_FLOAT_EQ(Gain().Value(1), before.controlParams[1]);
  int expected = 0;
  // The expected position is computed from the card's own gain with this slider's scale of 10000,
  // so the test does not depend on which gain the card starts with.
  ASSERT_TRUE(GainToPosition(before.controlParams[1], 10000.0f, &expected));
  EXPECT_EQ(Gain().Slider(1)->GetPos(), expected);

  // Drag the KP thumb to the end of its track.
  widgets::CImageSlider* slider = Gain().Slider(1);
  // The press has to land on the thumb, so its pixel is worked out from the current position.
  const QPoint thumb(slider->PixelOf(slider->GetPos()), slider->height() / 2);
  t::MousePress(slider, thumb);
  t::MouseMove(slider, {slider->width() - 1, thumb.y()}, Qt::LeftButton);
  t::MouseRelease(slider, {slider->width() - 1, thumb.y()});
  // The slider reports to the page through posted messages. Until they are delivered, the page's
  // value does not follow the thumb.
  QCoreApplication::sendPostedEvents(&Gain());
  EXPECT_EQ(slider->GetPos(), 100);
  // The end of the track is position 100, and 100 / 10000 gives a gain of 0.01.
  EXPECT_FLOAT_EQ(Gain().Value(1), 0.01f);

  Gain().Dispatch(gain_ids::kApply, ui::Notify::kClicked);
  EXPECT_TRUE(boxes_.Boxes().empty());
  const AxisInfo after = Info();
  EXPECT_FLOAT_EQ(after.controlParams[1], 0.01f);
  // Apply was used after moving one slider, so the other three gains must come back from the card
  // as they were.
  for (int k : {0, 2, 3}) EXPECT_FLOAT_EQ(after.controlParams[k], before.controlParams[k]) << k;
  // A range change reads the card again and shows what it holds.
  Gain().Dispatch(gain_ids::kMin + 1, ui::Notify::kKillFocus);
  EXPECT_FLOAT_EQ(Gain().Value(1), 0.01f);
  t::Shot(dialog_.get(), "Dozode_gain_page");
}

TEST_F(TunerAppTest, ADifferentGainGivesADifferentStepResponse) {
  // A weak feed-forward leaves the loop gains to do the work.
  const AxisInfo defaults = Info();
  // The two rows differ only in the second gain, 0.0005 against 0.01, so a change in the response
  // can come only from that twentyfold step.
  const float gains[2][4] = {{0.5f, 0.0005f, 0.0f, 0.0f}, {0.5f, 0.01f, 0.0f, 0.0f}};
  double error[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    // Written straight to the card, past the gain page, so the test depends only on how the card
    // behaves.
    for (int k = 0; k < 4; ++k) ASSERT_EQ(Import().ro730_ctrl_param_set(0, 1, k, gains[run][k]), SUCCESS_NO_ERROR);
    ASSERT_TRUE(RunTest());
    // Taken before the next run puts its own samples into the chart.
    error[run] = LargestFollowingError();
  }
  // The card is reached through the shared imports and outlives this fixture, so its gains are put
  // back for the tests that follow.
  for (int k = 0; k < 4; ++k) Import().ro730_ctrl_param_set(0, 1, k, defaults.controlParams[k]);
  EXPECT_GT(error[0], 1.5 * error[1]) << error[0] << " vs " << error[1];
  EXPECT_GT(error[0], 0);
}

TEST_F(TunerAppTest, RefusedMoveAndClearAndStopOnAStillAxis) {
  // A driving speed of zero makes the card refuse the move. The page must then show one message,
  // start no test and leave the chart range as it was.
  settings_.driving_speed = 0;
  Motion().OnStart();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_TRUE(boxes_.Boxes()[0].text.startsWith("ro730_t_move() falied with error code : -"));
  EXPECT_FALSE(Motion().TestRunning());
  EXPECT_EQ(Chart().GetRange(), (chart::Range{0, 500, 0, 120000}));
  settings_.driving_speed = 20000;

  // Stop on a still axis sends no stop and sets the count back.
  Motion().OnTestStop();
  EXPECT_EQ(Motion().SampleCount(), 0);
  EXPECT_EQ(boxes_.Boxes().size(), 1u);

  // A point is plotted first, so that the empty element afterwards shows that Clear removed
  // something.
  Chart().PlotXY(1, 1, 0);
  Motion().OnTestClear();
  EXPECT_EQ(Chart().PointCount(0), 0u);
  // Starts at -1 so that the 0 checked below must have been written by the call.
  std::int32_t position = -1;
  ASSERT_EQ(Import().ro730_get_position(0, 1, &position), SUCCESS_NO_ERROR);
  EXPECT_EQ(position, 0);

  // A gain write the card refuses: no axis chosen.
  settings_.axis_mask = 0;
  Gain().OnApply();
  // One box from the refused move plus one for each of the four gains makes five. Apply therefore
  // goes on after a refused write, and the last message is the one for KD.
  EXPECT_EQ(boxes_.Boxes().size(), 5u);
  EXPECT_TRUE(boxes_.Boxes().back().text.startsWith("Card-0 ro730_ctrl_param_set() of KD falied with error code : -"));
  settings_.axis_mask = 1;
}

TEST_F(TunerAppTest, StopEndsARunningTest) {
  settings_.finish_point = 200000;  // ten seconds at driving speed
  Motion().Dispatch(motion_ids::kStart, ui::Notify::kClicked);
  ASSERT_TRUE(Motion().TestRunning());
  // Waiting for three samples makes sure that the stop meets a move that is under way and being
  // sampled.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Motion().SampleCount() >= 3; }, kWaitMs));
  EXPECT_TRUE(Motion().GetDlgItem(motion_ids::kStop)->isEnabled());
  // While a test runs, the plot buttons and Apply are locked and only Stop is offered. The test
  // move above checks that they are given back afterwards.
  EXPECT_FALSE(dialog_->GetDlgItem(dlg_ids::kLogic)->isEnabled());
  EXPECT_FALSE(Gain().ApplyButton()->isEnabled());
  Motion().Dispatch(motion_ids::kStop, ui::Notify::kClicked);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Motion().TestRunning(); }, kWaitMs));
  // Asks the card itself, so the axis must really have come to rest and not just the page's
  // running flag.
  std::uint8_t done = 0;
  std::uint16_t status = 0;
  EXPECT_EQ(Import().ro730_motion_done(0, 1, &done, &status), SUCCESS_NO_ERROR);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(TunerAppTest, ResetGivesBackTheControlsAndTheCardStillMoves) {
  Chart().PlotXY(1, 1, 0);
  Motion().Dispatch(motion_ids::kReset, ui::Notify::kClicked);
  EXPECT_TRUE(boxes_.Boxes().empty());
  for (int id : {motion_ids::kStart, motion_ids::kClear, motion_ids::kReset, motion_ids::kCardId, motion_ids::kAxis,
                 motion_ids::kFinishPoint})
    EXPECT_TRUE(Motion().GetDlgItem(id)->isEnabled()) << id;
  EXPECT_FALSE(Motion().GetDlgItem(motion_ids::kStop)->isEnabled());
  EXPECT_EQ(Chart().PointCount(0), 0u);
  // A full move after the reset shows that the card is still open and usable, not only that the
  // controls look enabled.
  ASSERT_TRUE(RunTest());
  EXPECT_GT(Chart().PointCount(0), 0u);
}

TEST_F(TunerAppTest, AboutBoxFromTheSystemMenuEntry) {
  // The About box is modal, so OnSysCommand does not return until it is closed. The timer is
  // queued beforehand and fires inside the box's own event loop, where it finds the window by its
  // title and ends it.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "About Dozode" && w->isVisible()) {
        t::Shot(w, "Dozode_about");
        static_cast<ui::Dialog*>(w)->EndDialog(ui::kIdOk);
      }
  });
  dialog_->OnSysCommand(kIdmAboutBox);
  SUCCEED();
}

}  // namespace
}  // namespace ro730::tuner
