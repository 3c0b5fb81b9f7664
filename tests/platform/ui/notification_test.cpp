/*
 * Pins down which control changes send a notification to the dialog and which stay quiet. A
 * Recorder dialog binds a handler for many id and kind pairs and appends each notification to one
 * list, which the fixture empties once the window is up. Tests then act on the controls, in code
 * or through simulated input, and compare the list or its order. The later tests put a
 * hand-painted control in place of a button and follow its hooks, its click and its loss of focus
 * during destruction.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/ui/dialog.h"
#include "platform/ui/owner_draw_control.h"
#include "tests/platform/ui/test_app.h"

namespace ro730::ui {
namespace {

// The radio ids run in sequence because CheckRadioButton and GetCheckedRadioButton take a first
// and a last id.
enum : int {
  kCheck = 1001,
  kCombo = 1002,
  kEdit = 1003,
  kSlider = 1004,
  kTree = 1005,
  kList = 1006,
  kSpin = 1007,
  kRadioA = 1010,
  kRadioB = 1011,
  kRadioC = 1012,
  kRadioD = 1013,
  kOwner = 1020,
};

// The order of the radio entries matters. Pan starts a group through kGroup, and the label after
// Zoom ends it, so T and S form a second group without the style. Moving the label would join the
// groups. The owner-drawn button is a placeholder that tests replace through SubclassControl.
DialogTemplate Controls() {
  DialogTemplate t;
  t.caption = QStringLiteral("Controls");
  t.width = 240;
  t.height = 180;
  t.controls = {
      {kCheck, ControlClass::kCheckBox, "Speed", 5, 5, 60, 10},
      {kCombo, ControlClass::kComboBox, "", 5, 20, 60, 60, kDropDownList},
      {kEdit, ControlClass::kEdit, "", 5, 40, 60, 12},
      {kSlider, ControlClass::kSlider, "", 5, 60, 100, 15},
      {kTree, ControlClass::kTree, "", 120, 5, 110, 80, kTreeLines},
      {kList, ControlClass::kListBox, "", 120, 90, 110, 40},
      {kSpin, ControlClass::kSpin, "", 5, 80, 50, 12},
      {kRadioA, ControlClass::kRadioButton, "Pan", 5, 100, 40, 10, kGroup},
      {kRadioB, ControlClass::kRadioButton, "Zoom", 5, 112, 40, 10},
      {kIdStatic, ControlClass::kLabel, "Other", 50, 100, 40, 10},
      {kRadioC, ControlClass::kRadioButton, "T", 5, 130, 40, 10},
      {kRadioD, ControlClass::kRadioButton, "S", 5, 142, 40, 10},
      {kOwner, ControlClass::kPushButton, "Owner", 120, 140, 60, 20, kOwnerDraw},
  };
  return t;
}

class Recorder : public Dialog {
 public:
  // Binds 12 ids times 6 kinds, 72 handlers, so that an unexpected notification is recorded too.
  // Kinds outside the inner list, such as kKillFocus, are not recorded.
  Recorder() : Dialog(Controls()) {
    for (int id : {kCheck, kCombo, kEdit, kSlider, kTree, kList, kSpin, kRadioA, kRadioB, kRadioC, kRadioD, kOwner})
      for (Notify n : {Notify::kClicked, Notify::kChange, Notify::kSelChange, Notify::kSelChanged, Notify::kScroll,
                       Notify::kDeltaPos})
        Bind(id, n, [this, id, n] { events.push_back({id, n}); });
  }
  // Destroyed before the Dialog base, so no handler may run from the base's destructor: it would
  // append to a list that is gone.
  std::vector<std::pair<int, Notify>> events;
};

class NotificationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    dialog_ = std::make_unique<Recorder>();
    dialog_->Create(nullptr);
    dialog_->ShowWindow();
    // Simulated clicks and focus changes need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    // Drops whatever creating and showing the dialog sent, so each test starts from an empty list.
    dialog_->events.clear();
  }
  std::vector<std::pair<int, Notify>>& Events() { return dialog_->events; }
  std::unique_ptr<Recorder> dialog_;
};

TEST_F(NotificationTest, CodeChangesOfSelectionsAndChecksStayQuiet) {
  auto* combo = dialog_->Item<ComboBox>(kCombo);
  combo->AddString("T");
  combo->AddString("S");
  combo->SetCurSel(1);
  // Clearing takes the selected entry away, and that has to stay quiet as well.
  combo->ResetContent();
  dialog_->Item<CheckBox>(kCheck)->SetCheck(1);
  dialog_->CheckDlgButton(kCheck, 0);
  auto* slider = dialog_->Item<Slider>(kSlider);
  slider->SetRange(0, 100);
  slider->SetPos(40);
  auto* list = dialog_->Item<ListBox>(kList);
  list->AddString("a");
  list->AddString("b");
  list->SetCurSel(1);
  dialog_->Item<SpinBox>(kSpin)->SetRange(0, 10);
  dialog_->Item<SpinBox>(kSpin)->SetPos(4);
  dialog_->CheckRadioButton(kRadioA, kRadioB, kRadioB);
  EXPECT_TRUE(Events().empty()) << Events().size() << " notifications";
  // The values show that the calls took effect, so the silence above is not that of calls that did
  // nothing.
  EXPECT_EQ(slider->GetPos(), 40);
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(dialog_->GetCheckedRadioButton(kRadioA, kRadioB), kRadioB);
}

TEST_F(NotificationTest, UserChangesNotify) {
  auto* combo = dialog_->Item<ComboBox>(kCombo);
  combo->AddString("T");
  combo->AddString("S");
  // Quiet, and it gives the Down key a known start: from entry 0 it moves to entry 1.
  combo->SetCurSel(0);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  ASSERT_EQ(combo->GetCurSel(), 1);
  QTest::mouseClick(dialog_->GetDlgItem(kCheck), Qt::LeftButton);
  auto* slider = dialog_->Item<Slider>(kSlider);
  // Setting the range is quiet; the Right key then moves the slider one step, from 0 to 1.
  slider->SetRange(0, 100);
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Right);
  auto* spin = dialog_->Item<SpinBox>(kSpin);
  spin->SetRange(0, 10);
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_Up);
  QTest::mouseClick(dialog_->GetDlgItem(kRadioB), Qt::LeftButton);
  // One entry for each user action, in the order of the actions; the calls that prepare the
  // controls in between leave no trace.
  const std::vector<std::pair<int, Notify>> expected = {{kCombo, Notify::kSelChange},
                                                        {kCheck, Notify::kClicked},
                                                        {kSlider, Notify::kScroll},
                                                        {kSpin, Notify::kDeltaPos},
                                                        {kRadioB, Notify::kClicked}};
  EXPECT_EQ(Events(), expected);
  EXPECT_EQ(dialog_->IsDlgButtonChecked(kCheck), 1);
  EXPECT_EQ(slider->GetPos(), 1);
}

TEST_F(NotificationTest, EditTextSetInCodeNotifiesLikeTyping) {
  // Edits differ from the controls above: setting the text in code sends kChange, once for the
  // whole text.
  dialog_->SetDlgItemText(kEdit, QStringLiteral("100"));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0], std::make_pair(int(kEdit), Notify::kChange));
  dialog_->Item<Edit>(kEdit)->setFocus();
  // One typed character adds one more kChange and lands at the end, giving "1005".
  QTest::keyClicks(dialog_->GetDlgItem(kEdit), QStringLiteral("5"));
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_EQ(dialog_->GetDlgItemText(kEdit), QStringLiteral("1005"));
}

TEST_F(NotificationTest, TreeSelectionInCodeNotifiesBeforeReturning) {
  auto* tree = dialog_->Item<TreeControl>(kTree);
  ImageList images(16, 16);
  // The position in the list is what items refer to: icon 232 is image 0, used by the card, and
  // icon 136 is image 1, used by both axes.
  images.AddIcon(232);
  images.AddIcon(136);
  tree->SetImageList(images);
  TreeItem card = tree->InsertItem(QStringLiteral("Card 0"), 0, 0);
  TreeItem axis0 = tree->InsertItem(QStringLiteral("Axis 0"), 1, 1, card);
  TreeItem axis1 = tree->InsertItem(QStringLiteral("Axis 1"), 1, 1, card);
  EXPECT_TRUE(Events().empty());  // inserting does not select
  // A card item forwards the selection to its first child from inside the handler.
  std::vector<QString> seen;
  dialog_->Bind(kTree, Notify::kSelChanged, [&] {
    TreeItem item = tree->GetSelectedItem();
    seen.push_back(tree->GetItemText(item));
    // SelectItem calls this handler again before it returns. The nested call sees "Axis 0", which
    // has no children, and so the chain stops there.
    if (tree->ItemHasChildren(item)) tree->SelectItem(tree->GetChildItem(item));
  });
  // When this returns, both selections have been handled, which is why `seen` can be compared
  // without processing events.
  tree->SelectItem(card);
  EXPECT_EQ(seen, (std::vector<QString>{"Card 0", "Axis 0"}));
  EXPECT_EQ(tree->GetSelectedItem(), axis0);
  EXPECT_EQ(tree->GetNextSiblingItem(axis0), axis1);
  EXPECT_EQ(tree->GetParentItem(axis1), card);
  EXPECT_EQ(tree->GetRootItem(), card);
  EXPECT_EQ(tree->GetNextSiblingItem(card), nullptr);
}

TEST_F(NotificationTest, RadioGroupsSplitAtGroupStyleAndOtherControls) {
  QTest::mouseClick(dialog_->GetDlgItem(kRadioA), Qt::LeftButton);
  QTest::mouseClick(dialog_->GetDlgItem(kRadioC), Qt::LeftButton);
  EXPECT_EQ(dialog_->IsDlgButtonChecked(kRadioA), 1);  // a separate group
  EXPECT_EQ(dialog_->IsDlgButtonChecked(kRadioC), 1);
  // S clears T in its own group and leaves Pan in the other group alone.
  QTest::mouseClick(dialog_->GetDlgItem(kRadioD), Qt::LeftButton);
  EXPECT_EQ(dialog_->IsDlgButtonChecked(kRadioC), 0);
  EXPECT_EQ(dialog_->IsDlgButtonChecked(kRadioA), 1);
}

// An owner-drawn control that records its hooks and notifies its dialog on a click.
class Swatch : public OwnerDrawControl {
 public:
  std::vector<std::string> hooks;
  gdi::Colour face = 0x00A600;

 protected:
  void Paint(gdi::Dc& dc, const gdi::Rect& client) override {
    // Fills the whole area first; the corner mark and the focus frame are drawn over it and would
    // be lost in the other order.
    dc.FillSolidRect(client, IsHovered() ? 0x0000FF : face);
    if (!isEnabled()) dc.FillSolidRect({0, 0, 2, 2}, 0x808080);
    if (HasFocusNow()) dc.DrawFocusRect(client.Deflated(3, 3));
  }
  void OnMouseEnter() override { hooks.push_back("enter"); }
  void OnMouseLeave() override { hooks.push_back("leave"); }
  void OnMousePress(QPoint, Qt::MouseButton) override { hooks.push_back("press"); }
  void OnMouseRelease(QPoint, Qt::MouseButton, bool inside) override {
    hooks.push_back("release");
    // A release outside the control is recorded as a hook but does not count as a click.
    if (inside) NotifyParent(Notify::kClicked);
  }
  void OnEnableChange(bool on) override { hooks.push_back(on ? "enabled" : "disabled"); }
};

TEST_F(NotificationTest, OwnerDrawnControlPaintsAndNotifiesItsDialog) {
  auto* swatch = new Swatch;
  ASSERT_TRUE(dialog_->SubclassControl(kOwner, swatch));
  EXPECT_EQ(dialog_->GetDlgItem(kOwner), swatch);
  // The replacement takes over the id, the text and the rectangle of the button it stands in for.
  EXPECT_EQ(swatch->GetWindowText(), QStringLiteral("Owner"));
  EXPECT_EQ(swatch->geometry(), dialog_->MapDialogRect(120, 140, 60, 20));
  QImage idle = swatch->Render();
  // The centre is clear of the disabled mark in the 2 by 2 corner and of the focus frame 3 pixels
  // in from the edge.
  EXPECT_EQ(gdi::FromRgb32(idle.pixel(idle.width() / 2, idle.height() / 2)), 0x00A600u);

  // The event is sent by hand so that the hover does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(swatch, &enter);
  EXPECT_TRUE(swatch->IsHovered());
  EXPECT_EQ(gdi::FromRgb32(swatch->Render().pixel(10, 10)), 0x0000FFu);
  QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(swatch->HasFocusNow());
  ASSERT_FALSE(Events().empty());
  // Just the last entry is compared, so other notifications may come before the click.
  EXPECT_EQ(Events().back(), std::make_pair(int(kOwner), Notify::kClicked));
  swatch->setEnabled(false);
  EXPECT_FALSE(swatch->IsHovered());  // disabling ends the hover
  // The hover ends before the control hears that it is disabled, so "leave" comes ahead of
  // "disabled".
  const std::vector<std::string> expected = {"enter", "press", "release", "leave", "disabled"};
  EXPECT_EQ(swatch->hooks, expected);
  EXPECT_FALSE(dialog_->SubclassControl(4242, new Swatch));
}

// The window of a dialog that goes away while an owner-drawn control holds the focus closes first, and the
// control loses the focus on the way; that notice must reach no handler, since the page that bound it and its
// handler map are gone by then.
TEST_F(NotificationTest, AControlLosingTheFocusAsItsDialogGoesReachesNoHandler) {
  auto* swatch = new Swatch;
  ASSERT_TRUE(dialog_->SubclassControl(kOwner, swatch));
  // Declared outside the dialog and still alive after the reset, so even a late call would be
  // counted.
  int late = 0;
  dialog_->Bind(kOwner, Notify::kKillFocus, [&late] { ++late; });
  dialog_->activateWindow();
  // A widget gets the focus only in an active window, so wait for that before setting it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  swatch->setFocus();
  ASSERT_TRUE(swatch->HasFocusNow());
  // Destroys the dialog while the swatch still holds the focus, which is the moment under test.
  dialog_.reset();
  EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace ro730::ui
