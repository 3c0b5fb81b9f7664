// The chart control of the dialog programs: numbered plot elements (series) of (x, y) points drawn in
// a visible range, with a grid, axis labels and mouse tracking.
//
// Element rules the callers rely on:
//   - There is always at least element 0. AddElement() appends one and selects it, so the element
//     calls that follow configure it. ClearGraph() goes back to the starting state: element 0 only,
//     no points, default look, selected, so elements can be built again from index 0.
//   - The element setters apply to the selected element. Selecting or plotting to an element that does
//     not exist is ignored.
//   - Points of hidden elements are kept.
// The visible range and the track mode take effect at once. A range whose spans are empty or not
// finite is refused (the old range stays), so drawing never divides by zero.
//
// Speed: adding an element and adding a point are O(1) (amortised); drawing covers only the part of
// each element inside the X range (found by binary search while an element's x values rise) and
// reduces it to at most four points per pixel column. Elements without points cost nothing to draw.
// GUI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/gdi/colour.h"

namespace ro730::chart {

enum class TrackMode : int {
  kNone = 0,   // the mouse does nothing
  kTrack = 1,  // a cross-hair follows the mouse and reports its position
  kZoom = 2,   // dragging a rectangle zooms into it; a right click returns to the range before zooming
  kPan = 3,    // dragging moves the range
};

struct Range {
  double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
  bool operator==(const Range&) const = default;
};

struct Point {
  double x, y;
};

struct Element {
  QString name;
  gdi::Colour colour = 0x00FF00;  // 0x00BBGGRR
  bool visible = true;
  bool lines = true;              // points joined by lines (true) or drawn as dots
  std::vector<Point> points;
  bool rising = true;             // every x so far >= the one before
};

class Chart : public QWidget {
 public:
  explicit Chart(QWidget* parent = nullptr);

  // --- elements ---
  int ElementCount() const { return static_cast<int>(elements_.size()); }
  void SetSelectedElement(int index);
  int SelectedElement() const { return selected_; }
  void AddElement();
  void ClearGraph();
  void SetElementColour(gdi::Colour colour);
  void SetElementName(const QString& name);
  void SetElementVisible(bool visible);
  void SetElementLines(bool lines);
  // Null for an index out of range.
  const Element* ElementAt(int index) const;

  // --- points ---
  // Adds (x, y) to element `element`; ignored for an unknown element or a non-finite value.
  void PlotXY(double x, double y, int element);
  std::size_t PointCount(int element) const;

  // --- range and look ---
  // Returns false (and keeps the old range) when xmin >= xmax, ymin >= ymax or a value is not finite.
  bool SetRange(double xmin, double xmax, double ymin, double ymax);
  Range GetRange() const { return range_; }
  void SetTrackMode(TrackMode mode);
  void SetTrackMode(int mode);  // values outside 0..3 count as kNone
  TrackMode GetTrackMode() const { return track_mode_; }
  void SetFlatFrame(bool flat);          // a flat one-pixel frame instead of the sunken 3D frame
  void SetXLabel(const QString& label);
  void SetYLabel(const QString& label);
  void SetCaption(const QString& caption);
  void SetGridDivisions(int divisions);  // grid cells per axis, 1..50 (default 10)
  int GridDivisions() const { return divisions_; }
  void SetPlotColours(gdi::Colour background, gdi::Colour grid, gdi::Colour text);
  // Repaints now (the change is otherwise shown at the next paint).
  void Refresh();

  // --- events ---
  // Track mode: the mouse moved to (x, y) in chart coordinates.
  void SetCursorHandler(std::function<void(double x, double y)> handler) { on_cursor_ = std::move(handler); }
  // The user changed the range by zooming or panning; the argument is the track mode that did it.
  void SetUserRangeHandler(std::function<void(int mode)> handler) { on_user_range_ = std::move(handler); }

  // --- drawing ---
  // The chart drawn into an image of the given size (the widget's size when empty).
  QImage Render(QSize size = {}) const;
  // The plot area inside a chart of `size` and the chart coordinates of a pixel in it.
  QRect PlotArea(QSize size) const;
  bool ToChart(QPoint pixel, double* x, double* y) const;
  // Number of line or dot primitives the latest Render drew (for tests of the visible-span rule).
  std::size_t LastDrawnPoints() const { return last_drawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Element* Selected();
  void DrawElement(class QPainter& p, const Element& e, const QRect& area) const;

  std::vector<Element> elements_;
  int selected_ = 0;
  Range range_;
  Range zoom_origin_;
  bool zoomed_ = false;
  TrackMode track_mode_ = TrackMode::kNone;
  bool flat_frame_ = false;
  QString x_label_, y_label_, caption_;
  int divisions_ = 10;
  gdi::Colour background_ = 0x000000, grid_ = 0x606060, text_ = 0x000000;
  // Mouse state.
  bool dragging_ = false;
  QPoint drag_start_, drag_now_;
  Range drag_range_;
  bool cursor_inside_ = false;
  QPoint cursor_;
  std::function<void(double, double)> on_cursor_;
  std::function<void(int)> on_user_range_;
  mutable std::size_t last_drawn_ = 0;
};

// Registers the chart with the dialog framework as the custom template class "Chart".
void RegisterChartControlClass();

}  // namespace ro730::chart
