/*
 * Pixels live in one QImage, and bits_ records the depth that decides how a value is read: palette
 * index at 8 bits, colour at 32. Colours are converted on the way in and out, so callers never
 * handle the stored alpha byte.
 */
#include "platform/gdi/dib_section.h"

namespace ro730::gdi {

DibSection::DibSection(int width, int height, int bits_per_pixel) {
  if (width <= 0 || height <= 0) return;
  if (bits_per_pixel == 32) {
    image_ = QImage(width, height, QImage::Format_RGB32);
    image_.fill(0xFF000000u);
  } else if (bits_per_pixel == 8) {
    image_ = QImage(width, height, QImage::Format_Indexed8);
    // All 256 slots exist from the start, so PaletteEntry can read an index that was never set.
    QList<QRgb> table(256, 0xFF000000u);
    image_.setColorTable(table);
    image_.fill(0);
  } else {
    // Leaves image_ null and bits_ 0, which the other methods test before touching pixels.
    return;
  }
  bits_ = bits_per_pixel;
}

void DibSection::SetPaletteEntry(int index, Colour colour) {
  if (bits_ != 8 || index < 0 || index > 255) return;
  image_.setColor(index, ToRgb32(colour));
}

Colour DibSection::PaletteEntry(int index) const {
  if (bits_ != 8 || index < 0 || index > 255) return 0;
  return FromRgb32(image_.color(index));
}

void DibSection::SetPixelValue(int x, int y, std::uint32_t value) {
  if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  if (bits_ == 8) {
    // Only the low byte is kept: 0x1FF stores index 255.
    image_.scanLine(y)[x] = static_cast<uchar>(value & 0xFF);
  } else {
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = ToRgb32(value);
  }
}

std::uint32_t DibSection::PixelValue(int x, int y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  // constScanLine avoids the deep copy that scanLine makes when the pixels are shared.
  if (bits_ == 8) return image_.constScanLine(y)[x];
  return FromRgb32(reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x]);
}

void DibSection::Fill(std::uint32_t value) {
  if (!IsValid()) return;
  if (bits_ == 8) {
    image_.fill(static_cast<uint>(value & 0xFF));
  } else {
    image_.fill(ToRgb32(value));
  }
}

QImage DibSection::ToImage() const {
  if (!IsValid()) return {};
  return image_.convertToFormat(QImage::Format_RGB32);
}

}  // namespace ro730::gdi
