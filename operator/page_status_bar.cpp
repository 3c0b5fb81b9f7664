/*
 * Turns library results and stop reasons into three texts and writes them through one function, so
 * each new message replaces the last. The page's variant selects the wording.
 */
#include "operator/page_status_bar.h"

namespace ro730::op {

PageStatusBar::PageStatusBar(ui::Dialog& page, const PageTextVariant& variant, int call_pane_width)
    : bar_(page.CreateStatusBar({180, call_pane_width, page.TemplateClientSize().width()})), variant_(variant) {}

void PageStatusBar::SetPanes(const QString& code, const QString& call, const QString& name) {
  const QString texts[] = {code, call, name};
  for (int pane = 0; pane < 3; ++pane) {
    bar_->SetText(pane, texts[pane]);
    // Paints now instead of waiting for the event loop, which a blocking library call would hold
    // up.
    bar_->repaint();
  }
}

void PageStatusBar::ReportApiError(std::int16_t result, const char* call_text) {
  SetPanes(QString::fromStdString(ErrorCodeText(result)), QString::fromUtf8(call_text),
           QString::fromStdString(ResultCodeText(result, variant_)));
}

void PageStatusBar::ShowDriveFinish(std::uint16_t finish_status) {
  const char* reason = DriveFinishText(finish_status, variant_);
  // Returning early keeps an earlier error visible.
  if (reason == nullptr) return;
  SetPanes(QStringLiteral("Error Code: 0"), QStringLiteral("ro730_motion_done()"), QString::fromUtf8(reason));
}

void PageStatusBar::ClearStatusPanes() { SetPanes(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")); }

}  // namespace ro730::op
