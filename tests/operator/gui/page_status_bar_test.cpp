/*
 * Checks the three-pane status bar that pages use for errors and stop reasons, on a small dialog
 * created but never run. The panes hold the error code, the library call and a name for the code.
 * Which names are known, and what a stop bit is called, depends on the text variant the bar was
 * built with, so several tests repeat a code with another variant.
 */
#include "operator/page_status_bar.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui_app.h"

namespace ro730::op {
namespace {

class Page : public ui::Dialog {
 public:
  Page(const PageTextVariant& variant, int call_width) : Dialog(Template()), variant_(variant), call_width_(call_width) {}
  // Stays null until Create has run OnInitDialog, because the bar needs a dialog that already
  // exists.
  std::unique_ptr<PageStatusBar> status;

 protected:
  bool OnInitDialog() override {
    status = std::make_unique<PageStatusBar>(*this, variant_, call_width_);
    return true;
  }

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.caption = "Page";
    t.width = 300;
    t.height = 120;
    return t;
  }
  PageTextVariant variant_;
  int call_width_;
};

class PageStatusBarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  // Builds and initialises a page without running it.
  static std::unique_ptr<Page> Open(const PageTextVariant& variant, int call_width = 180) {
    // The page is handed over by unique_ptr, so the bar and the dialog it refers to live as long
    // as the test holds the page.
    auto page = std::make_unique<Page>(variant, call_width);
    page->Create(nullptr);
    return page;
  }
  static std::vector<QString> Panes(const Page& page) {
    std::vector<QString> out;
    for (int i = 0; i < 3; ++i) out.push_back(page.status->Bar()->Text(i));
    return out;
  }
};

TEST_F(PageStatusBarTest, ThreePanesOfTheirWidthsStartEmpty) {
  auto page = Open(kAxisConfigTexts);
  ASSERT_NE(page->status, nullptr);
  ui::StatusBar* bar = page->status->Bar();
  ASSERT_EQ(bar->PaneCount(), 3);
  EXPECT_EQ(bar->PaneRect(0).width(), 180);
  EXPECT_EQ(bar->PaneRect(1).width(), 180);
  EXPECT_EQ(Panes(*page), (std::vector<QString>{"", "", ""}));
  auto remote = Open(kRemoteIoTexts, 110);
  EXPECT_EQ(remote->status->Bar()->PaneRect(1).width(), 110);
}

TEST_F(PageStatusBarTest, ReportApiErrorShowsCodeCallAndName) {
  auto page = Open(kInterpolationTexts);
  page->status->ReportApiError(-31007, "ro730_t_line2_move()");
  EXPECT_EQ(Panes(*page), (std::vector<QString>{"Error Code: -31007", "ro730_t_line2_move()", "ERROR_DSP_CMD_NOT_ALLOWED"}));
  // An unnamed code removes the name shown before.
  page->status->ReportApiError(-148, "ro730_get_cmdcounter()");
  EXPECT_EQ(Panes(*page), (std::vector<QString>{"Error Code: -148", "ro730_get_cmdcounter()", ""}));
  page->status->ReportApiError(7, "ro730_x()");
  EXPECT_EQ(Panes(*page)[0], "Error Code: 7");
  EXPECT_EQ(Panes(*page)[2], "");

  // The remote I/O variant has no name for -31007, which the interpolation variant named above, so
  // the third pane stays empty.
  auto remote = Open(kRemoteIoTexts, 110);
  remote->status->ReportApiError(-31007, "ro730_set_Divod_DO()");
  EXPECT_EQ(Panes(*remote)[2], "");
  auto basic = Open(kBasicOperationTexts);
  basic->status->ReportApiError(-261, "ro730_set_mpg()");
  EXPECT_EQ(Panes(*basic)[2], "ERROR_INVALID_MPG_SPEED (Speed >= 2*(MaxFrq.*PulseRatio)");
}

TEST_F(PageStatusBarTest, StopReasonsAndBlanking) {
  auto basic = Open(kBasicOperationTexts);
  // Two bits are set, 0x1000 and 0x0080, yet the pane shows a single name.
  basic->status->ShowDriveFinish(0x1080);
  EXPECT_EQ(Panes(*basic), (std::vector<QString>{"Error Code: 0", "ro730_motion_done()", "DRIVE_FINISH_OUTPUT_FIXED_PULSE"}));
  basic->status->ShowDriveFinish(0x0108);
  EXPECT_EQ(Panes(*basic)[2], "DRIVE_FINISH_WITH_AUTO_HOME");
  // Zero leaves even the old text in place, so a poll that finds no reason does not wipe what the
  // operator is reading.
  basic->status->ShowDriveFinish(0);
  EXPECT_EQ(Panes(*basic)[2], "DRIVE_FINISH_WITH_AUTO_HOME") << "no reason: panes unchanged";

  auto interpolation = Open(kInterpolationTexts);
  interpolation->status->ReportApiError(-6305, "ro730_t_arc_move()");
  // Bit 0x0100 is also in the 0x0108 used above, but this variant shows it under another name, and
  // it replaces the name of the API error.
  interpolation->status->ShowDriveFinish(0x0100);
  EXPECT_EQ(Panes(*interpolation)[2], "ERROR_OCCURS_IN_AXIS_02");
  interpolation->status->ClearStatusPanes();
  // Clearing writes one space into each pane, not the empty text a new bar starts with; checks
  // elsewhere have to tell the two apart.
  EXPECT_EQ(Panes(*interpolation), (std::vector<QString>{" ", " ", " "}));
}

}  // namespace
}  // namespace ro730::op
