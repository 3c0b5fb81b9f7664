/*
 * Builds a bitmap as one block of bytes and reaches its parts by offsets from the block's start.
 * Allocate lays the block out and sets the row size and palette count on which the pixel and
 * palette accessors rely. PaintAt makes a Qt image from the block and keeps it in surface_ until
 * Release, which Allocate also calls, drops it. An empty block_ is the sign of an unusable buffer,
 * tested before pixels or palette are touched.
 */
#include "operator/widgets/dib_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ro730::widgets {
namespace {

constexpr std::int64_t kMaxBlock = 256LL * 1024 * 1024;

int PaletteEntriesFor(int bits) {
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

template <class T>
void Put(std::uint8_t*& at, T value) {
  // Low byte first, whatever the host's byte order; `at` ends just behind the value. A 32-bit 40
  // becomes 40, 0, 0, 0.
  for (std::size_t i = 0; i < sizeof(T); ++i) *at++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

}  // namespace

CDibBuffer::~CDibBuffer() { Release(); }

std::uint8_t* CDibBuffer::Allocate(int width, int height, int bits_per_pixel) {
  // Released before the arguments are checked, so a failed call leaves the buffer empty rather
  // than with its old picture.
  Release();
  static constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};
  if (width < 0 || height < 0 || std::find(std::begin(kDepths), std::end(kDepths), bits_per_pixel) == std::end(kDepths))
    return nullptr;
  // Rounds the bits of a row up to whole 32-bit words: 5 pixels at 8 bits are 40 bits, (40 + 31) /
  // 32 = 2 words, 8 bytes.
  std::int64_t row_bytes = (static_cast<std::int64_t>(width) * bits_per_pixel + 31) / 32 * 4;
  int entries = PaletteEntriesFor(bits_per_pixel);
  std::int64_t total = kDibHeaderBytes + entries * 4 + row_bytes * height;
  if (total > kMaxBlock) return nullptr;
  try {
    block_.assign(static_cast<std::size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    block_.clear();
    return nullptr;
  }
  header_ = DibHeader{};
  header_.size = kDibHeaderBytes;
  header_.width = width;
  header_.height = height;
  header_.planes = 1;
  header_.bits_per_pixel = static_cast<std::uint16_t>(bits_per_pixel);
  header_.compression = 0;
  header_.image_size = static_cast<std::uint32_t>(row_bytes * height);
  row_bytes_ = static_cast<int>(row_bytes);
  palette_entries_ = entries;
  WriteHeader();
  return block_.data();
}

// The fields go out one by one and add up to kDibHeaderBytes, so the layout does not depend on
// struct padding. Allocate must have sized the block and filled header_ before.
void CDibBuffer::WriteHeader() {
  std::uint8_t* at = block_.data();
  Put(at, header_.size);
  Put(at, header_.width);
  Put(at, header_.height);
  Put(at, header_.planes);
  Put(at, header_.bits_per_pixel);
  Put(at, header_.compression);
  Put(at, header_.image_size);
  Put(at, header_.x_resolution);
  Put(at, header_.y_resolution);
  Put(at, header_.colours_used);
  Put(at, header_.colours_important);
}

void CDibBuffer::Release() {
  surface_.reset();
  block_.clear();
  block_.shrink_to_fit();
  header_ = DibHeader{};
  row_bytes_ = 0;
  palette_entries_ = 0;
}

std::uint8_t* CDibBuffer::Bits() {
  if (block_.empty()) return nullptr;
  return block_.data() + kDibHeaderBytes + palette_entries_ * 4;
}

std::uint8_t* CDibBuffer::RowAt(int row) {
  if (block_.empty() || row < 0 || row >= Height()) return nullptr;
  return Bits() + static_cast<std::size_t>(row) * row_bytes_;
}

void CDibBuffer::SetPaletteEntry(int index, int red, int green, int blue) {
  if (block_.empty() || index < 0 || index >= palette_entries_) return;
  std::uint8_t* e = Palette() + index * 4;
  e[0] = static_cast<std::uint8_t>(blue);
  e[1] = static_cast<std::uint8_t>(green);
  e[2] = static_cast<std::uint8_t>(red);
  e[3] = 0;
}

gdi::Colour CDibBuffer::PaletteEntry(int index) const {
  if (block_.empty() || index < 0 || index >= palette_entries_) return 0;
  const std::uint8_t* e = Palette() + index * 4;
  return gdi::MakeColour(e[2], e[1], e[0]);
}

void CDibBuffer::TintPalette(gdi::Colour colour, int percent) {
  if (block_.empty()) return;
  percent = std::clamp(percent, 0, 100);
  const int target[3] = {gdi::BlueOf(colour), gdi::GreenOf(colour), gdi::RedOf(colour)};
  for (int i = 0; i < palette_entries_; ++i) {
    std::uint8_t* e = Palette() + i * 4;
    // Weighted mean in whole numbers: channel 100 toward 200 by 25 percent gives (7500 + 5000) /
    // 100 = 125. A repeated call starts from the already tinted value.
    for (int ch = 0; ch < 3; ++ch) e[ch] = static_cast<std::uint8_t>((e[ch] * (100 - percent) + target[ch] * percent) / 100);
  }
}

void CDibBuffer::FillIndex(std::uint8_t index) {
  if (block_.empty()) return;
  std::memset(Bits(), index, static_cast<std::size_t>(row_bytes_) * Height());
}

void CDibBuffer::PlotIndex(int x, int y, std::uint8_t index) {
  if (block_.empty() || palette_entries_ == 0) return;
  if (x < 0 || x >= Width() || y < 0 || y >= Height()) return;
  // y counts from the top but rows are stored bottom-up: in a picture 10 high, y 0 is row 9.
  RowAt(Height() - y - 1)[x] = index;
}

std::uint8_t CDibBuffer::IndexAt(int column, int row) const {
  if (block_.empty() || column < 0 || column >= Width() || row < 0 || row >= Height()) return 0;
  return block_[kDibHeaderBytes + palette_entries_ * 4 + static_cast<std::size_t>(row) * row_bytes_ + column];
}

void CDibBuffer::CopyFrom(const CDibBuffer& other) {
  // Allocate would otherwise release the very block that is to be copied.
  if (&other == this) return;
  if (other.block_.empty()) {
    Release();
    return;
  }
  if (!Allocate(other.Width(), other.Height(), other.header_.bits_per_pixel)) return;
  // Replaces the fresh block's header, palette and pixels at once; the sizes Allocate has set
  // already match.
  block_ = other.block_;
}

void CDibBuffer::PaintAt(gdi::Dc& dc, int x, int y) {
  if (block_.empty() || Width() == 0 || Height() == 0) return;
  if (header_.bits_per_pixel != 8) return;  // the textures are 8-bit pictures; nothing else is drawn
  if (!surface_) {
    QImage surface(Width(), Height(), QImage::Format_Indexed8);
    if (surface.isNull()) return;
    QList<QRgb> table;
    for (int i = 0; i < palette_entries_; ++i) table.append(gdi::ToRgb32(PaletteEntry(i)));
    surface.setColorTable(table);
    surface_ = surface;
  }
  // Pixels are copied at every paint, so changes to them show, unlike those to the palette. Only
  // Width() bytes go over, leaving out the row padding.
  for (int row = 0; row < Height(); ++row)
    std::memcpy(surface_->scanLine(Height() - 1 - row), RowAt(row), static_cast<std::size_t>(Width()));
  dc.BitBlt(x, y, Width(), Height(), *surface_, 0, 0, gdi::Rop::kCopy);
}

}  // namespace ro730::widgets
