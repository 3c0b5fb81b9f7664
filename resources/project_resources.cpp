/*
 * Paints the icons, button bitmaps and banners of the dialog programs with QPainter and gives the
 * resource store one drawing function for each id. Registration walks two constant tables and adds
 * a few fixed entries; nothing is painted until a registered function is called. Icons scale with
 * the requested size, whereas bitmaps ignore that argument and have fixed dimensions. Icons are
 * transparent ARGB images; button bitmaps and slider thumbs have no alpha and lie on a magenta key
 * colour instead.
 */
#include "resources/project_resources.h"

#include <array>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "platform/ui/resources.h"

namespace ro730::resources {
namespace {

// Shapes DrawIcon() can paint. A value added here needs a case there: the switch has no default,
// so a glyph without one comes out as a fully transparent picture.
enum class Glyph {
  kApp, kHome, kForward, kReverse, kStop, kReturn, kConfig, kMove, kClear, kProfile, kReset,
  kLampOff, kLampOn, kAxis, kCard, kOpen, kSave, kRun, kExit,
};

struct IconRow {
  int id;
  Glyph glyph;
  QRgb colour;
  const char* what;
};

// Icon ids the dialogs name, with the picture each one shows.
constexpr std::array<IconRow, 19> kIcons = {{
    {128, Glyph::kApp, 0xFF2060C0, "program icon"},
    {136, Glyph::kAxis, 0xFF3070D0, "axis (tree item)"},
    {139, Glyph::kLampOff, 0xFF808080, "output off"},
    {140, Glyph::kLampOn, 0xFFE02020, "output on"},
    {144, Glyph::kHome, 0xFF2E7D32, "home"},
    {145, Glyph::kForward, 0xFF1565C0, "forward"},
    {147, Glyph::kStop, 0xFFD32F2F, "stop"},
    {148, Glyph::kReverse, 0xFF1565C0, "reverse"},
    {149, Glyph::kReturn, 0xFF455A64, "return"},
    {150, Glyph::kConfig, 0xFF6D4C41, "to configuration"},
    {151, Glyph::kMove, 0xFF2E7D32, "move"},
    {153, Glyph::kClear, 0xFFC62828, "clear"},
    {154, Glyph::kOpen, 0xFFF9A825, "open file"},
    {155, Glyph::kSave, 0xFF1565C0, "save file"},
    {156, Glyph::kProfile, 0xFF00897B, "profile"},
    {160, Glyph::kRun, 0xFF2E7D32, "operation"},
    {161, Glyph::kExit, 0xFF8E24AA, "exit"},
    {162, Glyph::kReset, 0xFFEF6C00, "reset"},
    {232, Glyph::kCard, 0xFF2E7D32, "card (tree item)"},
}};

// Builds the seven corners in a unit square, y growing downwards, then scales them to `s` pixels.
// The left arrow is the right one mirrored by 1 - x: the tip at 0.88 moves to 0.12, or 3.84 pixels
// in a 32 pixel icon.
QPolygonF Arrow(double s, bool right) {
  QPolygonF a;
  a << QPointF(0.15, 0.38) << QPointF(0.55, 0.38) << QPointF(0.55, 0.18) << QPointF(0.88, 0.5)
    << QPointF(0.55, 0.82) << QPointF(0.55, 0.62) << QPointF(0.15, 0.62);
  for (QPointF& p : a) p = QPointF((right ? p.x() : 1.0 - p.x()) * s, p.y() * s);
  return a;
}

// Coordinates are fractions of `size`, so one drawing serves every resolution. The cases start
// from a filled brush with a darker outline and replace these where a shape consists of strokes.
QImage DrawIcon(Glyph glyph, QColor colour, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // Declared after `image` so that it is destroyed first; a painter must not outlive the device it
  // paints on.
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  // A sixteenth of the size, but at least one pixel: 3 at size 48, and 1 instead of 0.5 at size 8.
  QPen outline(colour.darker(160), std::max(1.0, s / 16));
  p.setPen(outline);
  p.setBrush(colour);
  switch (glyph) {
    case Glyph::kApp: {
      p.drawRoundedRect(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84), s * 0.15, s * 0.15);
      p.setPen(QPen(Qt::white, s / 10));
      p.drawLine(QPointF(s * 0.25, s * 0.7), QPointF(s * 0.5, s * 0.3));
      p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.75, s * 0.7));
      break;
    }
    case Glyph::kHome: {
      QPolygonF house;
      house << QPointF(0.5, 0.1) << QPointF(0.9, 0.5) << QPointF(0.78, 0.5) << QPointF(0.78, 0.9)
            << QPointF(0.22, 0.9) << QPointF(0.22, 0.5) << QPointF(0.1, 0.5);
      for (QPointF& q : house) q *= s;
      p.drawPolygon(house);
      break;
    }
    case Glyph::kForward:
    case Glyph::kMove:
      p.drawPolygon(Arrow(s, true));
      break;
    case Glyph::kReverse:
      p.drawPolygon(Arrow(s, false));
      break;
    case Glyph::kReturn: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(colour, s / 8, Qt::SolidLine, Qt::RoundCap));
      // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock. Starting at
      // -90 and spanning 180 degrees gives the right half of the ellipse, whose lower end meets
      // the straight line drawn next.
      p.drawArc(QRectF(s * 0.3, s * 0.2, s * 0.55, s * 0.5), -90 * 16, 180 * 16);
      p.drawLine(QPointF(s * 0.58, s * 0.7), QPointF(s * 0.3, s * 0.7));
      p.setBrush(colour);
      p.setPen(Qt::NoPen);
      QPolygonF head;
      head << QPointF(0.1, 0.7) << QPointF(0.35, 0.5) << QPointF(0.35, 0.9);
      for (QPointF& q : head) q *= s;
      p.drawPolygon(head);
      break;
    }
    case Glyph::kStop: {
      QPolygonF oct;
      for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees instead of 0 gives flat sides at the top, bottom, left and
        // right. The corner for i = 0 lies at about (0.89, 0.66) of the size.
        double a = (22.5 + 45 * i) * M_PI / 180;
        oct << QPointF(s * (0.5 + 0.42 * std::cos(a)), s * (0.5 + 0.42 * std::sin(a)));
      }
      p.drawPolygon(oct);
      p.fillRect(QRectF(s * 0.28, s * 0.44, s * 0.44, s * 0.12), Qt::white);
      break;
    }
    case Glyph::kConfig: {
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 8; ++i) {
        // Each tooth is drawn above the centre and turned by a multiple of 45 degrees. Restoring
        // the transform keeps the turns from adding up and leaves the disc below in plain image
        // coordinates.
        p.save();
        p.translate(s / 2, s / 2);
        p.rotate(45 * i);
        p.drawRect(QRectF(-s * 0.08, -s * 0.45, s * 0.16, s * 0.2));
        p.restore();
      }
      p.drawEllipse(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(s * 0.38, s * 0.38, s * 0.24, s * 0.24));
      break;
    }
    case Glyph::kClear:
      p.setPen(QPen(colour, s / 7, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.22, s * 0.22), QPointF(s * 0.78, s * 0.78));
      p.drawLine(QPointF(s * 0.78, s * 0.22), QPointF(s * 0.22, s * 0.78));
      break;
    case Glyph::kProfile: {
      p.setBrush(Qt::white);
      p.setPen(QPen(Qt::black, std::max(1.0, s / 20)));
      p.drawRect(QRectF(s * 0.08, s * 0.12, s * 0.84, s * 0.76));
      QPainterPath wave;
      wave.moveTo(s * 0.12, s * 0.7);
      wave.cubicTo(s * 0.35, s * 0.7, s * 0.4, s * 0.25, s * 0.6, s * 0.25);
      wave.lineTo(s * 0.88, s * 0.25);
      // drawPath() would otherwise fill the open curve with the white brush still set from the
      // frame.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(colour, s / 10));
      p.drawPath(wave);
      break;
    }
    case Glyph::kReset: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(colour, s / 8, Qt::SolidLine, Qt::RoundCap));
      // Starts at 60 degrees and spans 280, ending at 340, which leaves an 80 degree gap on the
      // right. The arrow head covers the end at 60 degrees, near (0.65, 0.24).
      p.drawArc(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 60 * 16, 280 * 16);
      p.setBrush(colour);
      p.setPen(Qt::NoPen);
      QPolygonF head;
      head << QPointF(0.55, 0.05) << QPointF(0.8, 0.22) << QPointF(0.52, 0.36);
      for (QPointF& q : head) q *= s;
      p.drawPolygon(head);
      break;
    }
    case Glyph::kLampOff:
    case Glyph::kLampOn:
      p.end();
      return MakeLamp(colour, glyph == Glyph::kLampOn, size);
    case Glyph::kAxis:
      p.setPen(QPen(colour, s / 8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.2, s * 0.15));
      p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.85, s * 0.8));
      p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.65, s * 0.35));
      break;
    case Glyph::kCard: {
      p.drawRect(QRectF(s * 0.08, s * 0.25, s * 0.84, s * 0.5));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xF9, 0xA8, 0x25));
      for (int i = 0; i < 5; ++i) p.drawRect(QRectF(s * (0.14 + 0.15 * i), s * 0.75, s * 0.08, s * 0.14));
      p.setBrush(Qt::black);
      p.drawRect(QRectF(s * 0.35, s * 0.35, s * 0.3, s * 0.25));
      break;
    }
    case Glyph::kOpen:
      p.drawRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.55));
      p.drawRect(QRectF(s * 0.1, s * 0.2, s * 0.35, s * 0.12));
      break;
    case Glyph::kSave:
      p.drawRect(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
      p.fillRect(QRectF(s * 0.28, s * 0.14, s * 0.44, s * 0.26), Qt::white);
      p.fillRect(QRectF(s * 0.26, s * 0.58, s * 0.48, s * 0.28), QColor(220, 220, 220));
      break;
    case Glyph::kRun: {
      QPolygonF play;
      play << QPointF(0.25, 0.15) << QPointF(0.85, 0.5) << QPointF(0.25, 0.85);
      for (QPointF& q : play) q *= s;
      p.drawPolygon(play);
      break;
    }
    case Glyph::kExit:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(colour, s / 9, Qt::SolidLine, Qt::RoundCap));
      // Runs 300 degrees from 120 round to 60, so the 60 degree gap is centred on the top, where
      // the vertical stroke goes.
      p.drawArc(QRectF(s * 0.18, s * 0.2, s * 0.64, s * 0.64), 120 * 16, 300 * 16);
      p.drawLine(QPointF(s * 0.5, s * 0.1), QPointF(s * 0.5, s * 0.5));
      break;
  }
  return image;
}

// The image needs no clearing because the gradient covers every pixel. Text sizes follow the
// height: 268 gives a title of 89 pixels and a subtitle of 29, while 80 gives 26 and 8.
QImage Banner(int width, int height, const QString& title, const QString& subtitle) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, width, height);
  g.setColorAt(0, QColor(0x0D, 0x47, 0xA1));
  g.setColorAt(1, QColor(0x42, 0xA5, 0xF5));
  p.fillRect(image.rect(), g);
  p.setPen(QPen(QColor(255, 255, 255, 60), 2));
  // The stripes rise at 45 degrees. Starting at -height lets the first ones enter from the left
  // edge, so the upper left corner is striped too.
  for (int x = -height; x < width; x += 24) p.drawLine(x, height, x + height, 0);
  QFont big(QStringLiteral("Liberation Sans"));
  big.setPixelSize(std::max(10, height / 3));
  big.setBold(true);
  p.setFont(big);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, width, height * 2 / 3), Qt::AlignCenter, title);
  QFont small(QStringLiteral("Liberation Sans"));
  small.setPixelSize(std::max(8, height / 9));
  p.setFont(small);
  p.drawText(QRect(0, height / 2, width, height / 2), Qt::AlignCenter, subtitle);
  return image;
}

// Small button bitmaps on a magenta key colour (0xFF00FF), drawn without smoothing so the key stays
// exact at the edges.
enum class Mark { kZoomAll, kZoomView, kZoomArea, kPan, kLogic, kEncoder, kPosition, kStart, kStop, kBack, kForth, kApply };

struct BitmapRow {
  int id;
  Mark mark;
  QRgb colour;
};

// These ids go to RegisterBitmap() and may repeat an icon's: 150 is the kApply bitmap and also the
// kConfig icon. The array size has to match the rows; a larger one would append zeroed rows, that
// is id 0 with kZoomAll.
constexpr std::array<BitmapRow, 12> kButtonBitmaps = {{
    {157, Mark::kZoomAll, 0xFF1565C0},  {174, Mark::kZoomView, 0xFF1565C0}, {155, Mark::kZoomArea, 0xFF1565C0},
    {156, Mark::kPan, 0xFF1565C0},      {163, Mark::kLogic, 0xFF2E7D32},    {162, Mark::kEncoder, 0xFFC62828},
    {173, Mark::kPosition, 0xFF6A1B9A}, {165, Mark::kStart, 0xFF2E7D32},    {167, Mark::kStop, 0xFFC62828},
    {166, Mark::kBack, 0xFF1565C0},     {164, Mark::kForth, 0xFF1565C0},    {150, Mark::kApply, 0xFF2E7D32},
}};

// Paints a mark at a fixed 16 x 16 pixels. Format_RGB32 has no alpha, so the key colour stands for
// the transparent area and a mark must not use that colour itself.
QImage ButtonBitmap(Mark mark, QColor colour) {
  const int s = 16;
  QImage image(s, s, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(colour, 2));
  p.setBrush(Qt::NoBrush);
  switch (mark) {
    case Mark::kZoomAll:
    case Mark::kZoomView:
      p.drawEllipse(2, 2, 8, 8);
      p.drawLine(10, 10, 14, 14);
      p.drawLine(4, 6, 8, 6);
      // The crossing stroke turns the minus in the lens into a plus, the one difference between
      // these two marks.
      if (mark == Mark::kZoomView) p.drawLine(6, 4, 6, 8);
      break;
    case Mark::kZoomArea:
      p.setPen(QPen(colour, 1, Qt::DashLine));
      p.drawRect(2, 3, 11, 9);
      break;
    case Mark::kPan:
      p.drawLine(8, 2, 8, 14);
      p.drawLine(2, 8, 14, 8);
      p.drawLine(8, 2, 6, 4), p.drawLine(8, 2, 10, 4);
      p.drawLine(8, 14, 6, 12), p.drawLine(8, 14, 10, 12);
      break;
    case Mark::kLogic:
      p.drawLine(2, 12, 6, 12), p.drawLine(6, 12, 6, 4), p.drawLine(6, 4, 10, 4), p.drawLine(10, 4, 10, 12),
          p.drawLine(10, 12, 14, 12);
      break;
    case Mark::kEncoder:
      p.drawEllipse(2, 2, 11, 11);
      p.drawLine(7, 2, 7, 13);
      p.drawLine(2, 7, 13, 7);
      break;
    case Mark::kPosition:
      p.drawLine(2, 13, 13, 2);
      p.fillRect(11, 1, 4, 4, colour);
      break;
    case Mark::kStart: {
      p.setBrush(colour);
      QPolygon play;
      play << QPoint(4, 2) << QPoint(13, 8) << QPoint(4, 14);
      p.drawPolygon(play);
      break;
    }
    case Mark::kStop:
      p.fillRect(3, 3, 10, 10, colour);
      break;
    case Mark::kBack:
    case Mark::kForth: {
      p.setBrush(colour);
      QPolygon arrow;
      if (mark == Mark::kForth) arrow << QPoint(3, 4) << QPoint(12, 8) << QPoint(3, 12);
      else arrow << QPoint(12, 4) << QPoint(3, 8) << QPoint(12, 12);
      p.drawPolygon(arrow);
      break;
    }
    case Mark::kApply:
      p.drawLine(2, 8, 6, 12);
      p.drawLine(6, 12, 14, 3);
      break;
  }
  return image;
}

// The gain slider's channel (240 x 17) and thumb (23 x 11; its top-left pixel is the key colour).
QImage Channel(bool active) {
  QImage image(240, 17, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 17);
  g.setColorAt(0, active ? QColor(0x90, 0xCA, 0xF9) : QColor(0xE0, 0xE0, 0xE0));
  g.setColorAt(1, active ? QColor(0x1E, 0x88, 0xE5) : QColor(0x9E, 0x9E, 0x9E));
  p.fillRect(image.rect(), g);
  p.setPen(QColor(0x61, 0x61, 0x61));
  // With a one pixel pen and no smoothing, drawRect() covers one pixel more than the given width
  // and height, so 239 x 16 frames the full 240 x 17 image.
  p.drawRect(0, 0, 239, 16);
  p.setPen(QColor(0x42, 0x42, 0x42));
  for (int x = 2; x < 238; x += 12) p.drawLine(x, 13, x, 15);
  return image;
}

QImage Thumb(bool active) {
  QImage image(23, 11, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0x21, 0x21, 0x21));
  p.setBrush(active ? QColor(0xFF, 0xA0, 0x00) : QColor(0xF5, 0xF5, 0xF5));
  // Covers pixels 1 to 21 across and 1 to 9 down, leaving a one pixel rim of key colour, top-left
  // pixel included.
  p.drawRect(1, 1, 20, 8);
  p.drawLine(11, 3, 11, 7);
  return image;
}

}  // namespace

QImage MakeLamp(const QColor& colour, bool lit, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor face = lit ? colour : QColor(colour.red() / 3, colour.green() / 3, colour.blue() / 3);
  // Grey is exempt from the darkening: 0x808080 stays as it is, while an unlit 0xE02020 becomes
  // (74, 10, 10).
  if (!lit && colour.red() == colour.green() && colour.green() == colour.blue()) face = colour;
  QRadialGradient g(size * 0.38, size * 0.35, size * 0.55);
  g.setColorAt(0, lit ? face.lighter(170) : face.lighter(130));
  g.setColorAt(1, face);
  p.setBrush(g);
  p.setPen(QPen(QColor(40, 40, 40), std::max(1.0, size / 16.0)));
  p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
  return image;
}

void RegisterProjectResources() {
  for (const IconRow& row : kIcons) {
    Glyph glyph = row.glyph;
    QColor colour = QColor::fromRgba(row.colour);
    // The closure holds its own copies of the row's values and draws afresh at the size it is
    // called with.
    ui::RegisterIcon(row.id, [glyph, colour](int size) { return DrawIcon(glyph, colour, size); });
  }
  // Bitmaps: the about box picture and the firmware updater's banner.
  ui::RegisterBitmap(148, [](int) {
    return Banner(442, 268, QStringLiteral("RO730"), QStringLiteral("Motion control"));
  });
  for (const BitmapRow& row : kButtonBitmaps) {
    Mark mark = row.mark;
    QColor colour = QColor::fromRgba(row.colour);
    ui::RegisterBitmap(row.id, [mark, colour](int) { return ButtonBitmap(mark, colour); });
  }
  // The slider parts come in pairs, inactive first: 136 and 137 are the channel, 138 and 139 the
  // thumb.
  ui::RegisterBitmap(136, [](int) { return Channel(false); });
  ui::RegisterBitmap(137, [](int) { return Channel(true); });
  ui::RegisterBitmap(138, [](int) { return Thumb(false); });
  ui::RegisterBitmap(139, [](int) { return Thumb(true); });
  ui::RegisterBitmap(134, [](int) {
    return Banner(220, 80, QStringLiteral("RO730"), QStringLiteral("Firmware"));
  });
}

}  // namespace ro730::resources
