/*
 * Turns a requested face, height and weight into a QFont. MakeFont resolves the face through
 * MapFace, then replaces zero heights and weights with defaults.
 */
#include "platform/gdi/font.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace ro730::gdi {
namespace {

struct FaceRow {
  const char* asked;
  const char* shipped;
};

constexpr std::array<FaceRow, 9> kFaces = {{
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Courier New", "Liberation Mono"},
}};

}  // namespace

// The table is searched first, ignoring case, so "tahoma" gives "DejaVu Sans". A shipped family
// comes back as the caller spelled it.
QString MapFace(const QString& face) {
  for (const FaceRow& row : kFaces) {
    if (face.compare(QLatin1String(row.asked), Qt::CaseInsensitive) == 0) return QString::fromLatin1(row.shipped);
  }
  if (face.compare(QLatin1String("Liberation Sans"), Qt::CaseInsensitive) == 0 ||
      face.compare(QLatin1String("DejaVu Sans"), Qt::CaseInsensitive) == 0 ||
      face.compare(QLatin1String("Liberation Mono"), Qt::CaseInsensitive) == 0)
    return face;
  return QStringLiteral("Liberation Sans");
}

QFont MakeFont(const FontSpec& desc) {
  QFont font(MapFace(desc.face));
  // The sign is dropped, so -11 and 11 give the same size; 0 becomes 11.
  font.setPixelSize(std::max(1, std::abs(desc.height == 0 ? 11 : desc.height)));
  // Zero is tested before the clamp, which would otherwise turn it into 100 instead of 400; 1000
  // becomes 900.
  int weight = desc.weight == 0 ? 400 : std::clamp(desc.weight, 100, 900);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(desc.italic);
  font.setUnderline(desc.underline);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Adding 36, half the divisor, rounds to the nearest pixel: 8 points give 804 / 72 = 11.
int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

}  // namespace ro730::gdi
