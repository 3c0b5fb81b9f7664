/*
 * Measures the font once at construction; X, Y and ToPixels then scale by the two stored base
 * sizes in integer arithmetic.
 */
#include "platform/ui/dialog_units.h"

#include <QFontMetrics>

#include "platform/gdi/font.h"

namespace ro730::ui {

DialogUnits::DialogUnits(const QString& face, int points) {
  gdi::FontSpec desc;
  desc.face = face;
  desc.height = -gdi::PointsToPixels(points <= 0 ? 8 : points);
  font_ = gdi::MakeFont(desc);
  QFontMetrics fm(font_);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int total = fm.horizontalAdvance(letters);
  base_x_ = (total / 26 + 1) / 2;  // rounded average over 52 letters
  base_y_ = fm.height();
  if (base_x_ <= 0) base_x_ = 6;
  if (base_y_ <= 0) base_y_ = 13;
}

// Adding half the divisor with the sign of units rounds halves away from zero: with base_x_ 6, 7
// units give 44 / 4 = 11 and -7 give -11.
int DialogUnits::X(int units) const { return (units * base_x_ + (units >= 0 ? 2 : -2)) / 4; }
int DialogUnits::Y(int units) const { return (units * base_y_ + (units >= 0 ? 4 : -4)) / 8; }

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
  int left = X(x), top = Y(y);
  // Sizes are differences of converted edges, so neighbouring rectangles meet without gaps.
  return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}

}  // namespace ro730::ui
