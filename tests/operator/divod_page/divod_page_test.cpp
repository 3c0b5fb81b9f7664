// The remote-I/O page: on the simulated machine it scans the bus, shows the inputs the card's modules
// report and sets outputs that the card's output modules then drive; on a scripted library it builds the
// tree of other bus layouts and keeps reading nothing for a card without input modules.
#include "operator/divod_io_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <QApplication>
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

using D = CDivodIoDlg;

// The simulated card of the DivodOnCardTest tests. It has static storage, so lambdas can use it
// without a capture.
std::shared_ptr<card::PciCard> g_card;

// The default machine: one card, switch 0, input modules 8 and 9, output modules 0 and 1.
const bool kMachine = testing::UseDefaultMachine();

using testing::RunPage;
using testing::WaitUntil;

// Lists the tree from top to bottom, cards as they are and modules with two blanks in front, so
// that one comparison checks the texts, their order and their nesting.
QStringList TreeTexts(D& page) {
  auto* tree = page.Item<ui::TreeControl>(D::kIdcTree);
  QStringList texts;
  for (ui::TreeItem card = tree->GetRootItem(); card != nullptr; card = tree->GetNextSiblingItem(card)) {
    texts << tree->GetItemText(card);
    for (ui::TreeItem m = tree->GetChildItem(card); m != nullptr; m = tree->GetNextSiblingItem(m)) {
      texts << "  " + tree->GetItemText(m);
    }
  }
  return texts;
}

// Searches all levels for the exact text and returns null when there is no such item. With equal
// texts the first one found is taken.
ui::TreeItem FindItem(D& page, const QString& text) {
  auto* tree = page.Item<ui::TreeControl>(D::kIdcTree);
  QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// Moves the focus as a mouse click would, which click() alone does not do. The cast is unchecked,
// so the id must belong to a button.
void Tick(D& page, int id) {
  page.GetDlgItem(id)->setFocus();
  static_cast<QAbstractButton*>(page.GetDlgItem(id))->click();
}

// Runs the page on the real library and the simulated machine. Inputs and outputs of the card last
// from one test to the next, so tests put back what they change.
class DivodOnCardTest : public ::testing::Test {
 protected:
  // Widgets need the application object, so it has to exist before the first fixture builds a
  // dialog.
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    ASSERT_TRUE(kMachine);
    LibraryApi();
    // The load error is looked at before the first call, so a missing library is reported with its
    // reason and not as a failed scan.
    ASSERT_TRUE(LibraryLoadError().empty()) << LibraryLoadError();
    std::uint16_t count = 0;
    ASSERT_EQ(api_.ro730_scan(&count, present_), SUCCESS_NO_ERROR);
    ASSERT_EQ(count, 1);
    g_card = machine::testing::BootedSimulatedCard();
    ASSERT_NE(g_card, nullptr);
    ASSERT_EQ(api_.ro730_open(0), SUCCESS_NO_ERROR);
    // Built after the scan, since it takes the card count and the presence bytes.
    main_ = std::make_unique<CMainDlg>(api_, count, present_, pages_);
    SetMainWindow(main_.get());
  }
  void TearDown() override {
    // Clears both output modules while the card is still open; after ro730_close the words could
    // no longer be sent this way.
    for (std::uint16_t group = 0; group < 2; ++group) api_.ro730_set_Divod_DO(0, group, 0);
    // The global pointer is taken back before the dialog it refers to is destroyed.
    SetMainWindow(nullptr);
    main_.reset();
    api_.ro730_close(0);
  }

  // Declared before pages_, which is constructed from it.
  MotionApi& api_ = LibraryApi();
  std::uint8_t present_[16] = {};
  ProgramPages pages_{api_};
  std::unique_ptr<CMainDlg> main_;
  ui::ScriptedMessages messages_;
};

TEST_F(DivodOnCardTest, TheTreeListsTheInputModulesOfTheBusAndTheFirstIsSelected) {
  // The numbers are card, input module and output group; -1 means that none is remembered. The
  // page then picks the first module of the first card but leaves the group unchosen.
  D page(api_, -1, -1, -1);
  RunPage(page, [&] {
    EXPECT_EQ(TreeTexts(page), QStringList({"RIZU-RO730 ID:0", "  DIVOD_SA8", "  DIVOD_SA9"}));
    EXPECT_EQ(page.ActiveCardId(), 0);
    EXPECT_EQ(page.ActiveSa(), 8);
    EXPECT_EQ(page.ActiveRa(), -1);
    EXPECT_EQ(page.windowTitle(), "Divod (DI/DO) ");
  });
  EXPECT_TRUE(messages_.Boxes().empty());
}

TEST_F(DivodOnCardTest, TheChosenModulesInputsAreShownAsLamps) {
  // 0x0003 lights lamps 0 and 1; 0x8005 lights 0, 2 and 15. Lamp 0 is common to both modules, so
  // the waits below rely on lamps that differ.
  card::CardTestInterface(*g_card).SetModuleInputs(8, 0x0003);
  card::CardTestInterface(*g_card).SetModuleInputs(9, 0x8005);
  D page(api_, 0, 8, -1);
  RunPage(page, [&] {
    // The page reads the inputs on a timer, so the lamps have to be awaited and cannot be checked
    // straight away.
    ASSERT_TRUE(WaitUntil([&] { return page.InputLit(0) && page.InputLit(1); }));
    EXPECT_FALSE(page.InputLit(2));
    // Choosing the other module, as the operator clicks it.
    page.Item<ui::TreeControl>(D::kIdcTree)->setCurrentItem(FindItem(page, "DIVOD_SA9"));
    EXPECT_EQ(page.ActiveSa(), 9);
    // Lamp 15 belongs to module 9 alone and lamp 1 to module 8 alone, so the old picture cannot
    // satisfy this wait.
    ASSERT_TRUE(WaitUntil([&] { return page.InputLit(15) && !page.InputLit(1); }));
    EXPECT_TRUE(page.InputLit(0));
    EXPECT_TRUE(page.InputLit(2));
    // An input that changes on the card follows within a few ticks.
    card::CardTestInterface(*g_card).SetModuleInputs(9, 0x0010);
    ASSERT_TRUE(WaitUntil([&] { return page.InputLit(4) && !page.InputLit(15); }));
    EXPECT_EQ(page.LastResult(), 0);
  });
  // The card is shared with the following tests, so its inputs go back to 0.
  card::CardTestInterface(*g_card).SetModuleInputs(8, 0);
  card::CardTestInterface(*g_card).SetModuleInputs(9, 0);
}

TEST_F(DivodOnCardTest, OutputsTickedAndSentReachTheCardsOutputModuleAndResetClearsThem) {
  D page(api_, 0, 8, -1);
  RunPage(page, [&] {
    page.Item<ui::ComboBox>(D::kIdcGroup)->setCurrentIndex(1);
    EXPECT_EQ(page.ActiveRa(), 1);
    Tick(page, D::kIdcFirstOutput + 0);
    Tick(page, D::kIdcFirstOutput + 15);
    // Bits 0 and 15 together make 0x8001. Ticking changes just the page's word.
    EXPECT_EQ(page.DoWord(), 0x8001);
    EXPECT_EQ(card::CardTestInterface(*g_card).OutputModule(1), std::optional<std::uint16_t>(0))
        << "nothing is sent before DO Output";
    page.Dispatch(D::kIdcDoOutput, ui::Notify::kClicked);
    EXPECT_EQ(page.LastResult(), 0);
    // The send has been accepted, but the output module takes over the word on a later bus cycle,
    // so its state is awaited.
    EXPECT_TRUE(WaitUntil([] { return card::CardTestInterface(*g_card).OutputModule(1) == 0x8001; }));
    std::uint16_t readback = 0;
    EXPECT_EQ(api_.ro730_get_Divod_DO(0, 1, &readback), 0);
    EXPECT_EQ(readback, 0x8001);
    // 0x00A5 has bits 0, 2, 5 and 7 set. The lamps must go on following the inputs while outputs
    // are on.
    card::CardTestInterface(*g_card).SetModuleInputs(8, 0x00A5);
    EXPECT_TRUE(WaitUntil([&] { return page.InputLit(7) && page.InputLit(0); }));
    ui::SaveScreenshot(&page, "operator_divod_page");
    card::CardTestInterface(*g_card).SetModuleInputs(8, 0);

    // Reset has to clear three places: the page's word, the sixteen boxes and, a little later, the
    // output module itself.
    page.Dispatch(D::kIdcReset, ui::Notify::kClicked);
    EXPECT_EQ(page.LastResult(), 0);
    EXPECT_EQ(page.DoWord(), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(page.IsDlgButtonChecked(D::kIdcFirstOutput + i), 0) << i;
    EXPECT_TRUE(WaitUntil([] { return card::CardTestInterface(*g_card).OutputModule(1) == 0; }));
  });
}

TEST_F(DivodOnCardTest, AGroupsWordComesBackWithTheGroupAndWithThePage) {
  PageContext context;
  // RunPage below blocks in the modal dialog. The timer is queued first and fires inside the
  // dialog's event loop, where the page is the active modal widget.
  QTimer::singleShot(0, [] {
    auto* page = dynamic_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(page, nullptr);
    page->Item<ui::ComboBox>(D::kIdcGroup)->setCurrentIndex(0);
    Tick(*page, D::kIdcFirstOutput + 3);
    EXPECT_EQ(page->DoWord(), 0x0008);
    // Group 1 has a word of its own, still 0, so the tick of group 0 must disappear and come back
    // with the group. DO Output is not pressed, so the word is remembered without having been
    // sent.
    page->Item<ui::ComboBox>(D::kIdcGroup)->setCurrentIndex(1);
    EXPECT_EQ(page->DoWord(), 0);
    EXPECT_EQ(page->IsDlgButtonChecked(D::kIdcFirstOutput + 3), 0);
    page->Item<ui::ComboBox>(D::kIdcGroup)->setCurrentIndex(0);
    EXPECT_EQ(page->DoWord(), 0x0008);
    EXPECT_EQ(page->IsDlgButtonChecked(D::kIdcFirstOutput + 3), 1);
    page->Item<ui::TreeControl>(D::kIdcTree)->setCurrentItem(FindItem(*page, "DIVOD_SA9"));
    // Ends the modal loop so that RunPage can return. The choices are written to the context even
    // though the page is cancelled.
    page->EndDialog(ui::kIdCancel);
  });
  EXPECT_EQ(pages_.RunPage(PageKind::kDivodIo, context), ui::kIdCancel);
  EXPECT_EQ(context.card, 0);
  EXPECT_EQ(context.inputModule, 9);
  EXPECT_EQ(context.outputGroup, 0);

  // The page opens again on module 9 and group 0, its word ticked.
  D again(api_, context.card, context.inputModule, context.outputGroup);
  RunPage(again, [&] {
    auto* tree = again.Item<ui::TreeControl>(D::kIdcTree);
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "DIVOD_SA9");
    EXPECT_EQ(again.Item<ui::ComboBox>(D::kIdcGroup)->currentText(), "DIVOD_RA0");
    EXPECT_EQ(again.DoWord(), 0x0008);
    EXPECT_EQ(again.IsDlgButtonChecked(D::kIdcFirstOutput + 3), 1);
  });
  EXPECT_TRUE(messages_.Boxes().empty());
}

TEST_F(DivodOnCardTest, AModuleThatIsNotOnTheBusIsReportedAndNothingIsRead) {
  // Module 12 is not among the two on the bus, and no group is given.
  D page(api_, 0, 12, -1);
  RunPage(page, [&] {
    EXPECT_EQ(page.Item<ui::TreeControl>(D::kIdcTree)->GetSelectedItem(), nullptr);
    // With no group chosen, DO Output sends nothing and Reset only clears the page's word.
    page.Dispatch(D::kIdcDoOutput, ui::Notify::kClicked);
    page.Dispatch(D::kIdcReset, ui::Notify::kClicked);
    // Both buttons leave the result at 0, so doing nothing without a group is not treated as an
    // error.
    EXPECT_EQ(page.LastResult(), 0);
  });
  // One box in total: opening the page reports the module, and the two buttons add no message.
  ASSERT_EQ(messages_.Boxes().size(), 1u);
  EXPECT_EQ(messages_.Boxes()[0].text, "Incorrect m_ActiveCardID or m_ActiveSA");
}

TEST_F(DivodOnCardTest, ARefusedOutputIsShownInTheStatusBarUnderItsOwnText) {
  // A button and the call name that the status bar must show when that button's call fails.
  struct Case {
    int button;
    const char* text;
  };
  const Case cases[] = {{D::kIdcDoOutput, "ro730_set_Divod_DO()"}, {D::kIdcReset, "ro730_reset_Divod()"}};
  D page(api_, 0, 8, 0);
  RunPage(page, [&] {
    for (const Case& c : cases) {
      // Armed again in every round, before the button is pressed. The cast keeps the bit pattern:
      // -1007 becomes 64529 as an unsigned 16-bit number.
      card::CardTestInterface(*g_card).RefuseCode(std::nullopt, 1, static_cast<std::uint16_t>(-1007));
      page.Dispatch(c.button, ui::Notify::kClicked);
      const std::int16_t rc = page.LastResult();
      ASSERT_NE(rc, 0) << c.text;
      // The three fields show the code, the name of the failed call and the explanation. The code
      // is compared with what the page received, not with the number set above.
      EXPECT_EQ(page.Status()->Bar()->Text(0), QStringLiteral("Error Code: %1").arg(rc));
      EXPECT_EQ(page.Status()->Bar()->Text(1), c.text);
      EXPECT_EQ(page.Status()->Bar()->Text(2).toStdString(), ResultCodeText(rc, kRemoteIoTexts));
    }
  });
}

// A scripted library: cards by number with their input-module masks.
class DivodScriptedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    // Gives the card number for a running index. The error past the last entry tells the caller
    // that the list has ended.
    api_.ro730_get_cardinfo = [this](std::uint16_t index, std::uint8_t* card, std::uint16_t*, std::uint16_t*) {
      if (index >= cards_.size()) return std::int16_t{-1};
      *card = static_cast<std::uint8_t>(cards_[index].first);
      return std::int16_t{0};
    };
    // Bit n of the mask stands for the input module with address 8 + n, so 0x12, with bits 1 and 4
    // set, gives SA9 and SA12. For an unknown card the mask is left unwritten.
    api_.ro730_scan_Divod_DI = [this](std::uint8_t card, std::uint16_t* mask) {
      for (const auto& [number, modules] : cards_) {
        if (number == card) *mask = modules;
      }
      return std::int16_t{0};
    };
    api_.ro730_get_Divod_DI = [this](std::uint8_t card, std::uint16_t group, std::uint16_t* bits) {
      // Counts the reads per card and module, so a test can tell which pairs were asked for. The
      // answer has all sixteen inputs on.
      reads_[{card, group}]++;
      *bits = 0xFFFF;
      return std::int16_t{0};
    };
    present_[3] = present_[5] = 1;
    main_ = std::make_unique<CMainDlg>(api_, 2, present_, pages_);
    SetMainWindow(main_.get());
  }
  void TearDown() override {
    SetMainWindow(nullptr);
    main_.reset();
  }

  MotionApi api_;
  // The scripted functions look at this list when they are called, so a test can replace it before
  // it opens the page.
  std::vector<std::pair<int, std::uint16_t>> cards_ = {{3, 0x12}, {5, 0x00}};
  std::map<std::pair<int, int>, int> reads_;
  std::uint8_t present_[16] = {};
  ProgramPages pages_{api_};
  std::unique_ptr<CMainDlg> main_;
  ui::ScriptedMessages messages_;
};

TEST_F(DivodScriptedTest, ModulesAreChildrenInAddressOrderAndACardItemPassesTheSelectionOn) {
  D page(api_, 3, 12, -1);
  RunPage(page, [&] {
    EXPECT_EQ(TreeTexts(page),
              QStringList({"RIZU-RO730 ID:3", "  DIVOD_SA9", "  DIVOD_SA12", "RIZU-RO730 ID:5"}));
    EXPECT_EQ(page.ActiveSa(), 12) << "the remembered module is selected again";
    auto* tree = page.Item<ui::TreeControl>(D::kIdcTree);
    // A card item cannot stay selected while the card has modules: the selection moves on to its
    // first module, here from SA12 to SA9.
    tree->setCurrentItem(FindItem(page, "RIZU-RO730 ID:3"));
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "DIVOD_SA9");
    EXPECT_EQ(page.ActiveSa(), 9);
    ASSERT_TRUE(WaitUntil([&] { return page.InputLit(15); }));
  });
  EXPECT_TRUE(messages_.Boxes().empty());
}

TEST_F(DivodScriptedTest, ACardWithoutModulesReadsNoModuleOfAnotherCard) {
  D page(api_, 3, 9, -1);
  RunPage(page, [&] {
    // Waits for a real read of module 9 and a lit lamp, so that the lamps going out below is a
    // visible change.
    ASSERT_TRUE(WaitUntil([&] { return reads_[{3, 9}] > 0 && page.InputLit(0); }));
    page.Item<ui::TreeControl>(D::kIdcTree)->setCurrentItem(FindItem(page, "RIZU-RO730 ID:5"));
    EXPECT_EQ(page.ActiveCardId(), 5);
    // Card 5 has no module to pass the selection to, so the module number becomes -1 and must not
    // stay at 9.
    EXPECT_EQ(page.ActiveSa(), -1);
    EXPECT_FALSE(page.InputLit(0)) << "the lamps go out";
    // The size is the number of different card and module pairs read so far; a read of a new pair
    // would raise it.
    const int before = static_cast<int>(reads_.size());
    bool ticked = false;
    // Lets the event loop run for 350 ms, so the page's timer has the chance to make a wrong read.
    QTimer::singleShot(350, [&] { ticked = true; });
    ASSERT_TRUE(WaitUntil([&] { return ticked; }));
    // Uses count because the index operator would insert the very entry whose absence is checked.
    EXPECT_EQ(reads_.count({5, 9}), 0u);
    EXPECT_EQ(static_cast<int>(reads_.size()), before);
    EXPECT_EQ(page.Status()->Bar()->Text(0), " ");
  });
}

TEST_F(DivodScriptedTest, AChangeOfCardAtOpeningKeepsTheRememberedWordOfTheCardItLeaves) {
  // Card 5 now comes first. Mask 0x01 gives it module SA8, and 0x02 gives card 3 module SA9.
  cards_ = {{5, 0x01}, {3, 0x02}};
  // The words differ, so a word shown or stored for the wrong card is noticed.
  ASSERT_TRUE(main_->Store().SetDivodDoMemory(3, 2, 0x0055));
  ASSERT_TRUE(main_->Store().SetDivodDoMemory(5, 2, 0x0100));
  // No module remembered: the first module of the first card (5) is selected, which leaves card 3.
  D page(api_, 3, -1, 2);
  RunPage(page, [&] {
    EXPECT_EQ(page.ActiveCardId(), 5);
    EXPECT_EQ(page.ActiveSa(), 8);
    EXPECT_EQ(page.DoWord(), 0x0100);
    // 0x0100 is bit 8, so the ninth output box is ticked.
    EXPECT_EQ(page.IsDlgButtonChecked(D::kIdcFirstOutput + 8), 1);
  });
  std::uint16_t word = 0;
  // When the page leaves card 3 during opening, it must not store its own word over the remembered
  // 0x0055.
  ASSERT_TRUE(main_->Store().GetDivodDoMemory(3, 2, &word));
  EXPECT_EQ(word, 0x0055);
}

}  // namespace
}  // namespace ro730::op
