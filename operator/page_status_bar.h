// The three-pane status bar along a page's bottom edge, where the page shows library failures and stop
// reasons: pane 0 the code ("Error Code: %d"), pane 1 the call ("ro730_t_move()"), pane 2 the name.
//
// Create it in the page's OnInitDialog (the page must be built); it lives as long as the page. Every pane
// change is painted at once. The panes start empty and are never blanked by a timer.
#pragma once

#include <cstdint>

#include "operator/error_texts.h"
#include "platform/ui/dialog.h"

namespace ro730::op {

class PageStatusBar {
 public:
  // Panes of 180 pixels, `call_pane_width` pixels (110 on the remote-I/O page) and the page's client width.
  PageStatusBar(ui::Dialog& page, const PageTextVariant& variant, int call_pane_width = 180);

  // Shows `result` with the page's name text for it ("" when the page's table has none).
  void ReportApiError(std::int16_t result, const char* call_text);
  // Shows the first stop reason of the page's list set in `finish_status` with "Error Code: 0" and
  // "ro730_motion_done()"; leaves the panes as they are when none is set.
  void ShowDriveFinish(std::uint16_t finish_status);
  // A single blank in each pane.
  void ClearStatusPanes();

  ui::StatusBar* Bar() const { return bar_; }

 private:
  void SetPanes(const QString& code, const QString& call, const QString& name);

  ui::StatusBar* bar_;
  PageTextVariant variant_;
};

}  // namespace ro730::op
