// A status bar inside a dialog: panes of given widths along the bottom edge, each with one text.
#pragma once

#include <vector>

#include <QString>
#include <QWidget>

namespace ro730::ui {

class StatusBar : public QWidget {
 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // Pane widths in pixels from the left; a width of -1 (only sensible last) takes the rest of the bar.
  // Texts of panes that still exist are kept.
  void SetPanes(const std::vector<int>& widths);
  int PaneCount() const { return static_cast<int>(widths_.size()); }
  // Out-of-range panes are ignored / give an empty text.
  void SetText(int pane, const QString& text);
  QString Text(int pane) const;
  // The pane's rectangle in the bar's coordinates.
  QRect PaneRect(int pane) const;

  // Height the bar needs for its font.
  int PreferredHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> widths_;
  std::vector<QString> texts_;
};

}  // namespace ro730::ui
