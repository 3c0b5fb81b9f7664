/*
 * Lays text panes side by side and paints them into an image that is then copied to the widget.
 * SetPanes keeps the width and text lists at the same length, so an index checked against
 * PaneCount is valid for both. PaneRect works out positions from the current width on each call,
 * so a resize leaves no stored layout to refresh.
 */
#include "platform/ui/status_bar.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/gdi/dc.h"
#include "platform/gdi/system_colours.h"

namespace ro730::ui {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) { SetPanes({-1}); }

void StatusBar::SetPanes(const std::vector<int>& widths) {
  // An empty list becomes one stretching pane, so after construction there is at least one.
  widths_ = widths.empty() ? std::vector<int>{-1} : widths;
  texts_.resize(widths_.size());
  update();
}

void StatusBar::SetText(int pane, const QString& text) {
  if (pane < 0 || pane >= PaneCount()) return;
  texts_[static_cast<std::size_t>(pane)] = text;
  update();
}

QString StatusBar::Text(int pane) const {
  if (pane < 0 || pane >= PaneCount()) return {};
  return texts_[static_cast<std::size_t>(pane)];
}

QRect StatusBar::PaneRect(int pane) const {
  if (pane < 0 || pane >= PaneCount()) return {};
  int left = 0;
  for (int i = 0; i < pane; ++i) {
    int w = widths_[static_cast<std::size_t>(i)];
    // A negative width takes all that is left: in a 300-pixel bar, {100, -1, 50} gives pane 1 200
    // pixels and leaves pane 2 at 300 with width 0.
    left += w < 0 ? std::max(0, width() - left) : w;
  }
  int w = widths_[static_cast<std::size_t>(pane)];
  if (w < 0) w = width() - left;
  // Limiting left first keeps width() - left from going negative; std::clamp needs an upper bound
  // no lower than 0 here.
  left = std::min(left, width());
  w = std::clamp(w, 0, width() - left);
  return QRect(left, 0, w, height());
}

int StatusBar::PreferredHeight() const { return QFontMetrics(font()).height() + 8; }

void StatusBar::paintEvent(QPaintEvent*) {
  QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  {
    gdi::Dc dc(&image);
    dc.FillSolidRect({0, 0, image.width(), image.height()}, gdi::SysColour(gdi::kColourButtonFace));
    gdi::FontSpec desc;
    desc.face = font().family();
    desc.height = -(font().pixelSize() > 0 ? font().pixelSize() : 11);
    dc.SetFont(desc);
    dc.SetBkMode(gdi::BkMode::kTransparent);
    for (int i = 0; i < PaneCount(); ++i) {
      gdi::Rect r = gdi::Rect::FromQRect(PaneRect(i)).Deflated(1, 2);
      // Panes pushed out of the bar or squeezed to nothing are skipped.
      if (r.IsEmpty()) continue;
      dc.Draw3dRect(r, gdi::SysColour(gdi::kColourButtonShadow), gdi::SysColour(gdi::kColourButtonHighlight));
      gdi::Rect text = r.Deflated(3, 1);
      dc.DrawText(texts_[static_cast<std::size_t>(i)], text,
                  gdi::kTextSingleLine | gdi::kTextVCenter | gdi::kTextEndEllipsis | gdi::kTextNoPrefix);
    }
  }
  QPainter(this).drawImage(0, 0, image);
}

}  // namespace ro730::ui
