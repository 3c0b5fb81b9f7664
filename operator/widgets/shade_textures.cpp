/*
 * Generates the two faces of a shaded button as 8-bit pictures whose pixels are positions on a
 * 256-entry colour ramp. BuildShadeFaces runs the steps in order: allocate, fill the ramp, tint
 * it, draw the pattern, then copy the result to the hover buffer and tint that palette. The
 * patterns write through Pixels, which fixes the visiting order and scales the noise, so the same
 * numbers from rand give the same texture.
 */
#include "operator/widgets/shade_textures.h"

#include <algorithm>

#include "platform/gdi/system_colours.h"

namespace ro730::widgets {
namespace {

// Pattern 8 divides by 32767 / w and 32767 / h; at this limit the quotient is still 1, beyond it
// 0.
constexpr int kMaxSide = 32767;

// Wraps instead of saturating: 260 becomes 4 and -3 becomes 253.
std::uint8_t Low8(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

class Pixels {
 public:
  // Scales rand values of 0..32767 to noise of 0..2g: g = 10 gives the divisor 1638 and noise
  // 0..20. The max keeps the division defined when g is 0.
  Pixels(CDibBuffer* b, int g, const std::function<int()>& rand)
      : b_(b), w_(b->Width()), h_(b->Height()), g_(g), rand_(rand), divisor_(32767 / std::max(2 * g, 1)) {}

  int w() const { return w_; }
  int h() const { return h_; }
  int N() { return rand_() / divisor_; }
  std::uint8_t& At(int c, int r) { return b_->RowAt(r)[c]; }
  void Set(int c, int r, int v) { At(c, r) = Low8(v); }
  void Add(int c, int r, int v) { At(c, r) = Low8(At(c, r) + v); }

  // Visits every pixel: rows outer (bottom first), columns inner; or columns outer.
  template <class F>
  void Rows(F f) {
    for (int r = 0; r < h_; ++r)
      for (int c = 0; c < w_; ++c) f(c, r);
  }
  template <class F>
  void Columns(F f) {
    for (int c = 0; c < w_; ++c)
      for (int r = 0; r < h_; ++r) f(c, r);
  }

  CDibBuffer* b_;
  int w_, h_, g_;
  // Held by reference, so the function passed in must outlive this object.
  const std::function<int()>& rand_;
  int divisor_;
};

// Flattens the middle and keeps the ends: 64 becomes 16, while 127 becomes 125 and -127 becomes
// -125.
int Cube16k(int t) { return t * t * t / 16384; }

void Pattern4(Pixels& p, int g, int scale) {
  p.Rows([&](int c, int r) {
    int t = Cube16k(r * 255 / p.h() - 127);
    // With g = 10 and scale 118, the bottom row has t = -125 and the base value 13; noise less g
    // then spreads it over 3..23.
    p.Set(c, r, t * scale / 128 + 128);
    p.Add(c, r, p.N() - g);
  });
}

}  // namespace

void FillShadeRamp(CDibBuffer* b, gdi::Colour s, gdi::Colour f, gdi::Colour h) {
  auto mix = [](int a, int b, int i) { return ((128 - i) * a + i * b) / 128; };
  for (int i = 0; i <= 128; ++i)
    b->SetPaletteEntry(i, mix(gdi::RedOf(s), gdi::RedOf(f), i), mix(gdi::GreenOf(s), gdi::GreenOf(f), i),
                       mix(gdi::BlueOf(s), gdi::BlueOf(f), i));
  // Starts at entry 128 again, replacing the pure face colour with the first step toward the
  // highlight, and ends with the full highlight at 255.
  for (int i = 1; i <= 128; ++i)
    b->SetPaletteEntry(127 + i, mix(gdi::RedOf(f), gdi::RedOf(h), i), mix(gdi::GreenOf(f), gdi::GreenOf(h), i),
                       mix(gdi::BlueOf(f), gdi::BlueOf(h), i));
}

void FillShadePattern(CDibBuffer* buffer, int pattern, int g, const std::function<int()>& rand) {
  if (buffer->IsEmpty() || buffer->Width() == 0 || buffer->Height() == 0) return;
  Pixels p(buffer, g, rand);
  const int w = p.w(), h = p.h();
  bool sized = w >= 6 && h >= 2 && w <= kMaxSide && h <= kMaxSide;
  // Pattern 7 divides by values derived from w / 6 and h * h / 4, which would be 0 below 6 x 2.
  if ((pattern == 7 || pattern == 8) && !sized) pattern = 0;
  switch (pattern) {
    case 1: {
      int k = (255 - 2 * g) / 2;
      p.Rows([&](int c, int r) {
        // The two ramps together add at most 2k, so with g = 10 (k = 117) the base stays within
        // 10..244 and the noise cannot wrap it.
        p.Set(c, r, g + k * r / h + k * (w - c) / w);
        p.Add(c, r, p.N() - g);
      });
      break;
    }
    case 2: {
      int k = 255 - 2 * g;
      p.Rows([&](int c, int r) {
        p.Set(c, r, k * r / h + g);
        p.Add(c, r, p.N() - g);
      });
      break;
    }
    case 3: {
      int k = 255 - 2 * g;
      p.Columns([&](int c, int r) {
        p.Set(c, r, k * (w - c) / w + g);
        p.Add(c, r, p.N() - g);
      });
      break;
    }
    case 4:
      Pattern4(p, g, 128 - g);
      break;
    case 5:
      p.Columns([&](int c, int r) {
        int t = Cube16k((w - c) * 255 / w - 127);
        p.Set(c, r, (128 - g) * t / 128 + 128);
        p.Add(c, r, p.N() - g);
      });
      break;
    case 6:
      p.Rows([&](int c, int r) {
        int t = Cube16k(r * 255 / h - 127) + Cube16k((w - c) * 255 / w - 127);
        // Two cubes can add up to 253, which with g = 10 would give 361; the cut to 245 leaves
        // room for the noise.
        p.Set(c, r, std::clamp(t * (128 - g) / 128 + 128, g, 255 - g));
        p.Add(c, r, p.N() - g);
      });
      break;
    case 7: {
      // The scale loses 2g instead of g because this pattern adds noise twice, here and in its
      // last pass.
      Pattern4(p, g, 128 - 2 * g);
      int e = std::min(w / 6, 16);
      int q = h * h / 4;
      p.Rows([&](int c, int r) {
        int dy = r - h / 2, dx = c - w / 2;
        // The end caps are e wide at mid-height and vanish at the top and bottom. For 120 x 40, e
        // is 16 and u runs from 44 in the middle row to 60 at the bottom, so the middle row is
        // overwritten from column 105 on.
        int u = w / 2 - e + dy * dy * e / q;
        if (dx > u) p.Set(c, r, g + (((w - c) * 128 / e) & 0xFF));
        if (dx + u < 0) p.Set(c, r, (255 - g) - ((c * 128 / e) & 0xFF));
      });
      p.Rows([&](int c, int r) { p.Add(c, r, p.N() - g); });
      break;
    }
    case 8: {
      buffer->FillIndex(0);
      for (int stroke = 0; stroke < 200; ++stroke) {
        int x0 = rand() / (32767 / w);
        int y0 = rand() / (32767 / h);
        int length = (rand() / (32767 / std::min(w, h))) / 2;
        auto index = static_cast<std::uint8_t>(rand() / 819);
        for (int i = 0; i < length; ++i) {
          if (x0 - i > 0 && y0 + i < h) buffer->PlotIndex(x0 - i, y0 + i, index);
          if (x0 + i < w && y0 - i > 0) buffer->PlotIndex(x0 + i, y0 - i, index);
        }
      }
      // Stroke indices reach 32767 / 819 = 40 and the noise, not centred here, reaches 2g. Both
      // are taken off before the two ramps share the rest: g = 10 gives k = 97.
      int k = (255 - 2 * g - 40) / 2;
      p.Rows([&](int c, int r) {
        p.Add(c, r, k * r / h + k * (w - c) / w);
        p.Add(c, r, p.N());
      });
      break;
    }
    default:
      p.Rows([&](int c, int r) { p.Set(c, r, 128 - g + p.N()); });
      break;
  }
}

bool BuildShadeFaces(CDibBuffer* normal, CDibBuffer* hover, int width, int height, const ShadeParams& params,
                     const std::function<int()>& rand) {
  normal->Release();
  hover->Release();
  if (width <= 0 || height <= 0) return false;
  if (!normal->Allocate(width, height, 8)) return false;
  FillShadeRamp(normal, gdi::SysColour(gdi::kColourButtonShadow), gdi::SysColour(gdi::kColourButtonFace),
                gdi::SysColour(gdi::kColourButtonHighlight));
  normal->TintPalette(params.tint, params.tint_percent);
  FillShadePattern(normal, params.pattern, params.granularity, rand);
  // Copied after the pattern is drawn, so both faces have the same pixels and noise, and differ
  // only by the tint below.
  hover->CopyFrom(*normal);
  if (hover->IsEmpty()) {
    normal->Release();
    return false;
  }
  hover->TintPalette(gdi::SysColour(gdi::kColourButtonHighlight), params.highlight_percent);
  return true;
}

}  // namespace ro730::widgets
