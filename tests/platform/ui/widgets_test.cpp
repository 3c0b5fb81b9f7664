/*
 * Exercises the combo box, list box, radio button, check box and progress bar through their index
 * and state calls. Each test builds its own widgets and compares return values with the state read
 * back afterwards. The widgets share only the application object, which the fixture sets up before
 * the first test.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>

#include "platform/ui/controls.h"
#include "tests/platform/ui/test_app.h"

namespace ro730::ui {
namespace {

class WidgetsTest : public ::testing::Test {
 protected:
  // Qt aborts when a QWidget is constructed without an application object, so this has to run
  // before any test body.
  static void SetUpTestSuite() { testing::EnsureApp(); }
};

TEST_F(WidgetsTest, ComboSelectionOutOfRangeClears) {
  ComboBox combo;
  EXPECT_EQ(combo.AddString("Const"), 0);
  EXPECT_EQ(combo.AddString("T"), 1);
  EXPECT_TRUE(combo.SetCurSel(1));
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), QStringLiteral("T"));
  // A refused index also drops the earlier selection of 1.
  EXPECT_FALSE(combo.SetCurSel(5));
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.FindStringExact("const"), 0);
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);
}

TEST_F(WidgetsTest, SortedComboInsertsInOrder) {
  ComboBox combo;
  combo.SetSorted(true);
  EXPECT_EQ(combo.AddString("card 2"), 0);
  EXPECT_EQ(combo.AddString("Card 0"), 0);
  // The returned index is the sorted position, so "card 2" moves from 0 to 2.
  EXPECT_EQ(combo.AddString("card 1"), 1);
  EXPECT_EQ(combo.GetLBText(2), QStringLiteral("card 2"));
}

TEST_F(WidgetsTest, ListBoxKeepsItsItems) {
  ListBox list;
  list.AddString("a");
  list.AddString("b");
  list.AddString("c");
  list.DeleteString(1);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetText(1), QStringLiteral("c"));
  EXPECT_EQ(list.GetText(9), QString());
  EXPECT_FALSE(list.SetCurSel(9));
}

TEST_F(WidgetsTest, RadioUncheckWorksInsideAnExclusiveGroup) {
  QWidget parent;
  auto* a = new RadioButton("a", &parent);
  auto* b = new RadioButton("b", &parent);
  QButtonGroup group;
  group.addButton(a);
  group.addButton(b);
  a->SetCheck(1);
  // QButtonGroup is exclusive by default, and Qt then ignores a plain setChecked(false) on the
  // checked button.
  a->SetCheck(0);
  EXPECT_EQ(a->GetCheck(), 0);
  EXPECT_EQ(b->GetCheck(), 0);
  b->SetCheck(1);
  a->SetCheck(1);
  EXPECT_EQ(b->GetCheck(), 0);
}

TEST_F(WidgetsTest, ProgressAndCheckStates) {
  ProgressBar bar;
  bar.SetRange(0, 0);  // an empty range does not break the bar
  EXPECT_GT(bar.maximum(), bar.minimum());
  bar.SetRange(0, 100);
  bar.SetPos(30);
  EXPECT_EQ(bar.GetPos(), 30);
  CheckBox box;
  box.SetCheck(2);
  EXPECT_EQ(box.GetCheck(), 2);
  box.SetCheck(1);
  EXPECT_EQ(box.GetCheck(), 1);
}

}  // namespace
}  // namespace ro730::ui
