// Converts dialog units to pixels from the metrics of a dialog font: x * average character width / 4,
// y * character height / 8, where the average width is that of the 52 Latin letters.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace ro730::ui {

class DialogUnits {
 public:
  // The dialog font `face` at `points` points (96 dpi), mapped to a shipped font.
  DialogUnits(const QString& face, int points);

  const QFont& Font() const { return font_; }
  int BaseX() const { return base_x_; }  // average character width, pixels
  int BaseY() const { return base_y_; }  // character height, pixels

  int X(int dialog_units) const;
  int Y(int dialog_units) const;
  QRect ToPixels(int x, int y, int width, int height) const;

 private:
  QFont font_;
  int base_x_ = 0;
  int base_y_ = 0;
};

}  // namespace ro730::ui
