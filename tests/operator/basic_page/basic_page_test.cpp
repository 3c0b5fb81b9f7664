// The basic operation page and its profile monitor on the simulated machine: the page is opened modally
// from a main dialog's store, its buttons and fields are used like an operator would, and the simulated
// card really moves the axis.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "operator/basic_operation_page.h"
#include "operator/main_dlg.h"
#include "operator/placeholder_page.h"
#include "operator/profile_monitor.h"
#include "operator/program_pages.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/dsp.h"
#include "platform/card/pci_card.h"
#include "platform/machine/card_models.h"
#include "platform/machine/machine.h"
#include "platform/ui/message_service.h"
#include "platform/ui/screenshot.h"
#include "tests/platform/machine/support/booted_card.h"
#include "tests/operator/gui/gui_app.h"

namespace ro730::op {
namespace {

// Booted by the first SetUp and then kept for all tests of this process. Axis position therefore
// carries over from test to test, which is why SetUp zeroes the counters and TearDown waits for
// standstill.
std::shared_ptr<card::PciCard> g_card;

// The default machine (one card, switch 0, six axes); the card is reached through its test interface.
const bool kMachine = [] {
  // The Windows folder goes below RO730_TEST_TMP, or below the system's temporary folder when that
  // is not set. All of this happens in an initializer, so it is in place before SetUp makes the
  // first library call.
  const char* base = std::getenv("RO730_TEST_TMP");
  const std::filesystem::path folder = base != nullptr ? base : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(folder / "windows");
  // setenv copies the text, so the temporary path may die after the call. The last argument 1
  // replaces a value that is already set.
  setenv("RO730_WINDIR", (folder / "windows").c_str(), 1);
  unsetenv("RO730_MACHINE");
  return true;
}();

// A mask with bit 1 set: 1 << 1 = 2. The API, the page and the store take this mask, while the
// card's test interface takes the plain index 1.
constexpr int kAxis1 = 2;  // the mask of axis 1

// Gives each test an opened card, a main dialog holding the store, and known motion values for
// axis 1. Tests change the store before they build the page, act inside RunPage while the modal
// loop keeps the page's timers alive, and read the store again after it returns.
class BasicPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }

  void SetUp() override {
    ASSERT_TRUE(kMachine);
    MotionApi& api = LibraryApi();
    ASSERT_TRUE(LibraryLoadError().empty()) << LibraryLoadError();
    std::uint16_t count = 0;
    ASSERT_EQ(api.ro730_scan(&count, present_), SUCCESS_NO_ERROR);
    ASSERT_EQ(count, 1);
    if (g_card == nullptr) g_card = machine::testing::BootedSimulatedCard();
    ASSERT_NE(g_card, nullptr);
    ASSERT_EQ(api.ro730_open(0), SUCCESS_NO_ERROR);
    main_ = std::make_unique<CMainDlg>(api, 1, present_, pages_);
    SetMainWindow(main_.get());
    // Known parameters for axis 1: a short T-curve move.
    AxisMotionParams p;
    // The record is read, changed and written back, so fields not named here keep the values the
    // store had. This must be done before a page is built, since the page shows the stored values.
    ASSERT_TRUE(main_->Store().GetMotionParams(0, kAxis1, &p));
    p.startVelocity = 1000;
    p.driveVelocity = 50000;
    p.acceleration = p.deceleration = 500000;
    p.outputPulse = 5000;
    // Profile 1 leads to ro730_t_move(), the call named when a move is refused. Driving mode 0 is
    // point to point; the tests below see 1 for continuous and 2 for the hand wheel.
    p.profile = 1;
    p.asymmetric = 0;
    p.drivingMode = 0;
    p.homeSpeed = 5000;
    ASSERT_TRUE(main_->Store().SetMotionParams(0, kAxis1, p));
    // The card may stand anywhere after the previous test. With both counters at 0, a forward move
    // of 5000 pulses must read exactly 5000, whatever the real position is.
    api.ro730_set_cmdcounter(0, kAxis1, 0);
    api.ro730_set_enccounter(0, kAxis1, 0);
  }

  void TearDown() override {
    MotionApi& api = LibraryApi();
    // The stop only starts the slowing down, so the wait that follows polls until the axis reports
    // done, the call fails or 3 seconds pass. Otherwise the next test could start on an axis that
    // is still moving.
    api.ro730_stop_move(0, kAxis1, 0);
    std::uint8_t done = 0;
    std::uint16_t finish = 0;
    (void)QTest::qWaitFor([&] { return api.ro730_motion_done(0, kAxis1, &done, &finish) != 0 || done == 1; }, 3000);
    SetMainWindow(nullptr);
    main_.reset();
    api.ro730_close(0);
  }

  // Runs the page modally on axis 1 and calls `drive` once it is up; a watchdog ends a stuck page.
  int RunPage(CBasicOperationDlg& page, const std::function<void()>& drive) {
    // Set only after the steps have returned, so a page that ended before its steps ran is
    // reported even when the caller ignores the result. An ASSERT inside `drive` leaves only
    // `drive`, so the page is still ended properly.
    bool driven = false;
    QTimer::singleShot(0, &page, [&] {
      drive();
      driven = true;
      page.EndDialog(2);
    });
    QTimer::singleShot(30000, &page, [&] { page.EndDialog(-99); });
    const int result = page.DoModal();
    // Comes after the modal loop has ended. Callers that check the store do so only once this
    // function has returned.
    page.ClosePage();
    EXPECT_TRUE(driven);
    return result;
  }

  // Insists on an enabled control because Qt widgets ignore the mouse while disabled, and the test
  // would fail later for no visible reason. Enabled states follow the idle update, so run
  // RunIdleUpdate() first when an earlier step changed them.
  static void Click(ui::Dialog& page, int id) {
    QWidget* w = page.GetDlgItem(id);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled()) << "control " << id << " is disabled";
    // Radio buttons and check boxes take clicks on their indicator and text only.
    const bool indicator = qobject_cast<QRadioButton*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr;
    // The point lies 6 pixels from the left edge at half height, on the indicator. The centre of a
    // wide button with a short text could fall outside the part that reacts.
    QTest::mouseClick(w, Qt::LeftButton, {}, indicator ? QPoint(6, w->height() / 2) : w->rect().center());
  }
  // toInt() gives 0 for text that is not a number, so an empty field reads the same as a field
  // showing 0.
  static int FieldInt(ui::Dialog& page, int id) { return page.GetDlgItemText(id).toInt(); }
  static QString Pane(CBasicOperationDlg& page, int i) { return page.Status()->Bar()->Text(i); }
  // qWaitFor keeps processing events between checks, so the page goes on polling the card and
  // refreshing its fields. A plain sleep would freeze the very values being waited for.
  static bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, ms);
  }

  static ui::ComboBox* Item(CBasicOperationDlg& page) { return page.Item<ui::ComboBox>(kIdcBasicHomeMode); }

  std::uint8_t present_[kCardSlots] = {};
  PlaceholderPages pages_;
  std::unique_ptr<CMainDlg> main_;
};

// Drives +5000 pulses and back to 0. The flag `moving` must rise with the click and fall by the
// page's own polling, and the end position is checked in the fields and in the card's counter.
TEST_F(BasicPageTest, MovesTheAxisForwardAndBackWithTheCountersFollowingTheCard) {
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  bool saw_speed = false;
  RunPage(page, [&] {
    EXPECT_EQ(page.ActiveCard(), 0);
    EXPECT_EQ(page.ActiveAxis(), kAxis1);
    EXPECT_EQ(page.GetDlgItemText(kIdcBasicV), "50000");
    Click(page, kIdcBasicForward);
    EXPECT_EQ(page.LastResult(), SUCCESS_NO_ERROR);
    EXPECT_EQ(page.Record().moving, 1);
    // The buttons are greyed in the idle update, so it has to run before their state says anything
    // about the move.
    page.RunIdleUpdate();
    EXPECT_FALSE(page.GetDlgItem(kIdcBasicForward)->isEnabled());  // no second move while this one runs
    EXPECT_TRUE(page.GetDlgItem(kIdcBasicChangeV)->isEnabled());
    EXPECT_TRUE(WaitFor([&] {
      // The speed is sampled inside the wait because it is back at 0 once the move is over. A
      // single look afterwards could never see it.
      saw_speed = saw_speed || FieldInt(page, kIdcBasicSpeed) > 0;
      return page.Record().moving == 0;
    }));
    EXPECT_TRUE(saw_speed);
    EXPECT_EQ(Pane(page, 0), "Error Code: 0");
    EXPECT_EQ(Pane(page, 1), "ro730_motion_done()");
    EXPECT_EQ(Pane(page, 2), "DRIVE_FINISH_OUTPUT_FIXED_PULSE");
    // The position fields may be refreshed a little later than `moving` falls, so they are waited
    // for rather than read once. The encoder may differ from the commanded position by up to 5
    // pulses.
    EXPECT_TRUE(WaitFor([&] { return FieldInt(page, kIdcBasicLogicPos) == 5000; }));
    EXPECT_TRUE(WaitFor([&] { return std::abs(FieldInt(page, kIdcBasicEncoderPos) - 5000) <= 5; }));
    EXPECT_EQ(FieldInt(page, kIdcBasicSpeed), 0);
    std::int32_t cmd = 0;
    LibraryApi().ro730_get_cmdcounter(0, kAxis1, &cmd);
    EXPECT_EQ(cmd, 5000);
    page.RunIdleUpdate();
    ui::SaveScreenshot(&page, "basic_operation_page");

    page.RunIdleUpdate();
    Click(page, kIdcBasicReverse);  // -P
    // Reverse from 5000 by 5000 ends at 0. The record must still hold +5000, so the minus sign
    // belongs to the move and not to the stored pulse count.
    EXPECT_TRUE(WaitFor([&] { return page.Record().moving == 0 && FieldInt(page, kIdcBasicLogicPos) == 0; }));
    EXPECT_EQ(page.Record().outputPulse, 5000);
  });
  AxisMotionParams stored;
  ASSERT_TRUE(main_->Store().GetMotionParams(0, kAxis1, &stored));
  EXPECT_EQ(stored.driveVelocity, 50000);
  EXPECT_EQ(stored.moving, 0);
}

TEST_F(BasicPageTest, JogsContinuouslyUntilStopped) {
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  RunPage(page, [&] {
    Click(page, kIdcBasicConti);
    EXPECT_EQ(page.Record().drivingMode, 1);
    page.RunIdleUpdate();
    // A continuous move has no length, so the pulse field is disabled.
    EXPECT_FALSE(page.GetDlgItem(kIdcBasicP)->isEnabled());
    Click(page, kIdcBasicReverse);
    ASSERT_EQ(page.LastResult(), SUCCESS_NO_ERROR);
    // The size of the speed is compared because the axis runs in reverse. The limit of 49000 lies
    // just below the drive velocity of 50000, so the axis must have nearly finished speeding up.
    EXPECT_TRUE(WaitFor([&] { return std::abs(FieldInt(page, kIdcBasicSpeed)) >= 49000; }))
        << page.GetDlgItemText(kIdcBasicSpeed).toStdString();
    // Passing -5000 shows that the stored pulse count of 5000 does not end a continuous move.
    EXPECT_TRUE(WaitFor([&] { return FieldInt(page, kIdcBasicLogicPos) < -5000; }));
    Click(page, kIdcBasicStop);
    EXPECT_EQ(page.LastResult(), SUCCESS_NO_ERROR);
    EXPECT_TRUE(WaitFor([&] { return page.Record().moving == 0; }));
    EXPECT_EQ(Pane(page, 2), "DRIVE_FINISH_WITH_STOP_COMMAND");
    // The position is noted after `moving` has dropped and compared again 250 ms later, which
    // would reveal an axis still creeping or a field that lags behind.
    const int stopped_at = FieldInt(page, kIdcBasicLogicPos);
    QTest::qWait(250);
    EXPECT_EQ(FieldInt(page, kIdcBasicLogicPos), stopped_at);
    EXPECT_EQ(FieldInt(page, kIdcBasicSpeed), 0);
    // Clear sets both counters to 0.
    Click(page, kIdcBasicClear);
    EXPECT_TRUE(WaitFor([&] { return FieldInt(page, kIdcBasicLogicPos) == 0 && FieldInt(page, kIdcBasicEncoderPos) == 0; }));
  });
}

TEST_F(BasicPageTest, HomesTheAxisOnItsHomeSwitch) {
  // The home switch 3000 pulses on the minus side of where the axis stands now.
  double x = 0;
  // The switch position has to be given in the simulated axis's own coordinates. SetUp zeroed only
  // the counters, so `x` need not be 0 and must be read from the card.
  card::CardTestInterface(*g_card).WithDsp([&](card::Dsp& dsp) { x = dsp.Axis(1).x; });
  // Both limit switches are moved 10000000 pulses away so that neither can end the search. The
  // home switch lies at x - 3000, on the side the chosen mode searches.
  card::CardTestInterface(*g_card).SetSwitchPositions(1, -10000000, 10000000, x - 3000);
  AxisMotionParams p;
  ASSERT_TRUE(main_->Store().GetMotionParams(0, kAxis1, &p));
  // The field holds the list index, which is one less than the number in the list's text: index 4
  // is the entry beginning with "5:".
  p.homeMode = 4;  // "5: Dir-, Home"
  ASSERT_TRUE(main_->Store().SetMotionParams(0, kAxis1, p));
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  RunPage(page, [&] {
    EXPECT_EQ(Item(page)->GetCurSel(), 4);
    Click(page, kIdcBasicHome);
    ASSERT_EQ(page.LastResult(), SUCCESS_NO_ERROR) << Pane(page, 1).toStdString();
    EXPECT_TRUE(WaitFor([&] { return page.Record().moving == 0; }, 10000));
    EXPECT_EQ(Pane(page, 2), "DRIVE_FINISH_WITH_AUTO_HOME");
    // The home switch's edge is the new zero point; the counters read the stopping overshoot.
    EXPECT_TRUE(WaitFor([&] { return std::abs(FieldInt(page, kIdcBasicLogicPos)) < 200; }));
    // After the overshoot the axis may or may not still be on the switch. The lamp is therefore
    // compared with bit 0x20 of the status read from the card, not with a fixed state.
    std::uint16_t bits = 0;
    LibraryApi().ro730_get_mdi_status(0, kAxis1, &bits);
    EXPECT_EQ(page.GetDlgItem(kIdcBasicLampOrg)->property("lit").toBool(), (bits & 0x20) != 0);
  });
}

// The refusal is armed before the click and covers one command. The card's result travels as a
// 16-bit word, so -1004 is passed as 65536 - 1004 = 64532. The page must then leave `moving` at 0
// and name the code, the call and its meaning in the three panes.
TEST_F(BasicPageTest, ShowsARefusedMoveInTheStatusBar) {
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  RunPage(page, [&] {
    card::CardTestInterface(*g_card).RefuseCode(0x1095, 1, static_cast<std::uint16_t>(-1004));  // DSP_CMD_MOVE
    Click(page, kIdcBasicForward);
    const std::int16_t rc = page.LastResult();
    ASSERT_NE(rc, SUCCESS_NO_ERROR);
    EXPECT_EQ(page.Record().moving, 0);
    EXPECT_EQ(Pane(page, 0), QString("Error Code: %1").arg(rc));
    EXPECT_EQ(Pane(page, 1), "ro730_t_move()");
    EXPECT_EQ(Pane(page, 2).toStdString(), ResultCodeText(rc, kBasicOperationTexts));
    EXPECT_FALSE(Pane(page, 2).isEmpty());
    ui::SaveScreenshot(&page, "basic_operation_page_refused");
  });
}

TEST_F(BasicPageTest, ProfileMonitorCollectsPointsOfARealMove) {
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  RunPage(page, [&] {
    Click(page, kIdcBasicProfile);
    CProfileDlg* monitor = page.ProfileWindow();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_EQ(monitor->windowTitle(), "RIZU-RO730 ID:0 AXIS-1");
    // The time axis is one and a half times the length at full speed: 5000 * 1.5 / 50000 = 0.15.
    // The height is 2.4 * 50000 = 120000.
    EXPECT_DOUBLE_EQ(monitor->Width(), 5000 * 1.5 / 50000);
    EXPECT_DOUBLE_EQ(monitor->Height(), 2.4 * 50000);
    chart::Chart* plot = monitor->Plot();
    ASSERT_EQ(plot->ElementCount(), 4);
    EXPECT_EQ(plot->ElementAt(0)->name, "CMD Pos.");
    EXPECT_FALSE(plot->ElementAt(1)->visible);
    // Curve 1 starts hidden, so the box is ticked before the move; its points are counted further
    // down.
    Click(*monitor, kIdcProfileEncoderPos);
    EXPECT_TRUE(plot->ElementAt(1)->visible);
    Click(page, kIdcBasicForward);
    EXPECT_TRUE(WaitFor([&] { return page.Record().moving == 0; }));
    // Gives the monitor time for samples after the end of the move, since the last point is
    // expected to show the target position exactly.
    QTest::qWait(100);
    EXPECT_GT(plot->PointCount(0), 5u);
    EXPECT_GT(plot->PointCount(1), 5u);
    EXPECT_GT(plot->PointCount(2), 5u);
    EXPECT_EQ(plot->PointCount(3), 0u);
    // The command position rises to the target; the speed went up to V.
    double top_speed = 0, last_pos = 0;
    // The last point is enough for the position, which ends at the target. The speed falls again
    // towards the end, so its highest point is searched for instead.
    for (const chart::Point& pt : plot->ElementAt(0)->points) last_pos = pt.y;
    for (const chart::Point& pt : plot->ElementAt(2)->points) top_speed = std::max(top_speed, pt.y);
    EXPECT_EQ(last_pos, 5000);
    EXPECT_GT(top_speed, 25000);
    EXPECT_GT(monitor->Time(), 0);
    ui::SaveScreenshot(monitor, "profile_monitor");
    // Pause stops sampling and keeps the points; Clear starts over.
    Click(*monitor, kIdcProfilePause);
    EXPECT_FALSE(monitor->Sampling());
    EXPECT_EQ(monitor->GetDlgItemText(kIdcProfilePause), "Restart");
    Click(*monitor, kIdcProfileClear);
    EXPECT_EQ(plot->PointCount(0), 0u);
    EXPECT_EQ(plot->ElementCount(), 4);
    // Clear removes the points but keeps the four curves, and the time goes back to -1 instead of
    // 0.
    EXPECT_EQ(monitor->Time(), -1);
  });
}

// Each row pastes one text into one field and checks what the field shows, what the record holds
// and whether the page beeped. A refused text must be replaced by the value held before.
TEST_F(BasicPageTest, ChecksEveryFieldEditAndRewritesARefusedValue) {
  struct Case {
    int id;
    const char* typed;
    bool accepted;
    const char* shown;  // the field afterwards
    // A pointer to member lets a single loop compare a different record field for every row.
    std::int32_t AxisMotionParams::*field;
    std::int32_t stored;
  };
  // Order matters: every row opens a new page on the same store, so an accepted value is what the
  // next row starts from. For P and the hand wheel's speed the refused text comes first, while the
  // field still holds its 5000; after the accepted row it would be restored to 2147483647 or 3000.
  const Case cases[] = {
      {kIdcBasicSv, "2000", true, "2000", &AxisMotionParams::startVelocity, 2000},
      {kIdcBasicSv, "", true, "", &AxisMotionParams::startVelocity, 0},  // empty reads 0, the minimum
      {kIdcBasicV, "10000001", false, "50000", &AxisMotionParams::driveVelocity, 50000},
      {kIdcBasicA, "-1", false, "500000", &AxisMotionParams::acceleration, 500000},  // unsigned compare
      {kIdcBasicK, "", false, "500000", &AxisMotionParams::jerk, 500000},             // must parse
      {kIdcBasicP, "0", false, "5000", &AxisMotionParams::outputPulse, 5000},
      {kIdcBasicP, "2147483647", true, "2147483647", &AxisMotionParams::outputPulse, 2147483647},
      {kIdcBasicMpgSpeed, "5", false, "5000", &AxisMotionParams::mpgOutputSpeed, 5000},
      {kIdcBasicMpgSpeed, "3000", true, "3000", &AxisMotionParams::mpgOutputSpeed, 3000},
      {kIdcBasicMpgRatio, "10001", false, "5", &AxisMotionParams::mpgPulseRatio, 5},
  };
  AxisMotionParams p;
  ASSERT_TRUE(main_->Store().GetMotionParams(0, kAxis1, &p));
  // The refused rows expect these numbers back in the field, so they must be in the store before
  // the first page opens.
  p.jerk = p.decelRate = 500000;
  p.mpgOutputSpeed = 5000;
  p.mpgPulseRatio = 5;
  ASSERT_TRUE(main_->Store().SetMotionParams(0, kAxis1, p));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " into field " + std::to_string(c.id));
    // Created anew for each row, so the beep count starts at 0 and belongs to that row alone.
    ui::ScriptedMessages messages;
    CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
    RunPage(page, [&] {
      auto* edit = page.Item<ui::Edit>(c.id);
      ASSERT_NE(edit, nullptr);
      edit->setText(c.typed);  // as pasted: one change of the text
      EXPECT_EQ(page.GetDlgItemText(c.id), c.shown);
      EXPECT_EQ(page.Record().*c.field, c.stored);
      if (c.accepted) {
        EXPECT_EQ(messages.Beeps(), 0);
      } else {
        EXPECT_EQ(messages.Beeps(), 1);  // the rewritten value is not refused again
      }
    });
  }
  // The offset pulse is kept per axis and never sent.
  {
    CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
    RunPage(page, [&] {
      // -32768 is the smallest 16-bit signed value. It is checked in the record here and, once the
      // page has closed, in the store.
      page.Item<ui::Edit>(kIdcBasicAo)->setText("-32768");
      EXPECT_EQ(page.Record().offsetPulse, -32768);
    });
  }
  ASSERT_TRUE(main_->Store().GetMotionParams(0, kAxis1, &p));
  EXPECT_EQ(p.offsetPulse, -32768);
}

// In hand wheel mode the V field shows mpgVelocity instead of driveVelocity. The two must stay
// separate, or leaving the mode would lose the operator's 50000.
TEST_F(BasicPageTest, MpgModeDisablesTheMoveButtonsAndLeavingItShowsVAgain) {
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  RunPage(page, [&] {
    Click(page, kIdcBasicMpg);
    ASSERT_EQ(page.Record().drivingMode, 2) << Pane(page, 2).toStdString();
    EXPECT_EQ(page.GetDlgItemText(kIdcBasicV), QString::number(page.Record().mpgVelocity));
    page.RunIdleUpdate();
    // Everything that starts a move or shapes its profile is locked while the hand wheel drives
    // the axis. The second list holds what must stay usable, above all Stop.
    for (int id : {kIdcBasicForward, kIdcBasicReverse, kIdcBasicHome, kIdcBasicSv, kIdcBasicA, kIdcBasicMpgSpeed,
                   kIdcBasicConst, kIdcBasicSym, kIdcBasicAo}) {
      EXPECT_FALSE(page.GetDlgItem(id)->isEnabled()) << id;
    }
    for (int id : {kIdcBasicV, kIdcBasicStop, kIdcBasicReset, kIdcBasicClear, kIdcBasicProfile}) {
      EXPECT_TRUE(page.GetDlgItem(id)->isEnabled()) << id;
    }
    Click(page, kIdcBasicPointToPoint);
    EXPECT_EQ(page.Record().drivingMode, 0);
    EXPECT_EQ(page.GetDlgItemText(kIdcBasicV), "50000");
    EXPECT_EQ(page.Record().driveVelocity, 50000);  // the hand wheel's velocity did not overwrite V
    page.RunIdleUpdate();
    EXPECT_TRUE(page.GetDlgItem(kIdcBasicForward)->isEnabled());
    // The S-curve uses the symmetry too, so Sym and Asym stay usable for it.
    Click(page, kIdcBasicSCurve);
    page.RunIdleUpdate();
    EXPECT_TRUE(page.GetDlgItem(kIdcBasicAsym)->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(kIdcBasicL)->isEnabled());
  });
}

// The click alone would leave the hand wheel button checked. After the refusal the page must put
// the check back on point to point, so that the buttons and drivingMode agree with the card.
TEST_F(BasicPageTest, RefusedMpgSwitchKeepsTheModeAndShowsTheCall) {
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  RunPage(page, [&] {
    card::CardTestInterface(*g_card).RefuseCode(0x10AF, 1, static_cast<std::uint16_t>(-1004));  // DSP_CMD_SET_MPG
    Click(page, kIdcBasicMpg);
    EXPECT_EQ(page.Record().drivingMode, 0);
    EXPECT_EQ(page.IsDlgButtonChecked(kIdcBasicPointToPoint), 1);
    EXPECT_EQ(page.IsDlgButtonChecked(kIdcBasicMpg), 0);
    EXPECT_EQ(Pane(page, 1), "ro730_set_mpg()");
  });
}

// `lastForward` tells which way the current leg runs. The turn is made by the page once a leg is
// done, so the waits ask for the new direction and a running move together.
TEST_F(BasicPageTest, ReciprocationTurnsAroundUntilStopped) {
  CBasicOperationDlg page(LibraryApi(), 0, kAxis1);
  RunPage(page, [&] {
    Click(page, kIdcBasicReciprocation);
    page.RunIdleUpdate();
    Click(page, kIdcBasicForward);
    EXPECT_EQ(page.Record().reciprocating, 1);
    EXPECT_EQ(page.Record().lastForward, 1);
    // Out to +5000, then back by itself.
    EXPECT_TRUE(WaitFor([&] { return page.Record().lastForward == 0 && page.Record().moving == 1; }))
        << (Pane(page, 0) + Pane(page, 1) + Pane(page, 2)).toStdString();
    EXPECT_TRUE(WaitFor([&] { return page.Record().lastForward == 1 && page.Record().moving == 1; }));
    Click(page, kIdcBasicStop);
    // The flag falls with the click, while the axis may still be slowing down. Were it cleared
    // only at standstill, the page could take the end of the stop for the end of a leg and turn
    // around.
    EXPECT_EQ(page.Record().reciprocating, 0);
    EXPECT_TRUE(WaitFor([&] { return page.Record().moving == 0; }));
    // Both legs before this began without a click, so standing still once is not enough. 300 ms
    // more must pass without a new move.
    QTest::qWait(300);
    EXPECT_EQ(page.Record().moving, 0);  // no new move after the stop
  });
}

TEST_F(BasicPageTest, TheProgramsPageTableRunsThisPage) {
  PageContext context{0, kAxis1};
  // RunPage blocks and creates the page itself, so the timer is set first and finds the page as
  // the active modal widget 100 ms later.
  QTimer::singleShot(100, [] {
    if (auto* page = dynamic_cast<CBasicOperationDlg*>(QApplication::activeModalWidget())) page->EndDialog(1);
  });
  QTimer::singleShot(5000, [] {
    if (auto* page = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget())) page->EndDialog(-99);
  });
  ProgramPages pages(LibraryApi());
  // The 1 given to EndDialog comes back unchanged through the page table, and the context still
  // names the card and axis that went in.
  EXPECT_EQ(pages.RunPage(PageKind::kBasicOperation, context), 1);
  EXPECT_EQ(context.card, 0);
  EXPECT_EQ(context.axis, kAxis1);
}

}  // namespace
}  // namespace ro730::op
