// The axis configuration page on the simulated machine: the page runs modally with the main dialog's store,
// the test works its real controls, and the card reports what the page pushed.
#include "operator/axis_config_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <QTest>
#include <QTimer>

#include "operator/config_file.h"
#include "operator/config_flows.h"
#include "operator/main_dlg.h"
#include "operator/placeholder_page.h"
#include "operator/program_pages.h"
#include "operator/widgets/textured_button.h"
#include "platform/card/card_test_interface.h"
#include "platform/card/dpram.h"
#include "platform/card/dsp.h"
#include "platform/card/pci_card.h"
#include "tests/platform/machine/support/booted_card.h"
#include "platform/machine/machine.h"
#include "platform/os/message_box.h"
#include "platform/ui/message_service.h"
#include "platform/ui/screenshot.h"
#include "tests/operator/core/scratch.h"
#include "tests/operator/gui/gui_app.h"
#include "tests/system/operator/machine_setup.h"

namespace ro730::op {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The fixture's card helpers dereference this pointer, so they work only after SetUp has assigned
// it. SetUp asserts that it is not null before a test body runs.
std::shared_ptr<card::PciCard> g_card;

// The default machine; the test asks its card what it was told.
const bool kMachine = [] {
  // Clearing the variable inside the initializer of a constant puts it ahead of the first library
  // call: SetUp checks kMachine before it boots, scans or opens anything.
  unsetenv("RO730_MACHINE");
  return true;
}();

// These are bit numbers, not masks. The tests shift input_enable right by them, so bit 4 is the
// value 0x10 and bit 5 is 0x20.
constexpr int kSigAlarm = 4, kSigInPosition = 5;

// Each test gets an opened card 0 and a main dialog whose store the page reads and writes. A test
// then builds its own page, drives it inside Run, and compares three places afterwards: the page's
// record, the dialog's store and the axis state on the simulated card.
class AxisPageTest : public testing::ScratchTest {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }

  void SetUp() override {
    ScratchTest::SetUp();
    // The folder has to exist before a page saves under the default name, because the test without
    // cards looks for RO730_Config.ini in exactly this place.
    std::filesystem::create_directories(windows_ / "system32");
    ASSERT_TRUE(kMachine);
    const std::string problem = testing::StackProblem();
    ASSERT_TRUE(problem.empty()) << problem;
    g_card = machine::testing::BootedSimulatedCard();
    ASSERT_NE(g_card, nullptr);
    // The scan comes before the dialog is built because it fills count_ and present_, which the
    // constructor takes. The tests address card 0 throughout, hence the check for exactly one
    // card.
    ASSERT_EQ(api_.ro730_scan(&count_, present_), SUCCESS_NO_ERROR);
    ASSERT_EQ(count_, 1);
    ASSERT_EQ(api_.ro730_open(0), SUCCESS_NO_ERROR);
    main_ = std::make_unique<CMainDlg>(api_, count_, present_, pages_);
    // Pages find their store through the main window, so this registration must come before a test
    // runs one.
    SetMainWindow(main_.get());
  }
  void TearDown() override {
    // The registration is withdrawn before the dialog is destroyed; otherwise the global would
    // point at a dead object. The card is closed after the dialog has gone.
    SetMainWindow(nullptr);
    main_.reset();
    api_.ro730_close(0);
    ScratchTest::TearDown();
  }

  // Runs `page` modally and calls `drive` once it shows; a watchdog ends a stuck page with -99.
  static int Run(CAxisConfigDlg& page, std::function<void()> drive) {
    // A zero timer fires only once an event loop runs, which here is the loop inside DoModal. That
    // is how the steps get to run while the page blocks this function.
    QTimer::singleShot(0, &page, [drive] { drive(); });
    // The page is the context object of the timer, so Qt drops a pending watchdog when the page is
    // destroyed and it cannot fire into a later test.
    QTimer::singleShot(10000, &page, [&page] { page.EndDialog(-99); });
    return page.DoModal();
  }

  // Takes an axis index from 0 to 5, whereas the page, the store and the API calls take a mask:
  // axis 3 is index 3 here and mask 8 there. The state is copied inside the callback, so the
  // result is a snapshot and does not follow later changes.
  card::AxisState AxisOnCard(int axis) {
    card::AxisState copy;
    card::CardTestInterface(*g_card).WithDsp([&](card::Dsp& dsp) { copy = dsp.Axis(axis); });
    return copy;
  }
  // What the card's output read gives for an output of an axis mask (1: the output word's bit is set).
  std::uint8_t OutputOnCard(int which, int axis_mask) {
    // The start value is neither 0 nor 1, so a read that leaves it alone, or a `which` outside 1
    // to 3, cannot pass for an output that is off or on.
    std::uint8_t value = 0xFF;
    const std::uint16_t axis = static_cast<std::uint16_t>(axis_mask);
    if (which == 1) api_.ro730_get_out1_status(0, axis, &value);
    if (which == 2) api_.ro730_get_out2_status(0, axis, &value);
    if (which == 3) api_.ro730_get_out3_status(0, axis, &value);
    return value;
  }

  static ui::TreeControl* Tree(CAxisConfigDlg& page) { return page.Item<ui::TreeControl>(kIdcAxisTree); }
  static void SelectAxis(CAxisConfigDlg& page, int axis) {
    Tree(page)->setCurrentItem(Tree(page)->topLevelItem(0)->child(axis));  // as a click on the item does
  }
  static void Choose(CAxisConfigDlg& page, int combo, int index) {
    page.Item<ui::ComboBox>(combo)->setCurrentIndex(index);  // as the operator's choice in the list does
  }
  static void Tick(CAxisConfigDlg& page, int box) { page.Item<ui::CheckBox>(box)->click(); }
  static void Press(CAxisConfigDlg& page, int button) {
    // A failed ASSERT returns from this helper only. The test body carries on after it, so the
    // failure shows as a missing control plus whatever checks depended on the click.
    QWidget* widget = page.GetDlgItem(button);
    ASSERT_NE(widget, nullptr) << button;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  static QString Pane(CAxisConfigDlg& page, int pane) { return page.Status()->Bar()->Text(pane); }

  MotionApi& api_ = LibraryApi();
  std::uint16_t count_ = 0;
  std::uint8_t present_[kCardSlots] = {};
  // Declared before main_ because the dialog is constructed with it; members are destroyed in
  // reverse, so the pages outlive the dialog.
  PlaceholderPages pages_;
  std::unique_ptr<CMainDlg> main_;
  os::RecordingMessageBoxService boxes_;
  // Installs boxes_ as the message box service for the life of the fixture. It must stay declared
  // after boxes_, so that it is removed before the recorder it refers to is destroyed.
  os::ScopedMessageBoxService boxes_scope_{boxes_};
  ui::ScriptedMessages files_;
};

// Follows edits along their whole path: control to record at once, record to store and card when
// the axis is left. The page starts with -1, -1, meaning no selection is handed in, and is
// expected to settle on card 0 and axis mask 1.
TEST_F(AxisPageTest, SettingsChangedThroughTheControlsReachTheCard) {
  CAxisConfigDlg page(api_, -1, -1);
  QString shot;
  const int result = Run(page, [&] {
    // The tree: the card with its six axes, the first axis selected.
    ASSERT_EQ(Tree(page)->topLevelItemCount(), 1);
    EXPECT_EQ(Tree(page)->topLevelItem(0)->text(0), "RIZU-RO730 ID:0");
    ASSERT_EQ(Tree(page)->topLevelItem(0)->childCount(), 6);
    EXPECT_EQ(Tree(page)->topLevelItem(0)->child(5)->text(0), "AXIS-5");
    EXPECT_EQ(Tree(page)->currentItem()->text(0), "AXIS-0");
    EXPECT_EQ(page.ActiveCardID(), 0);
    EXPECT_EQ(page.ActiveAxis(), 1);
    EXPECT_EQ(page.Item<ui::ComboBox>(kIdcPulseMode)->count(), 12);
    EXPECT_EQ(page.Item<ui::ComboBox>(kIdcEncoderMode)->currentText(), "CW/CCW");  // the default
    EXPECT_FALSE(page.GetDlgItem(kIdcFilterIndex)->isVisibleTo(&page));

    // Axis 3: pulse mode 5, encoder "1/4 AB Phase", limits active high, INP and the servo alarm on.
    const std::uint16_t pulse_before = AxisOnCard(3).pulse_mode;
    // The tree is addressed by index and the page answers with a mask: index 3 gives 1 << 3 = 8.
    SelectAxis(page, 3);
    EXPECT_EQ(page.ActiveAxis(), 8);
    Choose(page, kIdcPulseMode, 5);
    Choose(page, kIdcEncoderMode, 2);
    Choose(page, kIdcLimitLogic, 1);
    // Enabled states are recomputed in the idle update, not in the click handlers. The test calls
    // it by hand before each look at isEnabled, since no idle moment is guaranteed between two
    // statements.
    page.RunIdleUpdate();
    EXPECT_FALSE(page.GetDlgItem(kIdcInpLogic)->isEnabled()) << "INP is not enabled yet";
    EXPECT_FALSE(page.GetDlgItem(kIdcDelayTime)->isEnabled()) << "no filter is ticked";
    Tick(page, kIdcInpEnable);
    Tick(page, kIdcAlarmEnable);
    Tick(page, kIdcFilterLimits);
    page.RunIdleUpdate();
    EXPECT_TRUE(page.GetDlgItem(kIdcInpLogic)->isEnabled());
    EXPECT_TRUE(page.GetDlgItem(kIdcAlarmLogic)->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(kIdcRdyLogic)->isEnabled());
    EXPECT_TRUE(page.GetDlgItem(kIdcDelayTime)->isEnabled());
    Choose(page, kIdcDelayTime, 2);
    EXPECT_EQ(page.Record().pulseMode, 5);
    EXPECT_EQ(page.Record().filterMask, 1);
    EXPECT_EQ(page.Record().delayTime, 2);
    EXPECT_EQ(AxisOnCard(3).pulse_mode, pulse_before) << "nothing is sent while the axis is being edited";

    // Selecting another axis stores and pushes axis 3.
    SelectAxis(page, 0);
    EXPECT_EQ(page.ActiveAxis(), 1);
    EXPECT_EQ(page.Item<ui::ComboBox>(kIdcPulseMode)->currentIndex(), 0) << "axis 0 shows its own values";
    const card::AxisState axis3 = AxisOnCard(3);
    // The card does not hold the list index for the pulse mode: entry 5 arrives as 0, and entry 8
    // further down arrives as 4. The encoder entry 2 arrives as 2, but entry 0 arrives as 4.
    // Compare card values with these numbers and record values with the list index.
    EXPECT_EQ(axis3.pulse_mode, 0);
    EXPECT_EQ(axis3.enc_mode, 2);
    EXPECT_TRUE((axis3.input_enable >> kSigInPosition) & 1);
    EXPECT_TRUE((axis3.input_enable >> kSigAlarm) & 1);

    // Unticking INP disables its logic at the next idle moment; the value stays.
    SelectAxis(page, 3);
    // Coming back to axis 3 shows 5 again, which is the list index kept in the store; the card's
    // value 0 could not have supplied it.
    EXPECT_EQ(page.Item<ui::ComboBox>(kIdcPulseMode)->currentIndex(), 5);
    EXPECT_EQ(page.IsDlgButtonChecked(kIdcInpEnable), 1);
    Choose(page, kIdcInpLogic, 1);
    Tick(page, kIdcInpEnable);
    page.RunIdleUpdate();
    EXPECT_FALSE(page.GetDlgItem(kIdcInpLogic)->isEnabled());
    EXPECT_EQ(page.Record().inpLogic, 1);

    // Axis 0 gets quadrature output and "1/1 AB Phase"; the page ends by "Return" and stores it.
    SelectAxis(page, 0);
    Choose(page, kIdcPulseMode, 8);
    Choose(page, kIdcEncoderMode, 0);
    // Box 2 stands for the value 1 << 2 = 4 in the INT factor. It is ticked while axis 0 is shown,
    // yet the record of axis 3 is expected to carry the 4 as well.
    Tick(page, kIdcGdi[2]);
    shot = ui::SaveScreenshot(&page, "operator_axis_configuration_page");
    // Leaving with this button is not an undo: the dialog result is kIdCancel, but axis 0 is still
    // stored and pushed, as the checks after Run show.
    Press(page, ui::kIdCancel);
  });
  EXPECT_EQ(result, ui::kIdCancel);
  EXPECT_FALSE(shot.isEmpty());
  EXPECT_TRUE(std::filesystem::exists(shot.toStdString()));
  EXPECT_EQ(page.ActiveCardID(), 0);
  EXPECT_EQ(page.ActiveAxis(), 1);
  EXPECT_EQ(AxisOnCard(0).pulse_mode, 4);
  EXPECT_EQ(AxisOnCard(0).enc_mode, 4);
  EXPECT_FALSE((AxisOnCard(3).input_enable >> kSigInPosition) & 1) << "axis 3 was stored again on the way";
  AxisIoConfig stored;
  // The second argument is the axis mask, so 8 asks for axis 3. Its logic value 1 survives
  // although INP itself was unticked.
  ASSERT_TRUE(main_->Store().GetAxisConfig(0, 8, &stored));
  EXPECT_EQ(stored.inpEnable, 0);
  EXPECT_EQ(stored.inpLogic, 1);
  EXPECT_EQ(stored.intFactor, 4) << "the INT factor is one setting of the card";
  EXPECT_EQ(stored.applied, 1);
  card::CardTestInterface(*g_card).Step(1);  // the card shows its INT factor at the end of a period
  EXPECT_EQ(card::CardTestInterface(*g_card).ReadWord(card::addr::kIntFactor), 4);
  EXPECT_THAT(boxes_.Requests(), IsEmpty());
}

// Output polarity runs opposite to the labels: a card bit of 0 is shown as "ON" and 1 as "OFF". A
// click must change label, servoState and card bit together, and a refused command must change
// none of them.
TEST_F(AxisPageTest, TheOutputButtonsSwitchTheCardsOutputsAndARefusalShowsInTheStatusBar) {
  CAxisConfigDlg page(api_, 0, 4);  // axis 2
  Run(page, [&] {
    EXPECT_EQ(Tree(page)->currentItem()->text(0), "AXIS-2");
    // Outputs off on the card read 0, which the page shows as the outputs being on.
    EXPECT_EQ(page.GetDlgItemText(kIdcServo), "Servo ON");
    EXPECT_EQ(page.GetDlgItemText(kIdcAlarmReset), "ALMRST ON");
    Press(page, kIdcServo);
    EXPECT_EQ(page.GetDlgItemText(kIdcServo), "Servo OFF");
    EXPECT_EQ(OutputOnCard(1, 4), 1);
    EXPECT_EQ(page.Record().servoState, 0);
    Press(page, kIdcErc);
    EXPECT_EQ(page.GetDlgItemText(kIdcErc), "ERC OFF");
    EXPECT_EQ(OutputOnCard(2, 4), 1);
    Press(page, kIdcAlarmReset);
    EXPECT_EQ(page.GetDlgItemText(kIdcAlarmReset), "Alarm Reset OFF");
    EXPECT_EQ(OutputOnCard(3, 4), 1);
    // Mask 1 is axis 0. The earlier clicks went to mask 4 only, so its output must still read 0.
    EXPECT_EQ(OutputOnCard(1, 1), 0) << "other axes keep their outputs";

    // The card refuses the next output command: the failure is shown, the button and state stay.
    card::CardTestInterface(*g_card).RefuseCode(0x1016, 1, static_cast<std::uint16_t>(card::result::kAxisInUse));
    // The refusal was armed for one command, so this click fails and the later one succeeds. Label
    // and record change only after the card accepts; if they changed first, the page would show a
    // state that the card does not have.
    Press(page, kIdcServo);
    EXPECT_NE(page.LastResult(), 0);
    EXPECT_EQ(Pane(page, 0), QString::fromStdString(ErrorCodeText(page.LastResult())));
    EXPECT_EQ(Pane(page, 1), "ro730_servo_on()");
    EXPECT_EQ(Pane(page, 2), QString::fromStdString(ResultCodeText(page.LastResult(), kAxisConfigTexts)));
    EXPECT_EQ(page.GetDlgItemText(kIdcServo), "Servo OFF");
    EXPECT_EQ(page.Record().servoState, 0);
    EXPECT_EQ(OutputOnCard(1, 4), 1);
    // So the next click asks for the same change again, and it goes through.
    Press(page, kIdcServo);
    EXPECT_EQ(page.GetDlgItemText(kIdcServo), "Servo ON");
    EXPECT_EQ(OutputOnCard(1, 4), 0);
    page.EndDialog(ui::kIdCancel);
  });
}

// The file, the record and the card are checked separately, because the file keeps the list index
// 9 while the card receives 4 for the same choice.
TEST_F(AxisPageTest, AConfigurationFileIsSavedAndLoadedThroughThePage) {
  const std::filesystem::path file = scratch_ / "axes.ini";
  CAxisConfigDlg page(api_, 0, 4);
  Run(page, [&] {
    Choose(page, kIdcPulseMode, 9);
    // "No": a name of the operator's own, which the file dialog answers.
    boxes_.QueueAnswer(os::kIdNo);
    // Both answers are queued before the click because the question and the file dialog come up
    // while Press is still running, when the test has no chance to react.
    files_.AnswerNextFile(QString::fromStdString(file.string()));
    Press(page, kIdcSaveConfig);
    ASSERT_TRUE(std::filesystem::exists(file));
    // The key begins with the axis index, not the mask: mask 4 is axis 2, hence "2-". Lines end in
    // CR LF.
    EXPECT_THAT(ReadAll(file), HasSubstr("2-PULSE_MODE=9\r\n"));
    EXPECT_EQ(AxisOnCard(2).pulse_mode, 4) << "saving stores and pushes the page's record";

    // A cancelled load keeps the page's unsaved edit.
    Choose(page, kIdcPulseMode, 3);
    // An empty optional plays the operator who closes the file dialog without choosing a name.
    files_.AnswerNextFile(std::nullopt);
    Press(page, kIdcLoadConfig);
    EXPECT_EQ(page.Item<ui::ComboBox>(kIdcPulseMode)->currentIndex(), 3);
    EXPECT_EQ(page.Record().pulseMode, 3);

    // Loading the file shows its values for the axis at once.
    files_.AnswerNextFile(QString::fromStdString(file.string()));
    // The record still holds the edit 3 at this point, so reading 9 afterwards proves the value
    // came from the file and that the load replaced the edit.
    Press(page, kIdcLoadConfig);
    EXPECT_EQ(page.Item<ui::ComboBox>(kIdcPulseMode)->currentIndex(), 9);
    EXPECT_EQ(page.Record().pulseMode, 9);
    page.EndDialog(ui::kIdCancel);
  });
  // Three requests in order: the save, the cancelled load and the load that went through. Only the
  // save also raised a message box.
  ASSERT_EQ(files_.FileRequests().size(), 3u);
  EXPECT_TRUE(files_.FileRequests()[0].save);
  EXPECT_FALSE(files_.FileRequests()[1].save);
  ASSERT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_EQ(boxes_.Requests()[0].caption, kSaveTypeCaption);
  AxisIoConfig stored;
  ASSERT_TRUE(main_->Store().GetAxisConfig(0, 4, &stored));
  EXPECT_EQ(stored.pulseMode, 9);
}

TEST_F(AxisPageTest, ASelectionTheTreeDoesNotHoldIsReportedAndNothingIsStored) {
  struct Row {
    int card, axis;
  };
  // Each row fails differently: card 5 is not in the machine, mask 64 would be axis 6 when the
  // highest is 5 (mask 32), and mask 3 has two bits set and so names no single axis.
  for (const Row& row : {Row{5, 1}, Row{0, 64}, Row{0, 3}}) {
    SCOPED_TRACE(::testing::Message() << row.card << "/" << row.axis);
    // boxes_ lives as long as the fixture and collects the boxes of all rows, so each round counts
    // from where the last one stopped.
    const std::size_t boxes_before = boxes_.Requests().size();
    CAxisConfigDlg page(api_, row.card, row.axis);
    const int result = Run(page, [&] {
      EXPECT_EQ(Tree(page)->currentItem(), nullptr) << "no item is selected";
      Press(page, ui::kIdCancel);
    });
    EXPECT_EQ(result, ui::kIdCancel);
    ASSERT_EQ(boxes_.Requests().size(), boxes_before + 1);
    EXPECT_EQ(boxes_.Requests().back().text, "Incorrect m_ActiveCardID or m_ActiveAxis");
    EXPECT_EQ(boxes_.Requests().back().style, os::kMbOk);
    // The page keeps the values it was given and does not fall back to a valid axis, so the caller
    // sees its own selection again.
    EXPECT_EQ(page.ActiveCardID(), row.card);
    EXPECT_EQ(page.ActiveAxis(), row.axis);
  }
  AxisIoConfig stored;
  // The lookup succeeds even for a card that is not there, so its return value proves nothing
  // about writing; the content of the record has to be checked.
  EXPECT_TRUE(main_->Store().GetAxisConfig(5, 1, &stored));
  EXPECT_EQ(stored.encoderMode, 0) << "the empty slot of card 5 was not written";
}

TEST_F(AxisPageTest, ThePageEndsWithTheResultOfItsButtons) {
  struct Row {
    int button, result;
  };
  for (const Row& row : {Row{ui::kIdOk, 1}, Row{kPageResultToInterpolation, 6}, Row{ui::kIdCancel, 2}}) {
    // The page starts on mask 16, which is axis 4. The drive step moves to axis 1, so the mask 2
    // expected at the end can only have come back from the page.
    PageContext context{0, 16, -1, -1};
    int result = 0;
    QObject guard;  // the timers below die with this round
    // RunAxisConfigPage creates the dialog itself, so the step cannot be handed a page and looks
    // up the active modal widget instead. Timers have to be set before the call, which blocks
    // until the page ends.
    QTimer::singleShot(0, &guard, [&] {
      auto* page = dynamic_cast<CAxisConfigDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(page, nullptr);
      SelectAxis(*page, 1);
      Press(*page, row.button);
    });
    QTimer::singleShot(10000, &guard, [] {
      if (auto* page = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget())) page->EndDialog(-99);
    });
    result = RunAxisConfigPage(api_, context);
    EXPECT_EQ(result, row.result) << row.button;
    EXPECT_EQ(context.card, 0);
    EXPECT_EQ(context.axis, 2) << "the page hands back the axis it ends on";
  }
}

// Uses a second main dialog with the real page table, as the fixture's dialog has only placeholder
// pages. The click is dispatched as a command, and the test follows the selection and the record
// back into that dialog.
TEST_F(AxisPageTest, TheMainDialogRunsThePageAndOpensTheBasicPageNext) {
  ProgramPages pages(api_);
  CMainDlg dialog(api_, count_, present_, pages);
  SetMainWindow(&dialog);
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    auto* page = dynamic_cast<CAxisConfigDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(page, nullptr) << "the configuration button opens the axis page";
    SelectAxis(*page, 5);
    Choose(*page, kIdcPulseMode, 11);
    Press(*page, ui::kIdOk);
  });
  QTimer::singleShot(10000, &guard, [] {
    if (auto* page = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget())) page->EndDialog(-99);
  });
  // Returns only after the page has been closed, so the selection and the store can be read
  // directly afterwards. Mask 32 is axis 5, the one chosen in the step.
  dialog.Dispatch(kIdcConfiguration, ui::Notify::kClicked);
  EXPECT_EQ(dialog.Active().card, 0);
  EXPECT_EQ(dialog.Active().axis, 32);
  EXPECT_TRUE(dialog.OpenBasicNext());
  AxisIoConfig stored;
  ASSERT_TRUE(dialog.Store().GetAxisConfig(0, 32, &stored));
  EXPECT_EQ(stored.pulseMode, 11) << "the main dialog's store took the page's record";
  EXPECT_EQ(AxisOnCard(5).pulse_mode, 4);
  // The local dialog dies at the end of this scope, so the registration goes back to the fixture's
  // dialog first.
  SetMainWindow(main_.get());
}

// Without cards the tree stays empty (and without a main window there is no store): nothing is selected,
// read or stored, and the failed lookup is shown.
TEST_F(AxisPageTest, APageWithoutCardsOrStoreSelectsAndStoresNothing) {
  // The function table is copied, so the two replaced entries affect only the pages built from it.
  // The shared table keeps working for the fixture.
  MotionApi no_cards = api_;
  no_cards.ro730_get_cardinfo = [](std::uint16_t, std::uint8_t*, std::uint16_t*, std::uint16_t*) -> std::int16_t {
    return ERROR_INVALID_CARD_ID;
  };
  // The replacement reports success and counts its calls. A count of 0 at the end shows that the
  // page does not ask for outputs while no axis is selected.
  int out_reads = 0;
  no_cards.ro730_get_out1_status = [&](std::uint8_t, std::uint16_t, std::uint8_t*) -> std::int16_t {
    ++out_reads;
    return 0;
  };
  for (bool with_store : {true, false}) {
    SCOPED_TRACE(with_store);
    SetMainWindow(with_store ? main_.get() : nullptr);
    CAxisConfigDlg page(no_cards, -1, -1);
    const int result = Run(page, [&] {
      EXPECT_EQ(Tree(page)->topLevelItemCount(), 0);
      if (with_store) {
        EXPECT_EQ(Pane(page, 0), QString::fromStdString(ErrorCodeText(ERROR_INVALID_CARD_ID)));
        EXPECT_EQ(Pane(page, 1), "ro730_get_cardinfo()");
      }
      // Saving with no axis selected writes the store as it is; without a store it asks nothing.
      if (with_store) boxes_.QueueAnswer(os::kIdYes);
      // With a store, the queued "Yes" accepts the default name, which leads to RO730_Config.ini
      // under system32. Without a store no answer is queued, because no question may come up.
      Press(page, kIdcSaveConfig);
      Press(page, ui::kIdCancel);
    });
    EXPECT_EQ(result, ui::kIdCancel);
    EXPECT_EQ(page.ActiveCardID(), -1);
    EXPECT_EQ(page.ActiveAxis(), -1);
  }
  EXPECT_EQ(out_reads, 0);
  EXPECT_TRUE(std::filesystem::exists(windows_ / "system32" / "RO730_Config.ini"));
  EXPECT_EQ(boxes_.Requests().size(), 1u) << "the save question of the page with a store, nothing else";
  SetMainWindow(main_.get());
}

TEST_F(AxisPageTest, AFirstVisitLeftAtOnceStillPushesTheAxisItShowed) {
  AxisIoConfig before;
  ASSERT_TRUE(main_->Store().GetAxisConfig(0, 1, &before));
  // The test means something only if the axis was not yet marked as applied, so this is checked
  // before the page opens.
  ASSERT_EQ(before.applied, 0);
  CAxisConfigDlg page(api_, -1, -1);
  EXPECT_EQ(Run(page, [&] { QTest::keyClick(&page, Qt::Key_Escape); }), ui::kIdCancel);
  AxisIoConfig after;
  ASSERT_TRUE(main_->Store().GetAxisConfig(0, 1, &after));
  EXPECT_EQ(after.applied, 1);
  // Mask 2 is axis 1, which was never shown, so its mark must still be 0.
  ASSERT_TRUE(main_->Store().GetAxisConfig(0, 2, &after));
  EXPECT_EQ(after.applied, 0) << "only the axis shown";
}

}  // namespace
}  // namespace ro730::op
