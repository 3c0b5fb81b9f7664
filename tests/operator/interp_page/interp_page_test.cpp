// The interpolation move page on the simulated machine: moves started from the page reach the card's axes,
// the page watches up to three axes and shows the stop reason, refusals land in its status bar, and its
// edits, combos and enabling rules behave as the operator expects.
#include "operator/interpolation_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "operator/main_dlg.h"
#include "operator/program_pages.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/pci_card.h"
#include "tests/platform/machine/support/booted_card.h"
#include "platform/machine/machine.h"
#include "platform/ui/message_service.h"
#include "platform/ui/screenshot.h"
#include "tests/operator/gui/gui_app.h"
#include "tests/operator/gui/page_driver.h"
#include "tests/system/operator/machine_setup.h"

namespace ro730::op {
namespace {

using D = CInterpolationMoveDlg;

// Set by the fixture's SetUp and read by CardCommand, so it is only of use in tests built on
// InterpPageTest; the scripted tests further down never fill it.
std::shared_ptr<card::PciCard> g_card;

// The default machine (one card, switch 0), keeping the card so the test can look at its axes.
const bool kMachine = testing::UseDefaultMachine();

using testing::RunPage;
using testing::WaitUntil;

// The command counter the card reports for `axis`.
float CardCommand(int axis) { return card::CardTestInterface(*g_card).ReadF32(1104 + 128 * axis); }

// Pane 0 holds the error code, pane 1 the library call and pane 2 the name of the code or stop
// reason.
QString Pane(const D& page, int pane) { return page.Status()->Bar()->Text(pane); }

void Click(D& page, int id) {
  // Controls are enabled and disabled in the idle update, which has to run first or the check
  // below would see the state from before the last change. A failed ASSERT here leaves only this
  // helper; the calling test goes on.
  page.RunIdleUpdate();
  ASSERT_TRUE(page.GetDlgItem(id)->isEnabled()) << id;
  page.Dispatch(id, ui::Notify::kClicked);
}

// Types `text` over the whole text of an edit, key by key.
void Type(D& page, int id, const QString& text) {
  auto* edit = page.Item<ui::Edit>(id);
  edit->setFocus();
  // With everything selected, the first key replaces the old text. Real key events are used so
  // that each character passes the edit's own check, which setting the text at once would not
  // show.
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

class InterpPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }

  void SetUp() override {
    // The machine is chosen while the program's static objects are initialised, so a failure there
    // is reported here, by each test.
    ASSERT_TRUE(kMachine);
    LibraryApi();
    ASSERT_TRUE(LibraryLoadError().empty()) << LibraryLoadError();
    std::uint16_t count = 0;
    // The scan fills present_, which the main dialog built below needs.
    ASSERT_EQ(api_.ro730_scan(&count, present_), SUCCESS_NO_ERROR);
    ASSERT_EQ(count, 1);
    g_card = machine::testing::BootedSimulatedCard();
    ASSERT_NE(g_card, nullptr);
    ASSERT_EQ(api_.ro730_open(0), SUCCESS_NO_ERROR);
    // The masks run 1, 2, 4, 8, 16, 32 for the six axes. The simulated machine outlives a single
    // test, so positions left by an earlier move are zeroed; the tests compare absolute counter
    // values.
    for (std::uint16_t axis = 1; axis < 64; axis <<= 1) {
      api_.ro730_set_cmdcounter(0, axis, 0);
      api_.ro730_set_enccounter(0, axis, 0);
    }
    main_ = std::make_unique<CMainDlg>(api_, count, present_, pages_);
    // A page is built with just the library and a card number, while the records it shows and
    // stores are those of the main dialog. The main dialog therefore has to be registered before a
    // test opens a page.
    SetMainWindow(main_.get());
  }
  void TearDown() override {
    // Mask 63 is 1+2+4+8+16+32, all six axes. A move left running by a failed test is stopped
    // before the card is closed.
    api_.ro730_stop_move(0, 63, 0);
    // The registration is withdrawn before the dialog is destroyed, so MainWindow() does not point
    // to an object on its way out.
    SetMainWindow(nullptr);
    main_.reset();
    api_.ro730_close(0);
  }

  // A record for card 0 with quick moves of axes 0 and 1.
  void StoreRecord(const std::function<void(InterpParams&)>& change) {
    InterpParams r = DefaultInterpParams();
    r.mainAxis = 1;
    r.secondAxis = 2;
    r.startVelocity = 1000;
    r.velocity = 100000;
    r.acceleration = r.deceleration = 2000000;
    r.finishPoint[0] = 3000;
    r.finishPoint[1] = -2000;
    r.finishPoint[2] = 1500;
    // The test's change comes last and can override any value set above.
    change(r);
    ASSERT_TRUE(main_->Store().SetInterpParams(0, r));
  }

  MotionApi& api_ = LibraryApi();
  std::uint8_t present_[16] = {};
  // Declared before main_, which is given a reference to it: members are destroyed in reverse
  // order, so the dialog goes first.
  ProgramPages pages_{api_};
  std::unique_ptr<CMainDlg> main_;
  ui::ScriptedMessages messages_;
};

TEST_F(InterpPageTest, ATwoAxisLineFromThePageArrivesOnTheCardAndShowsItsStopReason) {
  StoreRecord([](InterpParams&) {});
  D page(api_, 0);
  RunPage(page, [&] {
    EXPECT_EQ(page.Item<ui::ComboBox>(D::kIdcMainAxis)->currentText(), "Axis-0");
    EXPECT_EQ(page.Item<ui::ComboBox>(D::kIdcSecondAxis)->currentText(), "Axis-1");
    // Replaces the stored 3000, so the 2500 the card reaches below proves that the typed value was
    // used.
    Type(page, D::kIdcFp1, "2500");
    EXPECT_EQ(page.Record().finishPoint[0], 2500);
    Click(page, D::kIdcMove);
    EXPECT_EQ(page.LastResult(), 0);
    EXPECT_EQ(page.Record().moving, 1);
    page.RunIdleUpdate();
    EXPECT_FALSE(page.GetDlgItem(D::kIdcMove)->isEnabled()) << "no second move over a running one";
    // The page finds the end of the move from its own timers; WaitUntil keeps processing events so
    // that they can fire.
    ASSERT_TRUE(WaitUntil([&] { return page.Record().moving == 0; }));
    EXPECT_EQ(Pane(page, 0), "Error Code: 0");
    EXPECT_EQ(Pane(page, 1), "ro730_motion_done()");
    EXPECT_EQ(Pane(page, 2), "DRIVE_FINISH_OUTPUT_FIXED_PULSE");
    // Both counters were 0 before the move, so the finish point can be compared with them
    // directly.
    EXPECT_FLOAT_EQ(CardCommand(0), 2500.0f);
    EXPECT_FLOAT_EQ(CardCommand(1), -2000.0f);
    // The position columns are refreshed separately from the end of the move, so they may lag
    // behind and are waited for.
    EXPECT_TRUE(WaitUntil([&] {
      return page.GetDlgItemText(D::kIdcLogic1) == "2500" && page.GetDlgItemText(D::kIdcLogic2) == "-2000";
    }));
    EXPECT_EQ(page.GetDlgItemText(D::kIdcSpeed1), "0");
    EXPECT_EQ(page.GetDlgItemText(D::kIdcLogic3), "") << "no third axis, no third column";
    ui::SaveScreenshot(&page, "operator_interpolation_page");
  });
  // Closing the page stores the working record.
  InterpParams stored;
  ASSERT_TRUE(main_->Store().GetInterpParams(0, &stored));
  EXPECT_EQ(stored.finishPoint[0], 2500);
  EXPECT_EQ(stored.moving, 0);
}

TEST_F(InterpPageTest, AnArcFromThePageEndsWhereItsFinishPointSays) {
  StoreRecord([](InterpParams& r) {
    r.mode = 2;  // relative arc
    r.accelMode = 1;
    r.direction = 1;
    // The start is (0, 0), the centre (1000, 0) and the finish (2000, 0). Both ends lie 1000 from
    // the centre, so the path is a half circle.
    r.centrePoint[0] = 1000;
    r.centrePoint[1] = 0;
    r.finishPoint[0] = 2000;
    r.finishPoint[1] = 0;
  });
  D page(api_, 0);
  RunPage(page, [&] {
    page.RunIdleUpdate();
    EXPECT_TRUE(page.GetDlgItem(D::kIdcCp1)->isEnabled());
    EXPECT_TRUE(page.GetDlgItem(D::kIdcCcw)->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(D::kIdcSCurve)->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(D::kIdcFp3)->isEnabled());
    Click(page, D::kIdcMove);
    ASSERT_EQ(page.LastResult(), 0) << Pane(page, 2).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return page.Record().moving == 0; }));
    EXPECT_EQ(Pane(page, 2), "DRIVE_FINISH_OUTPUT_FIXED_PULSE");
    // An arc is made of many small steps, so the end position is allowed to be off by up to 2.
    EXPECT_NEAR(CardCommand(0), 2000.0f, 2.0f);
    EXPECT_NEAR(CardCommand(1), 0.0f, 2.0f);
  });
}

TEST_F(InterpPageTest, AThreeAxisLineWaitsForTheThirdAxisAndIsWatchedOnThreeColumns) {
  StoreRecord([](InterpParams& r) { r.mode = 1; });
  D page(api_, 0);
  RunPage(page, [&] {
    page.RunIdleUpdate();
    EXPECT_FALSE(page.GetDlgItem(D::kIdcMove)->isEnabled()) << "mode 1 without a third axis";
    auto* third = page.Item<ui::ComboBox>(D::kIdcThirdAxis);
    ASSERT_TRUE(third->isEnabled());
    // The third combo offers the axes that are neither main nor second.
    ASSERT_EQ(third->count(), 5);
    EXPECT_EQ(third->itemText(1), "Axis-2");
    // The list skips the axes in use: index 1 is Axis-2 and index 2 is Axis-3, whose mask is 1 <<
    // 3 = 8.
    third->setCurrentIndex(2);  // Axis-3, as the operator picks it
    EXPECT_EQ(page.Record().thirdAxis, 8);
    Click(page, D::kIdcMove);
    ASSERT_EQ(page.LastResult(), 0);
    ASSERT_TRUE(WaitUntil([&] { return page.Record().moving == 0; }));
    EXPECT_FLOAT_EQ(CardCommand(0), 3000.0f);
    EXPECT_FLOAT_EQ(CardCommand(1), -2000.0f);
    // The third finish point goes to the axis chosen in the third combo, here axis 3, and not to
    // axis 2.
    EXPECT_FLOAT_EQ(CardCommand(3), 1500.0f);
    EXPECT_TRUE(WaitUntil([&] { return page.GetDlgItemText(D::kIdcLogic3) == "1500"; }));
    EXPECT_TRUE(WaitUntil([&] { return page.GetDlgItemText(D::kIdcEncoder3) == "1500"; }));
  });
}

TEST_F(InterpPageTest, StopEndsALongMoveWithTheStopReason) {
  StoreRecord([](InterpParams& r) {
    // At 20000 a second, the 2000000 of the first axis would take well over a minute, so the move
    // cannot finish by itself before Stop is pressed.
    r.velocity = 20000;
    r.finishPoint[0] = 2000000;
    r.finishPoint[1] = 1000000;
  });
  D page(api_, 0);
  RunPage(page, [&] {
    Click(page, D::kIdcMove);
    ASSERT_EQ(page.LastResult(), 0);
    // Waiting for a real change of position makes sure that Stop meets a moving axis and not one
    // that has yet to start.
    ASSERT_TRUE(WaitUntil([&] { return CardCommand(0) > 100.0f; }));
    Click(page, D::kIdcStop);
    EXPECT_EQ(page.LastResult(), 0);
    ASSERT_TRUE(WaitUntil([&] { return page.Record().moving == 0; }));
    EXPECT_EQ(Pane(page, 2), "DRIVE_FINISH_WITH_STOP_COMMAND");
    EXPECT_LT(CardCommand(0), 2000000.0f);
    // Clear sets the counters of the axes shown back to 0.
    Click(page, D::kIdcClear);
    EXPECT_EQ(page.LastResult(), 0);
    // The axis stood somewhere above 100 when it stopped, so a reading of 0 can only come from
    // Clear.
    EXPECT_FLOAT_EQ(CardCommand(0), 0.0f);
    EXPECT_FLOAT_EQ(CardCommand(1), 0.0f);
  });
}

TEST_F(InterpPageTest, ARefusedMoveIsShownInTheStatusBarAndLeavesTheButtonEnabled) {
  StoreRecord([](InterpParams&) {});
  D page(api_, 0);
  RunPage(page, [&] {
    // The card is told to refuse one command. The code travels as an unsigned 16-bit value, so
    // -1007 is passed as 65536 - 1007 = 64529.
    card::CardTestInterface(*g_card).RefuseCode(std::nullopt, 1, static_cast<std::uint16_t>(-1007));
    Click(page, D::kIdcMove);
    // The code the library returns is taken as it comes; the test asks only that it is not 0 and
    // that the page shows that same code.
    const std::int16_t rc = page.LastResult();
    ASSERT_NE(rc, 0);
    EXPECT_EQ(Pane(page, 0), QStringLiteral("Error Code: %1").arg(rc));
    EXPECT_EQ(Pane(page, 1), "ro730_t_line2_move()");
    // The expected name is looked up with the page's own text variant, so the test does not depend
    // on which code came back.
    EXPECT_EQ(Pane(page, 2).toStdString(), ResultCodeText(rc, kInterpolationTexts));
    // A refused move must not be marked as running, or the Move button would stay disabled with
    // nothing to wait for.
    EXPECT_EQ(page.Record().moving, 0);
    page.RunIdleUpdate();
    EXPECT_TRUE(page.GetDlgItem(D::kIdcMove)->isEnabled());
  });
}

TEST_F(InterpPageTest, EditsRefuseWhatTheyCannotHoldAndRestoreTheirOwnValue) {
  StoreRecord([](InterpParams& r) { r.asymmetric = 1; });
  D page(api_, 0);
  struct Case {
    int id;
    QString typed;
    bool accepted;
    QString shown;  // the edit's text afterwards
  };
  // For the first case the keys build up 1000000, and the last 1 would make 10000001, just above
  // the 10000000 that the second case shows to be accepted. That key is refused and 1000000 stays.
  // Likewise the final 8 of -2147483648 is refused and -214748364 stays. An edit that is emptied
  // goes back to the value it had.
  const Case cases[] = {
      // Each keystroke is checked: the refused last key leaves the value before it.
      {D::kIdcSv, "10000001", false, "1000000"},
      {D::kIdcSv, "10000000", true, "10000000"},
      {D::kIdcFp1, "-2147483648", false, "-214748364"},
      // A lone minus sign is a number being typed, not a refusal.
      {D::kIdcFp1, "-5", true, "-5"},
      {D::kIdcD, "", false, "2000000"},
      {D::kIdcFp2, "", false, "-2000"},
  };
  RunPage(page, [&] {
    page.RunIdleUpdate();
    for (const Case& c : cases) {
      // The cases share one message service, so each compares with the count taken just before it.
      const int beeps = messages_.Beeps();
      // Typing an empty string sends no keys at all, so the text has to be removed with Delete.
      if (c.typed.isEmpty()) {
        auto* edit = page.Item<ui::Edit>(c.id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
      } else {
        Type(page, c.id, c.typed);
      }
      EXPECT_EQ(page.GetDlgItemText(c.id), c.shown) << c.id << " " << c.typed.toStdString();
      if (!c.accepted) {
        EXPECT_GT(messages_.Beeps(), beeps) << c.id << " " << c.typed.toStdString();
      }
    }
  });
  InterpParams stored;
  ASSERT_TRUE(main_->Store().GetInterpParams(0, &stored));
  // All cases work on one page, so the record keeps the last accepted value of each edit: 10000000
  // from the second case and -5 from the fourth.
  EXPECT_EQ(stored.startVelocity, 10000000);
  EXPECT_EQ(stored.finishPoint[0], -5);
  EXPECT_EQ(stored.deceleration, 2000000);
  EXPECT_EQ(stored.finishPoint[1], -2000);
}

TEST_F(InterpPageTest, ChangingTheMainAxisClearsTheOthersAndCircularLeavesTheSCurve) {
  StoreRecord([](InterpParams& r) {
    r.accelMode = 2;
    r.asymmetric = 1;
    r.startVelocity = 20000000;  // out of range: shown as 0
  });
  D page(api_, 0);
  RunPage(page, [&] {
    EXPECT_EQ(page.GetDlgItemText(D::kIdcSv), "0");
    // Index 0 is the entry for no axis, so index 3 is Axis-2 with mask 4. Unlike the third combo,
    // this one lists every axis.
    page.Item<ui::ComboBox>(D::kIdcMainAxis)->setCurrentIndex(3);  // Axis-2
    EXPECT_EQ(page.Record().mainAxis, 4);
    // The other two axes were chosen to fit the old main axis, so both are cleared, and Move stays
    // disabled until a second axis is picked again.
    EXPECT_EQ(page.Record().secondAxis, 0);
    EXPECT_EQ(page.Record().thirdAxis, 0);
    EXPECT_EQ(page.ActiveAxis(), 4);
    EXPECT_EQ(page.Item<ui::ComboBox>(D::kIdcSecondAxis)->currentText(), "None");
    page.RunIdleUpdate();
    EXPECT_FALSE(page.GetDlgItem(D::kIdcMove)->isEnabled());
    page.Item<ui::RadioButton>(D::kIdcCircular)->click();
    EXPECT_EQ(page.Record().mode, 2);
    // An arc cannot use the S-curve, so the record falls back to constant speed and symmetric
    // ramps, and the buttons have to follow it.
    EXPECT_EQ(page.Record().accelMode, 0);
    EXPECT_EQ(page.Record().asymmetric, 0);
    EXPECT_EQ(page.IsDlgButtonChecked(D::kIdcConst), 1);
    EXPECT_EQ(page.IsDlgButtonChecked(D::kIdcSym), 1);
    EXPECT_EQ(page.IsDlgButtonChecked(D::kIdcSCurve), 0);
  });
}

TEST_F(InterpPageTest, OpeningWithNoCardSelectsTheFirstCardAndShowsItsRecordAndLamps) {
  StoreRecord([](InterpParams& r) { r.finishPoint[0] = 4321; });
  PageContext context;  // card -1
  // The page is created inside pages_.RunPage, so the test has no reference to it. The timer fires
  // in the page's event loop and finds it as the active modal widget.
  QTimer::singleShot(0, [] {
    auto* page = dynamic_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ActiveCardId(), 0);
    EXPECT_EQ(page->GetDlgItemText(D::kIdcFp1), "4321");
    page->RunIdleUpdate();
    // The lamp is inverted against the output: a reading of 0 lights it.
    EXPECT_EQ(page->LampShown(0), D::Lamp::kOn) << "the servo output of axis 0 reads 0";
    EXPECT_EQ(page->LampShown(2), D::Lamp::kNoAxis);
    page->EndDialog(ui::kIdOk);
  });
  EXPECT_EQ(pages_.RunPage(PageKind::kInterpolation, context), ui::kIdOk);
  // The context went in with card -1 and comes back with the card the page chose for itself.
  EXPECT_EQ(context.card, 0);
  EXPECT_TRUE(messages_.Boxes().empty());
}

TEST_F(InterpPageTest, ACardThatIsNotInTheTreeIsReported) {
  D page(api_, 5);
  RunPage(page, [&] {
    // The page still opens, but with no card selected in the tree, and the message box is checked
    // once it has closed.
    EXPECT_EQ(page.Item<ui::TreeControl>(D::kIdcTree)->GetSelectedItem(), nullptr);
  });
  ASSERT_EQ(messages_.Boxes().size(), 1u);
  EXPECT_EQ(messages_.Boxes()[0].text, "Incorrect m_ActiveCardID or m_ActiveAxis");
}

TEST_F(InterpPageTest, ResetReadsTheOutputsAgainAndClearsThePanes) {
  StoreRecord([](InterpParams&) {});
  D page(api_, 0);
  RunPage(page, [&] {
    Click(page, D::kIdcReset);
    EXPECT_EQ(page.LastResult(), 0) << Pane(page, 2).toStdString();
    // Reset leaves the panes truly empty, whereas switching to another card leaves a single space
    // in them.
    EXPECT_EQ(Pane(page, 0), "");
    EXPECT_EQ(Pane(page, 1), "");
    EXPECT_EQ(Pane(page, 2), "");
    EXPECT_EQ(page.LampShown(0), D::Lamp::kOn);
    EXPECT_EQ(page.LampShown(1), D::Lamp::kOn);
    EXPECT_EQ(page.LampShown(2), D::Lamp::kNoAxis);
  });
}

// A scripted library of two cards (0 and 2), for what the default machine cannot show.
class InterpScriptedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    // Index 0 gives card 0 and index 1 gives card 2; any higher index fails, which marks the end
    // of the list.
    api_.ro730_get_cardinfo = [](std::uint16_t index, std::uint8_t* card, std::uint16_t*, std::uint16_t*) {
      if (index > 1) return std::int16_t{-1};
      *card = static_cast<std::uint8_t>(index * 2);
      return std::int16_t{0};
    };
    api_.ro730_get_out1_status = [this](std::uint8_t, std::uint16_t axis, std::uint8_t* value) {
      *value = axis == 1 ? 1 : 0;  // axis 0's servo output is off
      return std::int16_t{0};
    };
    api_.ro730_get_out2_status = [this](std::uint8_t, std::uint16_t axis, std::uint8_t* value) {
      // Mask 4 is axis 2. The member is 0 by default, so the read succeeds unless a test sets a
      // failure code.
      if (axis == 4) return out2_failure_;  // fails for axis 2 only
      *value = 0;
      return std::int16_t{0};
    };
    api_.ro730_get_out3_status = [](std::uint8_t, std::uint16_t, std::uint8_t* value) {
      *value = 0;
      return std::int16_t{0};
    };
    api_.ro730_motion_done = [this](std::uint8_t card, std::uint16_t, std::uint8_t* done, std::uint16_t* finish) {
      *done = card == 2 ? 0 : 1;  // card 2's main axis is still moving
      *finish = 0;
      return std::int16_t{0};
    };
    // The command, encoder and speed reads have the same signature, so one function that reports 0
    // serves all three.
    api_.ro730_get_cmdcounter = api_.ro730_get_enccounter = api_.ro730_get_speed =
        [](std::uint8_t, std::uint16_t, std::int32_t* value) {
          *value = 0;
          return std::int16_t{0};
        };
    present_[0] = present_[2] = 1;
    main_ = std::make_unique<CMainDlg>(api_, 2, present_, pages_);
    SetMainWindow(main_.get());
    for (int card : {0, 2}) {
      InterpParams r = DefaultInterpParams();
      r.mainAxis = 1;
      r.secondAxis = 2;
      // The first finish point becomes 100 for card 0 and 102 for card 2, so the edit's text tells
      // which card's record is on the page.
      r.finishPoint[0] = 100 + card;
      main_->Store().SetInterpParams(card, r);
    }
  }
  void TearDown() override {
    SetMainWindow(nullptr);
    main_.reset();
  }

  // This is a table of the test's own, not the shared one from LibraryApi, so replacing its
  // functions does not affect the machine tests. It has to be declared before pages_, which refers
  // to it.
  MotionApi api_;
  std::int16_t out2_failure_ = 0;
  std::uint8_t present_[16] = {};
  ProgramPages pages_{api_};
  std::unique_ptr<CMainDlg> main_;
  ui::ScriptedMessages messages_;
};

TEST_F(InterpScriptedTest, TheLampsShowTheOutputsFromTheStartAndAnyFailedReadIsReported) {
  // Set before the page is built, because the outputs are read as soon as it opens.
  out2_failure_ = -105;
  D page(api_, 0);
  RunPage(page, [&] {
    page.RunIdleUpdate();
    EXPECT_EQ(page.LampShown(0), D::Lamp::kOff) << "axis 0's output reads 1";
    EXPECT_EQ(page.LampShown(1), D::Lamp::kOn);
    EXPECT_EQ(page.LampShown(2), D::Lamp::kNoAxis);
    // Axis 2 is not part of the record, and its lamp shows no axis, yet its failed read is
    // reported: the page reads the outputs of unused axes too.
    EXPECT_EQ(Pane(page, 0), "Error Code: -105");
    EXPECT_EQ(Pane(page, 1), "ro730_get_out2_status()");
  });
}

TEST_F(InterpScriptedTest, AnotherCardsRecordIsShownAndItsRunningMainAxisIsWatched) {
  D page(api_, 0);
  RunPage(page, [&] {
    EXPECT_EQ(page.GetDlgItemText(D::kIdcFp1), "100");
    // Typed on card 0 and never saved by hand; the check at the end finds it in the store because
    // leaving a card stores its record.
    Type(page, D::kIdcFp2, "77");
    auto* tree = page.Item<ui::TreeControl>(D::kIdcTree);
    // The cards are siblings at the top of the tree, so the next sibling of the first item is card
    // 2.
    tree->setCurrentItem(tree->GetNextSiblingItem(tree->GetRootItem()));
    EXPECT_EQ(page.ActiveCardId(), 2);
    EXPECT_EQ(page.GetDlgItemText(D::kIdcFp1), "102");
    // No move was started from the page. The flag comes from motion_done, which reports 0 for card
    // 2, and it keeps Move disabled while that axis runs.
    EXPECT_EQ(page.Record().moving, 1) << "card 2's main axis has not finished";
    page.RunIdleUpdate();
    EXPECT_FALSE(page.GetDlgItem(D::kIdcMove)->isEnabled());
    EXPECT_EQ(Pane(page, 0), " ");
  });
  InterpParams left;
  ASSERT_TRUE(main_->Store().GetInterpParams(0, &left));
  EXPECT_EQ(left.finishPoint[1], 77) << "the record of the card left behind is stored";
}

}  // namespace
}  // namespace ro730::op
