// Fonts named by face and height the way the dialog code asks for them, mapped onto the fonts this
// project ships (Liberation Sans, DejaVu Sans, Liberation Mono).
#pragma once

#include <QFont>
#include <QString>

namespace ro730::gdi {

struct FontSpec {
  QString face = QStringLiteral("MS Shell Dlg");
  int height = -11;   // pixels: negative = character height, positive = cell height (both used as pixel size)
  int weight = 400;   // 100..900, 400 normal, 700 bold; 0 counts as 400
  bool italic = false;
  bool underline = false;
};

// The installed family that stands for `face` ("Arial" -> "Liberation Sans", "Tahoma" -> "DejaVu Sans",
// "MS Shell Dlg" -> "Liberation Sans", "Courier New" -> "Liberation Mono"); unknown faces get
// "Liberation Sans".
QString MapFace(const QString& face);

// A QFont for `desc` with the pixel size set, independent of the screen's resolution.
QFont MakeFont(const FontSpec& desc);

// Pixel height of a font of `points` points on the 96-dpi logical screen the dialogs are laid out for.
int PointsToPixels(int points);

}  // namespace ro730::gdi
