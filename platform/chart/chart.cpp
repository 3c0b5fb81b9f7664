/*
 * Keeps numbered series of points and draws them with grid, labels and legend into an image, which
 * paintEvent copies to the screen. Calls that change the look only store a value and request an
 * update, so several changes can share one paint. PlotArea derives the plot rectangle from the
 * font and labels; Render, ToChart and the drag code share it, which keeps pixels and chart
 * coordinates in step. A drag runs from mousePressEvent through mouseMoveEvent to
 * mouseReleaseEvent and changes range_ only through SetRange, so an unusable range is refused.
 */
#include "platform/chart/chart.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "platform/gdi/font.h"
#include "platform/gdi/system_colours.h"
#include "platform/ui/dialog.h"

namespace ro730::chart {
namespace {

constexpr double kPixelLimit = 1.0e6;  // keeps far-away points from overflowing pixel arithmetic

bool Finite(double v) { return std::isfinite(v); }

QString Label(double v, double span) {
  // Rounding can leave a tiny remainder where a grid line should sit at zero; anything below a
  // billionth of the span is shown as 0.
  if (std::fabs(v) < span * 1e-9) v = 0;
  return QString::number(v, 'g', 6);
}

}  // namespace

Chart::Chart(QWidget* parent) : QWidget(parent) {
  elements_.emplace_back();
  // Without tracking Qt sends move events only while a button is down, and the cross-hair would
  // not follow a free mouse.
  setMouseTracking(true);
  // Tells Qt not to erase the background first; this holds because paintEvent covers the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setMinimumSize(40, 30);
}

// The pointer leads into elements_, so it must not be kept across AddElement or ClearGraph, which
// can move or destroy the elements.
Element* Chart::Selected() {
  if (selected_ < 0 || selected_ >= ElementCount()) return nullptr;
  return &elements_[static_cast<std::size_t>(selected_)];
}

const Element* Chart::ElementAt(int index) const {
  if (index < 0 || index >= ElementCount()) return nullptr;
  return &elements_[static_cast<std::size_t>(index)];
}

void Chart::SetSelectedElement(int index) {
  if (index >= 0 && index < ElementCount()) selected_ = index;
}

void Chart::AddElement() {
  elements_.emplace_back();
  selected_ = ElementCount() - 1;
}

void Chart::ClearGraph() {
  elements_.clear();
  elements_.emplace_back();
  selected_ = 0;
  update();
}

void Chart::SetElementColour(gdi::Colour colour) {
  if (Element* e = Selected()) e->colour = colour & 0xFFFFFF;
  update();
}

void Chart::SetElementName(const QString& name) {
  if (Element* e = Selected()) e->name = name;
  update();
}

void Chart::SetElementVisible(bool visible) {
  if (Element* e = Selected()) e->visible = visible;
  update();
}

void Chart::SetElementLines(bool lines) {
  if (Element* e = Selected()) e->lines = lines;
  update();
}

void Chart::PlotXY(double x, double y, int element) {
  if (element < 0 || element >= ElementCount() || !Finite(x) || !Finite(y)) return;
  Element& e = elements_[static_cast<std::size_t>(element)];
  // Once cleared, the flag stays false for this element, since one step back in x is enough to
  // break the binary search in DrawElement. Equal x values keep it true.
  if (!e.points.empty() && x < e.points.back().x) e.rising = false;
  e.points.push_back({x, y});
  if (e.visible) update();
}

std::size_t Chart::PointCount(int element) const {
  const Element* e = ElementAt(element);
  return e ? e->points.size() : 0;
}

bool Chart::SetRange(double xmin, double xmax, double ymin, double ymax) {
  if (!Finite(xmin) || !Finite(xmax) || !Finite(ymin) || !Finite(ymax)) return false;
  if (!(xmax > xmin) || !(ymax > ymin)) return false;
  // Spans so small that the scale would not be finite are refused as well.
  if (!Finite(1.0 / (xmax - xmin)) || !Finite(1.0 / (ymax - ymin))) return false;
  range_ = {xmin, xmax, ymin, ymax};
  update();
  return true;
}

// Ends a drag in progress and forgets the saved zoom origin. The visible range stays as it is, so
// a right click can no longer return to the range before an earlier zoom.
void Chart::SetTrackMode(TrackMode mode) {
  track_mode_ = mode;
  dragging_ = false;
  zoomed_ = false;
  update();
}

void Chart::SetTrackMode(int mode) {
  SetTrackMode(mode >= 0 && mode <= 3 ? static_cast<TrackMode>(mode) : TrackMode::kNone);
}

void Chart::SetFlatFrame(bool flat) {
  flat_frame_ = flat;
  update();
}
void Chart::SetXLabel(const QString& label) {
  x_label_ = label;
  update();
}
void Chart::SetYLabel(const QString& label) {
  y_label_ = label;
  update();
}
void Chart::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}
void Chart::SetGridDivisions(int divisions) {
  // The lower bound of 1 matters because Render divides by this number.
  divisions_ = std::clamp(divisions, 1, 50);
  update();
}
void Chart::SetPlotColours(gdi::Colour background, gdi::Colour grid, gdi::Colour text) {
  background_ = background;
  grid_ = grid;
  text_ = text;
  update();
}

// repaint() paints before it returns, while update() only queues a paint.
void Chart::Refresh() { repaint(); }

QRect Chart::PlotArea(QSize size) const {
  QFont font = gdi::MakeFont({QStringLiteral("Arial"), -11, 400});
  QFontMetrics fm(font);
  // Leaves room for a negative six-digit number in exponent form, and for one line of rotated text
  // when there is a y label.
  int left = fm.horizontalAdvance(QStringLiteral("-0.00000e+00")) + 6 + (y_label_.isEmpty() ? 0 : fm.height() + 2);
  int top = (caption_.isEmpty() ? 6 : fm.height() + 6);
  int bottom = fm.height() + 6 + (x_label_.isEmpty() ? 0 : fm.height() + 2);
  int right = 10;
  QRect area(left, top, size.width() - left - right, size.height() - top - bottom);
  // When the margins leave too little, they are given up for a border of 2 pixels: a 40 by 30
  // chart that falls back gets an area of 36 by 26.
  if (area.width() < 4 || area.height() < 4) area = QRect(2, 2, std::max(1, size.width() - 4), std::max(1, size.height() - 4));
  return area;
}

bool Chart::ToChart(QPoint pixel, double* x, double* y) const {
  QRect area = PlotArea(size());
  // Outside the plot area x and y are left unwritten, so callers must check the result. Inside,
  // the first pixel column is xmin and the last is xmax: in an area 101 pixels wide with range
  // 0..10, the pixel 50 to the right of the edge gives 5. The y axis is turned over because pixel
  // rows count downwards.
  if (!area.contains(pixel)) return false;
  *x = range_.xmin + (pixel.x() - area.left()) * (range_.xmax - range_.xmin) / std::max(1, area.width() - 1);
  *y = range_.ymax - (pixel.y() - area.top()) * (range_.ymax - range_.ymin) / std::max(1, area.height() - 1);
  return true;
}

void Chart::DrawElement(QPainter& p, const Element& e, const QRect& area) const {
  if (!e.visible || e.points.empty()) return;
  const Point* begin = e.points.data();
  const Point* end = begin + e.points.size();
  // With x values 0, 1, 2, 3, 4 and a range of 1.5..2.5, the searches find 2 and 3, and widening
  // by one on each side yields 1, 2, 3. An element whose x values fell at some point cannot be
  // searched and is walked completely.
  if (e.rising) {
    // Only the span inside the X range, with one neighbour on each side so the lines reach the edges.
    begin = std::lower_bound(begin, end, range_.xmin, [](const Point& a, double x) { return a.x < x; });
    if (begin != e.points.data()) --begin;
    end = std::upper_bound(begin, end, range_.xmax, [](double x, const Point& a) { return x < a.x; });
    if (end != e.points.data() + e.points.size()) ++end;
  }
  if (begin >= end) return;
  const double sx = (area.width() - 1) / (range_.xmax - range_.xmin);
  const double sy = (area.height() - 1) / (range_.ymax - range_.ymin);
  auto px = [&](double x) { return std::clamp(area.left() + (x - range_.xmin) * sx, -kPixelLimit, kPixelLimit); };
  auto py = [&](double y) { return std::clamp(area.bottom() - (y - range_.ymin) * sy, -kPixelLimit, kPixelLimit); };
  p.setPen(QPen(gdi::ToQColor(e.colour), 1));
  std::vector<QPointF> line;
  // Four points per pixel column plus a few spare. It is only a reservation: an element that is
  // not rising skips the reduction and may add more.
  line.reserve(std::min<std::size_t>(static_cast<std::size_t>(end - begin), static_cast<std::size_t>(area.width()) * 4 + 8));
  // Reduce to first, lowest, highest and last point of each pixel column (in drawing order).
  long column = 0;
  bool open = false;
  QPointF first, low, high, last;
  // Writes out the column collected so far, leaving out repeated points. Pixel heights 10, 40, 5,
  // 20 give all four points, a single point gives one. The vertical extent of the column is kept,
  // so narrow peaks stay visible.
  auto flush = [&] {
    if (!open) return;
    line.push_back(first);
    if (low != first) line.push_back(low);
    if (high != first && high != low) line.push_back(high);
    if (last != high && last != low && last != first) line.push_back(last);
  };
  for (const Point* pt = begin; pt != end; ++pt) {
    QPointF q(px(pt->x), py(pt->y));
    long c = static_cast<long>(std::floor(q.x()));
    // Without rising x the line may come back to a column later, so each point then forms its own
    // group and nothing is merged.
    if (!open || c != column || !e.rising) {
      flush();
      open = true;
      column = c;
      first = low = high = last = q;
      continue;
    }
    // Pixel y grows downwards, so the larger value is the lower point on screen.
    if (q.y() > low.y()) low = q;
    if (q.y() < high.y()) high = q;
    last = q;
  }
  flush();
  // Added up over the elements; Render sets it to 0 before the first one.
  last_drawn_ += line.size();
  // A single point has no line to draw and is shown as a dot instead.
  if (e.lines && line.size() > 1) {
    p.drawPolyline(line.data(), static_cast<int>(line.size()));
  } else {
    p.drawPoints(line.data(), static_cast<int>(line.size()));
  }
}

QImage Chart::Render(QSize size) const {
  if (size.isEmpty()) size = this->size();
  // A painter needs an image with at least one pixel, even while the widget itself has no size.
  size = size.expandedTo(QSize(1, 1));
  QImage image(size, QImage::Format_RGB32);
  image.fill(gdi::ToRgb32(gdi::SysColour(gdi::kColourButtonFace)));
  QPainter p(&image);
  QFont font = gdi::MakeFont({QStringLiteral("Arial"), -11, 400});
  p.setFont(font);
  QFontMetrics fm(font);
  const QRect area = PlotArea(size);
  last_drawn_ = 0;

  // Frame and background.
  QRect frame = area.adjusted(-1, -1, 1, 1);
  if (flat_frame_) {
    p.setPen(gdi::ToQColor(gdi::SysColour(gdi::kColourWindowFrame)));
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
    // height, hence the reduction by 1.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
  } else {
    p.setPen(gdi::ToQColor(gdi::SysColour(gdi::kColourButtonShadow)));
    p.drawLine(frame.topLeft(), frame.topRight());
    p.drawLine(frame.topLeft(), frame.bottomLeft());
    p.setPen(gdi::ToQColor(gdi::SysColour(gdi::kColourButtonHighlight)));
    p.drawLine(frame.bottomLeft(), frame.bottomRight());
    p.drawLine(frame.topRight(), frame.bottomRight());
  }
  p.fillRect(area, gdi::ToQColor(background_));

  // Grid and labels: the range split into equal cells.
  const double xspan = range_.xmax - range_.xmin, yspan = range_.ymax - range_.ymin;
  QPen grid(gdi::ToQColor(grid_), 1, Qt::DotLine);
  for (int i = 0; i <= divisions_; ++i) {
    int x = area.left() + static_cast<int>(std::lround(i * (area.width() - 1) / double(divisions_)));
    int y = area.bottom() - static_cast<int>(std::lround(i * (area.height() - 1) / double(divisions_)));
    p.setPen(grid);
    // The outer positions coincide with the frame, so they get labels but no grid line.
    if (i > 0 && i < divisions_) {
      p.drawLine(x, area.top(), x, area.bottom());
      p.drawLine(area.left(), y, area.right(), y);
    }
    p.setPen(gdi::ToQColor(text_));
    // Up to 10 divisions label every line; above that the labels are thinned out. With 20
    // divisions every fourth line is labelled, which makes six labels per axis.
    if (i % std::max(1, divisions_ / 5) == 0 || divisions_ <= 10) {
      QString xl = Label(range_.xmin + i * xspan / divisions_, xspan);
      QString yl = Label(range_.ymin + i * yspan / divisions_, yspan);
      int w = fm.horizontalAdvance(xl);
      p.drawText(std::clamp(x - w / 2, 0, size.width() - w), area.bottom() + 3 + fm.ascent(), xl);
      p.drawText(area.left() - 4 - fm.horizontalAdvance(yl), y + fm.ascent() / 2, yl);
    }
  }
  if (!x_label_.isEmpty())
    p.drawText(QRect(area.left(), size.height() - fm.height() - 2, area.width(), fm.height()), Qt::AlignCenter, x_label_);
  if (!y_label_.isEmpty()) {
    p.save();
    // The origin moves to the middle of the left edge before turning, so the text rectangle can be
    // centred around 0 and the label reads upwards.
    p.translate(2 + fm.ascent(), area.center().y());
    p.rotate(-90);
    p.drawText(QRect(-area.height() / 2, -fm.ascent(), area.height(), fm.height()), Qt::AlignCenter, y_label_);
    p.restore();
  }
  if (!caption_.isEmpty()) p.drawText(QRect(0, 2, size.width(), fm.height()), Qt::AlignCenter, caption_);

  // Elements, clipped to the plot area.
  p.setClipRect(area);
  // Drawn in index order, so later elements cover earlier ones. The clip stays set for the legend
  // and the mouse feedback below.
  for (const Element& e : elements_) DrawElement(p, e, area);

  // Legend of the visible named elements that hold points (a few lines at most).
  int row = 0;
  for (const Element& e : elements_) {
    // Skipped elements take no row, so the legend has no gaps.
    if (!e.visible || e.name.trimmed().isEmpty() || e.points.empty()) continue;
    if (row == 8) break;
    int y = area.top() + 4 + row * fm.height();
    p.fillRect(area.right() - 110, y + fm.height() / 2 - 1, 14, 3, gdi::ToQColor(e.colour));
    p.setPen(gdi::ToQColor(e.colour));
    p.drawText(area.right() - 92, y + fm.ascent(), e.name.trimmed());
    ++row;
  }

  // Mouse feedback.
  if (track_mode_ == TrackMode::kTrack && cursor_inside_) {
    p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
    p.drawLine(cursor_.x(), area.top(), cursor_.x(), area.bottom());
    p.drawLine(area.left(), cursor_.y(), area.right(), cursor_.y());
  }
  if (track_mode_ == TrackMode::kZoom && dragging_) {
    p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(drag_start_, drag_now_).normalized());
  }
  return image;
}

void Chart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render(size()));
}

void Chart::mousePressEvent(QMouseEvent* event) {
  QPoint at = event->position().toPoint();
  if (track_mode_ == TrackMode::kZoom && event->button() == Qt::RightButton) {
    // zoom_origin_ holds the range from before the first zoom, so one right click undoes several
    // nested zooms.
    if (zoomed_) {
      zoomed_ = false;
      range_ = zoom_origin_;
      update();
      if (on_user_range_) on_user_range_(static_cast<int>(track_mode_));
    }
    return;
  }
  if (event->button() != Qt::LeftButton || !PlotArea(size()).contains(at)) return;
  if (track_mode_ == TrackMode::kZoom || track_mode_ == TrackMode::kPan) {
    dragging_ = true;
    drag_start_ = drag_now_ = at;
    // Panning is computed from this snapshot and the total mouse distance, so rounding does not
    // build up from move to move.
    drag_range_ = range_;
  }
}

void Chart::mouseMoveEvent(QMouseEvent* event) {
  QPoint at = event->position().toPoint();
  if (track_mode_ == TrackMode::kTrack) {
    double x = 0, y = 0;
    cursor_inside_ = ToChart(at, &x, &y);
    cursor_ = at;
    update();
    if (cursor_inside_ && on_cursor_) on_cursor_(x, y);
    return;
  }
  if (!dragging_) return;
  drag_now_ = at;
  if (track_mode_ == TrackMode::kPan) {
    QRect area = PlotArea(size());
    // The content follows the mouse: with range 0..10 over 101 pixels, dragging 20 pixels to the
    // right gives dx = 2 and a range of -2..8. The y shift is added rather than subtracted because
    // pixel rows count downwards.
    double dx = (at.x() - drag_start_.x()) * (drag_range_.xmax - drag_range_.xmin) / std::max(1, area.width() - 1);
    double dy = (at.y() - drag_start_.y()) * (drag_range_.ymax - drag_range_.ymin) / std::max(1, area.height() - 1);
    SetRange(drag_range_.xmin - dx, drag_range_.xmax - dx, drag_range_.ymin + dy, drag_range_.ymax + dy);
  }
  update();
}

void Chart::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  QPoint at = event->position().toPoint();
  if (track_mode_ == TrackMode::kZoom) {
    QRect area = PlotArea(size());
    // The drag may end outside the plot, where ToChart would refuse the corner, so the band is cut
    // to the area first.
    QRect band = QRect(drag_start_, at).normalized().intersected(area);
    double x0, y0, x1, y1;
    // The minimum of 3 pixels keeps a plain click from zooming. The top left corner supplies the
    // lowest x and highest y, the bottom right corner the other two.
    if (band.width() >= 3 && band.height() >= 3 && ToChart(band.topLeft(), &x0, &y1) &&
        ToChart(band.bottomRight(), &x1, &y0)) {
      Range before = range_;
      if (SetRange(x0, x1, y0, y1)) {
        // Only the first zoom saves its range; later ones must not overwrite the way back.
        if (!zoomed_) zoom_origin_ = before;
        zoomed_ = true;
        if (on_user_range_) on_user_range_(static_cast<int>(track_mode_));
      }
    }
  } else if (track_mode_ == TrackMode::kPan && at != drag_start_) {
    // The range already moved during the drag, so the handler hears of it once, at the end.
    if (on_user_range_) on_user_range_(static_cast<int>(track_mode_));
  }
  update();
}

// No move event arrives once the mouse has left the widget, so the cross-hair is removed here.
void Chart::leaveEvent(QEvent*) {
  if (cursor_inside_) {
    cursor_inside_ = false;
    update();
  }
}

void RegisterChartControlClass() {
  ui::RegisterControlClass(QStringLiteral("Chart"), [](const ui::ControlSpec&, QWidget* parent) -> QWidget* {
    return new Chart(parent);
  });
}

}  // namespace ro730::chart
