/*
 * Tests the two-way transfer between a dialog's controls and its member variables, along with the
 * number parsing beneath it. RangePage lists its fields in one DoDataExchange, which UpdateData
 * runs to load the controls when given false and to save them when given true. A save stops at the
 * first bad field and shows a message, which the fixture's scripted message service records for
 * the test to inspect.
 */
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/message_service.h"
#include "tests/platform/ui/test_app.h"

namespace ro730::ui {
namespace {

enum : int { kXmin = 1001, kWidth = 1002, kYmin = 1003, kHeight = 1004, kShow = 1005, kCount = 1006 };

DialogTemplate Fields() {
  DialogTemplate t;
  t.caption = QStringLiteral("Range");
  t.width = 200;
  t.height = 60;
  t.controls = {
      {kXmin, ControlClass::kEdit, "", 5, 5, 40, 12},
      {kWidth, ControlClass::kEdit, "", 50, 5, 40, 12},
      {kYmin, ControlClass::kEdit, "", 95, 5, 40, 12},
      {kHeight, ControlClass::kEdit, "", 140, 5, 40, 12},
      {kShow, ControlClass::kCheckBox, "Show", 5, 25, 40, 10},
      {kCount, ControlClass::kEdit, "", 50, 25, 40, 12},
  };
  return t;
}

class RangePage : public Dialog {
 public:
  RangePage() : Dialog(Fields()) {}
  double xmin = 0, width = 5, ymin = -10, height = 20;
  int show = 1;
  int count = 3;

 protected:
  // The order of these calls is part of what is tested: height, width, xmin, ymin, show, count.
  // Each range check directly follows the transfer of its own value, because it judges the member
  // just read.
  void DoDataExchange(DataExchange& dx) override {
    DdxText(dx, kHeight, height);
    DdvMinMax(dx, height, 1.0, 10000000.0);
    DdxText(dx, kWidth, width);
    DdvMinMax(dx, width, 0.0, 100.0);
    DdxText(dx, kXmin, xmin);
    DdvMinMax(dx, xmin, 0.0, 100.0);
    DdxText(dx, kYmin, ymin);
    DdxCheck(dx, kShow, show);
    DdxText(dx, kCount, count);
  }
};

class DataExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  // Creating the page also runs the first load, so the controls already show the members' initial
  // values when a test begins.
  void SetUp() override { page_.Create(nullptr); }
  RangePage page_;
  ScriptedMessages script_;
};

TEST_F(DataExchangeTest, LoadingWritesTheFields) {
  EXPECT_EQ(page_.GetDlgItemText(kHeight), QStringLiteral("20"));
  EXPECT_EQ(page_.GetDlgItemText(kYmin), QStringLiteral("-10"));
  EXPECT_EQ(page_.IsDlgButtonChecked(kShow), 1);
  // A changed member does not show until the next load. The value 0.1 must appear in its short
  // form, without binary rounding digits.
  page_.width = 0.1;
  page_.UpdateData(false);
  EXPECT_EQ(page_.GetDlgItemText(kWidth), QStringLiteral("0.1"));
}

TEST_F(DataExchangeTest, SavingReadsEveryField) {
  page_.SetDlgItemText(kXmin, " 2.5 ");
  page_.SetDlgItemText(kWidth, "10");
  // Spaces around a number and exponents are accepted. ymin has no range check, so -1000 passes.
  page_.SetDlgItemText(kYmin, "-1e3");
  page_.SetDlgItemText(kHeight, "500");
  page_.CheckDlgButton(kShow, 0);
  page_.SetDlgItemText(kCount, "-7");
  EXPECT_TRUE(page_.UpdateData(true));
  EXPECT_DOUBLE_EQ(page_.xmin, 2.5);
  EXPECT_DOUBLE_EQ(page_.width, 10);
  EXPECT_DOUBLE_EQ(page_.ymin, -1000);
  EXPECT_DOUBLE_EQ(page_.height, 500);
  EXPECT_EQ(page_.show, 0);
  EXPECT_EQ(page_.count, -7);
  EXPECT_TRUE(script_.Boxes().empty());
}

// Height comes first and is taken as 30. Width fails to parse and keeps 5, and xmin, which comes
// later, is never reached and stays 0. Only one message appears.
TEST_F(DataExchangeTest, ParseFailureKeepsOldValueAndStopsThePass) {
  page_.SetDlgItemText(kHeight, "30");
  page_.SetDlgItemText(kWidth, "abc");
  page_.SetDlgItemText(kXmin, "7");
  EXPECT_FALSE(page_.UpdateData(true));
  EXPECT_DOUBLE_EQ(page_.height, 30);  // read before the failure
  EXPECT_DOUBLE_EQ(page_.width, 5);    // kept
  EXPECT_DOUBLE_EQ(page_.xmin, 0);     // not read any more
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, QStringLiteral("Enter a number."));
}

// The range check runs after the transfer, so the member already holds 20000000 when the check
// fails. After a false result the members may thus mix new, out-of-range and old values.
TEST_F(DataExchangeTest, RangeFailureTakesTheNewValueAndStopsThePass) {
  page_.SetDlgItemText(kHeight, "20000000");
  page_.SetDlgItemText(kWidth, "9");
  EXPECT_FALSE(page_.UpdateData(true));
  EXPECT_DOUBLE_EQ(page_.height, 20000000);
  EXPECT_DOUBLE_EQ(page_.width, 5);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, QStringLiteral("Enter a number from 1 to 10000000."));
}

TEST_F(DataExchangeTest, NonFiniteAndOverflowingTextsDoNotParse) {
  // A parse must use up the whole text and give a finite number: "1e999" is too large for a
  // double, and "1,5", "0x10" and "2 3" have characters left over.
  for (const char* text : {"inf", "nan", "1e999", "", "  ", "1,5", "0x10", "2 3"}) {
    double d = 0;
    EXPECT_FALSE(ParseDouble(text, &d)) << text;
  }
  int i = 0;
  // One above the largest int is refused, while the smallest int is still accepted.
  EXPECT_FALSE(ParseInt("2147483648", &i));
  EXPECT_TRUE(ParseInt("-2147483648", &i));
  EXPECT_EQ(i, INT_MIN);
  unsigned u = 0;
  EXPECT_FALSE(ParseUnsigned("-1", &u));
  EXPECT_TRUE(ParseUnsigned("4294967295", &u));
}

// value is 0 wherever translated is false, so the number alone cannot tell a typed 0 from a bad
// text.
struct IntCase {
  const char* text;
  bool is_signed;
  bool translated;
  int value;
};

TEST_F(DataExchangeTest, GetDlgItemIntReportsWhetherTheTextWasANumber) {
  const IntCase cases[] = {
      {"123", true, true, 123},  {"-45", true, true, -45}, {"-45", false, false, 0},
      {"", true, false, 0},      {"12a", true, false, 0},  {" 8 ", true, true, 8},
      {"99999999999", true, false, 0},
  };
  for (const IntCase& c : cases) {
    page_.SetDlgItemText(kCount, c.text);
    // Starts as the opposite of the expected flag, so the check passes only if the call really
    // sets it.
    bool translated = !c.translated;
    EXPECT_EQ(page_.GetDlgItemInt(kCount, &translated, c.is_signed), c.value) << c.text;
    EXPECT_EQ(translated, c.translated) << c.text;
  }
  page_.SetDlgItemInt(kCount, -3);
  EXPECT_EQ(page_.GetDlgItemText(kCount), QStringLiteral("-3"));
}

}  // namespace
}  // namespace ro730::ui
