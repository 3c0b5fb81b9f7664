/*
 * Checks the main dialog on a fake motion library with cards 0 and 2: what it loads on opening,
 * which page a button starts, and which page follows from the result. The dialog runs its pages
 * through a PageRunner, so tests put in either a script that returns at once or real placeholder
 * pages that run modally. Scripted tests dispatch button clicks without running the dialog and
 * read the follow-on flags directly. Modal tests go through RunModal, whose watchdog ends a dialog
 * that hangs.
 */
#include "operator/main_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QTest>
#include <QTimer>

#include "gui_app.h"
#include "operator/config_file.h"
#include "operator/placeholder_page.h"
#include "operator/widgets/textured_button.h"
#include "platform/os/message_box.h"
#include "platform/ui/screenshot.h"
#include "tests/operator/core/fake_motion.h"
#include "tests/operator/core/scratch.h"

namespace ro730::op {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeMotion;

// Answers each page with the next result of a script and records what it was given.
class ScriptedPages : public PageRunner {
 public:
  struct Visit {
    PageKind kind;
    PageContext given;
  };
  // Once the script is used up, each further page returns Cancel, so an unexpected extra visit
  // ends quietly and shows up in visits.
  std::vector<int> results;
  std::vector<PageContext> leave;  // what each page hands back (empty: as given)
  std::vector<Visit> visits;

  int RunPage(PageKind kind, PageContext& context) override {
    // The context is copied before it is overwritten below, so a visit keeps what the dialog
    // passed in and not what the page handed back.
    visits.push_back({kind, context});
    const std::size_t i = visits.size() - 1;
    if (i < leave.size()) context = leave[i];
    return i < results.size() ? results[i] : ui::kIdCancel;
  }
};

class MainDlgTest : public testing::ScratchTest {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    ScratchTest::SetUp();
    // The card numbers leave a gap on purpose of these checks: with 0 and 2, a card number used as
    // a position in the list would give the wrong card.
    fake_.cards = {0, 2};
    present_[0] = present_[2] = 1;
  }

  // Runs `dialog` modally, calls `drive` once it is up; a watchdog ends a stuck dialog with -99.
  static int RunModal(CMainDlg& dialog, std::function<void()> drive, int watchdog_ms = 10000) {
    // Both timers have the dialog as their context object, so Qt drops them if the dialog is
    // destroyed before they fire.
    QTimer::singleShot(50, &dialog, [drive] { drive(); });
    QTimer::singleShot(watchdog_ms, &dialog, [&dialog] {
      // A page that is open above the dialog has to end first, because its nested event loop must
      // return before the dialog's own loop can.
      if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &dialog) {
        if (auto* page = dynamic_cast<ui::Dialog*>(modal)) page->EndDialog(-99);
      }
      dialog.EndDialog(-99);
    });
    return dialog.DoModal();
  }

  FakeMotion fake_;
  std::uint8_t present_[kCardSlots] = {};
  os::RecordingMessageBoxService boxes_;
  os::ScopedMessageBoxService boxes_scope_{boxes_};
};

TEST_F(MainDlgTest, OpensWithTheDefaultsWhenThereIsNoConfigurationFile) {
  ScriptedPages pages;
  CMainDlg dialog(fake_.api, 2, present_, pages);
  // Two cards, six axes and three outputs make 36 reads, all done by the constructor.
  EXPECT_EQ(fake_.Calls("ro730_get_out").size(), 2u * 6 * 3);
  // The constructor's reads are dropped here, so the check after the run sees only what opening
  // the dialog causes.
  fake_.calls.clear();
  QString shot;
  EXPECT_EQ(RunModal(dialog, [&] {
              EXPECT_EQ(dialog.windowTitle(), "RO730 Virud");
              EXPECT_TRUE(dialog.HasTimer(kMainTimer));
              for (int id : {kIdcConfiguration, kIdcBasicOperation, kIdcInterpolation, kIdcDivod}) {
                EXPECT_NE(dynamic_cast<widgets::CTexturedButton*>(dialog.GetDlgItem(id)), nullptr) << id;
              }
              shot = ui::SaveScreenshot(&dialog, "operator_main_dialog");
              dialog.EndDialog(ui::kIdCancel);
            }),
            ui::kIdCancel);
  EXPECT_FALSE(shot.isEmpty());
  EXPECT_TRUE(std::filesystem::exists(shot.toStdString()));
  EXPECT_THAT(boxes_.Requests(), IsEmpty());
  EXPECT_THAT(fake_.calls, IsEmpty()) << "nothing is pushed without a file";
  // The timer was running while the dialog was up; ending the dialog has to stop it.
  EXPECT_FALSE(dialog.HasTimer(kMainTimer));
  EXPECT_EQ(dialog.Active().card, -1);
  EXPECT_EQ(dialog.Active().axis, -1);
}

TEST_F(MainDlgTest, ADefaultFileIsLoadedAndPushedWhenTheDialogOpens) {
  {
    // The file is written through a store with its own fake library, so nothing from preparing it
    // appears in the log of fake_.
    FakeMotion other;
    other.cards = {0, 2};
    SettingsStore store(other.api);
    store.InitCards(2, present_);
    // Entry 3 belongs to the axis with mask 1 << 3 = 8, which is the 8 in the calls checked below.
    store.Card(2).io[3].pulseMode = 9;
    ASSERT_TRUE(SaveConfig(store, DefaultConfigPath()));
  }
  ScriptedPages pages;
  CMainDlg dialog(fake_.api, 2, present_, pages);
  // Clearing after construction shows that the push happens when the dialog opens: 2 cards, 6 axes
  // and 15 calls make 180.
  fake_.calls.clear();
  RunModal(dialog, [&] { dialog.EndDialog(ui::kIdOk); });
  EXPECT_EQ(fake_.calls.size(), 2u * 6 * 15);
  // The filter names card 2 and axis mask 8. The stored mode 9 is expected to arrive there as the
  // arguments 4, 1 and 0.
  EXPECT_THAT(fake_.Calls("ro730_set_pls_cfg(2,8,"), ElementsAre("ro730_set_pls_cfg(2,8,4,1,0)"));
  EXPECT_THAT(boxes_.Requests(), IsEmpty());
}

TEST_F(MainDlgTest, ADefaultFileOfOtherCardsShowsTheCompatibilityMessageAndKeepsTheDefaults) {
  // The file holds a section for card 7 only, while the machine has cards 0 and 2. Its mode 3 must
  // not reach any of them, so card 0 still reads 0 below.
  WriteAll(windows_ / "system32" / "RO730_Config.ini", "[CardNo:7]\r\n0-PULSE_MODE=3\r\n");
  ScriptedPages pages;
  CMainDlg dialog(fake_.api, 2, present_, pages);
  fake_.calls.clear();
  RunModal(dialog, [&] { dialog.EndDialog(ui::kIdCancel); });
  ASSERT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_EQ(boxes_.Requests()[0].text, kIncompatibleConfigText);
  EXPECT_THAT(fake_.calls, IsEmpty());
  AxisIoConfig io;
  ASSERT_TRUE(dialog.Store().GetAxisConfig(0, 1, &io));
  EXPECT_EQ(io.pulseMode, 0);
}

// Every page with every result: the flag it sets, and what it hands back.
TEST_F(MainDlgTest, PageResultsSetTheFollowOnFlags) {
  struct Row {
    int button;
    int result;
    bool basic, configuration, interpolation;
  };
  // Result 1 is OK, 2 is Cancel and 6 is the configuration page's button to interpolation. The
  // same number means different things by page: 6 from the configuration page asks for
  // interpolation, but from the basic or Divod page it sets no flag.
  const Row rows[] = {
      {kIdcConfiguration, 1, true, false, false},  {kIdcConfiguration, 6, false, false, true},
      {kIdcConfiguration, 2, false, false, false}, {kIdcBasicOperation, 1, false, true, false},
      {kIdcBasicOperation, 2, false, false, false}, {kIdcBasicOperation, 6, false, false, false},
      {kIdcInterpolation, 1, false, true, false},  {kIdcInterpolation, 2, false, false, false},
      {kIdcDivod, 1, false, false, false},         {kIdcDivod, 6, false, false, false},
  };
  for (const Row& row : rows) {
    // A new script and a new dialog for each row keep a flag set by one row from leaking into the
    // next.
    ScriptedPages pages;
    pages.results = {row.result};
    CMainDlg dialog(fake_.api, 2, present_, pages);
    // The dialog is not running, so no timer can act on the flag before it is read.
    dialog.Dispatch(row.button, ui::Notify::kClicked);
    ASSERT_EQ(pages.visits.size(), 1u);
    EXPECT_EQ(dialog.OpenBasicNext(), row.basic) << row.button << "/" << row.result;
    EXPECT_EQ(dialog.OpenConfigurationNext(), row.configuration) << row.button << "/" << row.result;
    EXPECT_EQ(dialog.OpenInterpolationNext(), row.interpolation) << row.button << "/" << row.result;
  }
}

TEST_F(MainDlgTest, PagesOpenOnTheLastSelectionAndHandBackTheirOwnValues) {
  ScriptedPages pages;
  // Every result is Cancel, which shows that a page hands back its selection even when it is
  // cancelled.
  pages.results = {2, 2, 2, 2, 2};
  // The fields are card, axis mask, input module and output group. The last page leaves {0, 32, 9,
  // 3}: card 0, module 9 and group 3 are taken over, while its 32 is dropped and the axis stays at
  // the 4 from the basic page. The fifth entry is not reached.
  pages.leave = {{2, 8, -1, -1}, {0, 4, 7, 7}, {2, 16, 9, 9}, {0, 32, 9, 3}, {}};
  CMainDlg dialog(fake_.api, 2, present_, pages);
  for (int button : {kIdcConfiguration, kIdcBasicOperation, kIdcInterpolation, kIdcDivod}) {
    dialog.Dispatch(button, ui::Notify::kClicked);
  }
  ASSERT_EQ(pages.visits.size(), 4u);
  EXPECT_EQ(pages.visits[0].given.card, -1);
  EXPECT_EQ(pages.visits[0].given.axis, -1);
  EXPECT_EQ(pages.visits[1].given.card, 2);  // from the configuration page
  EXPECT_EQ(pages.visits[1].given.axis, 8);
  EXPECT_EQ(pages.visits[2].given.card, 0);  // the basic page's card and axis, not its remote-I/O values
  EXPECT_EQ(pages.visits[2].given.axis, 4);
  EXPECT_EQ(pages.visits[2].given.inputModule, -1);
  EXPECT_EQ(pages.visits[3].given.card, 2);  // the interpolation page hands back only its card
  EXPECT_EQ(pages.visits[3].given.axis, 4);
  EXPECT_EQ(dialog.Active().card, 0);
  EXPECT_EQ(dialog.Active().axis, 4);
  EXPECT_EQ(dialog.Active().inputModule, 9);
  EXPECT_EQ(dialog.Active().outputGroup, 3);
}

TEST_F(MainDlgTest, TheFollowOnOrderIsBasicThenInterpolationThenConfiguration) {
  ScriptedPages pages;
  pages.results = {1, 1, 6, 2, 2, 2};
  CMainDlg dialog(fake_.api, 2, present_, pages);
  dialog.Dispatch(kIdcInterpolation, ui::Notify::kClicked);  // -> configuration next
  ASSERT_TRUE(dialog.OpenConfigurationNext());
  // Opening the follow-on page uses up its flag before the page's own result sets the next one, so
  // the same page is not opened twice for one request.
  EXPECT_TRUE(dialog.OpenFollowOnPage());                     // configuration, result 1 -> basic next
  EXPECT_FALSE(dialog.OpenConfigurationNext());
  EXPECT_TRUE(dialog.OpenBasicNext());
  EXPECT_TRUE(dialog.OpenFollowOnPage());  // basic, result 6: nothing (only 1 chains)
  // With no flag left the call returns false and opens nothing, so the number of visits stays at
  // three.
  EXPECT_FALSE(dialog.OpenFollowOnPage());
  ASSERT_EQ(pages.visits.size(), 3u);
  EXPECT_EQ(pages.visits[1].kind, PageKind::kAxisConfiguration);
  EXPECT_EQ(pages.visits[2].kind, PageKind::kBasicOperation);
}

// The real road: placeholder pages run modally, each ended by its own button, the next one opened by the
// main dialog's timer.
class ChainOfPlaceholders : public PageRunner {
 public:
  std::vector<int> buttons;  // the button each page is ended with
  std::vector<PageKind> kinds;
  // These two counters catch pages that overlap: open_now is the number of pages up at this
  // moment, most_open the highest it has been.
  int open_now = 0;
  int most_open = 0;
  std::function<void()> on_last;

  int RunPage(PageKind kind, PageContext& context) override {
    CPlaceholderPage page(kind, context);
    const std::size_t step = kinds.size();
    kinds.push_back(kind);
    const int button = step < buttons.size() ? buttons[step] : ui::kIdCancel;
    // The click is queued before DoModal and is delivered by the page's own event loop, once the
    // page is running.
    QTimer::singleShot(10, &page, [&page, button] {
      if (auto* b = dynamic_cast<QAbstractButton*>(page.GetDlgItem(button))) {
        QTest::mouseClick(b, Qt::LeftButton);
      } else {
        page.EndDialog(-1);  // the page has no such button
      }
    });
    // If the main dialog's timer opened a second page while this one is up, RunPage would be
    // entered again from inside DoModal and most_open would reach 2.
    ++open_now;
    most_open = std::max(most_open, open_now);
    const int result = page.DoModal();
    --open_now;
    // Fires once, after the page that uses the last scripted button has closed.
    if (step + 1 == buttons.size() && on_last) on_last();
    return result;
  }
};

TEST_F(MainDlgTest, AChainOfPagesRunsOneAtATimeFromTheTimer) {
  ChainOfPlaceholders pages;
  // The path is configuration, 6 to interpolation, 1 to configuration, 1 to basic operation, 1 to
  // configuration, and Cancel ends the chain.
  pages.buttons = {kPageResultToInterpolation, ui::kIdOk, ui::kIdOk, ui::kIdOk, ui::kIdCancel};
  CMainDlg dialog(fake_.api, 2, present_, pages);
  // After the last page the dialog waits longer than a timer period, so an extra page would show.
  pages.on_last = [&dialog] { QTimer::singleShot(450, &dialog, [&dialog] { dialog.EndDialog(ui::kIdOk); }); };
  const int result = RunModal(dialog, [&] {
    QTest::mouseClick(dynamic_cast<QWidget*>(dialog.GetDlgItem(kIdcConfiguration)), Qt::LeftButton);
  });
  // The OK comes from on_last; had the chain stalled, the watchdog would have returned -99.
  EXPECT_EQ(result, ui::kIdOk);
  EXPECT_THAT(pages.kinds, ElementsAre(PageKind::kAxisConfiguration, PageKind::kInterpolation,
                                       PageKind::kAxisConfiguration, PageKind::kBasicOperation,
                                       PageKind::kAxisConfiguration));
  EXPECT_EQ(pages.most_open, 1);
}

TEST_F(MainDlgTest, PlaceholderPagesEndWithTheirResults) {
  struct Row {
    PageKind kind;
    int button;
    int result;
  };
  const Row rows[] = {
      {PageKind::kAxisConfiguration, ui::kIdOk, 1}, {PageKind::kAxisConfiguration, kPageResultToInterpolation, 6},
      {PageKind::kAxisConfiguration, ui::kIdCancel, 2}, {PageKind::kBasicOperation, ui::kIdOk, 1},
      {PageKind::kBasicOperation, ui::kIdCancel, 2},  {PageKind::kInterpolation, ui::kIdOk, 1},
      {PageKind::kInterpolation, ui::kIdCancel, 2},   {PageKind::kDivodIo, ui::kIdCancel, 2},
  };
  for (const Row& row : rows) {
    CPlaceholderPage page(row.kind, PageContext{2, 4, -1, -1});
    QString return_text;
    QString selection;
    // The texts are read while the page is up, before the click that ends it.
    QTimer::singleShot(10, &page, [&] {
      return_text = page.GetDlgItemText(ui::kIdCancel);
      selection = page.GetDlgItemText(kIdcPlaceholderSelection);
      QTest::mouseClick(dynamic_cast<QWidget*>(page.GetDlgItem(row.button)), Qt::LeftButton);
    });
    QTimer::singleShot(5000, &page, [&page] { page.EndDialog(-99); });
    EXPECT_EQ(page.DoModal(), row.result) << static_cast<int>(row.kind) << "/" << row.button;
    EXPECT_EQ(return_text, "Return");
    EXPECT_EQ(selection, "Card: 2    Axis mask: 4");
  }
  CPlaceholderPage divod(PageKind::kDivodIo, PageContext{});
  // Create builds the controls without running the page, which is enough to see which buttons a
  // kind of page has.
  ASSERT_TRUE(divod.Create(nullptr));
  EXPECT_EQ(divod.GetDlgItem(ui::kIdOk), nullptr);
  CPlaceholderPage axis(PageKind::kAxisConfiguration, PageContext{});
  ASSERT_TRUE(axis.Create(nullptr));
  EXPECT_EQ(axis.GetDlgItemText(kPageResultToInterpolation), "To Interplation");
  EXPECT_EQ(axis.GetDlgItemText(ui::kIdOk), "To Basic Operation");
}

TEST_F(MainDlgTest, MainWindowIsWhatTheStartUpSets) {
  ScriptedPages pages;
  {
    CMainDlg dialog(fake_.api, 2, present_, pages);
    // Nobody resets the main window before the block ends, so the null found afterwards has to
    // come from the dialog's destructor.
    SetMainWindow(&dialog);
    EXPECT_EQ(MainWindow(), &dialog);
  }
  EXPECT_EQ(MainWindow(), nullptr) << "a destroyed dialog is no main window";
}

}  // namespace
}  // namespace ro730::op
