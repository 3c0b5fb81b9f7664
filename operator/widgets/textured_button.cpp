/*
 * Paints a flat button's face from two textures rendered in advance: BuildShadeTextures fills both
 * buffers from one parameter set, and PaintBackground picks between them by the hover state.
 */
#include "operator/widgets/textured_button.h"

#include "platform/crt/rand.h"

namespace ro730::widgets {

CTexturedButton::CTexturedButton(QWidget* parent) : CFlatButton(parent) {}

CTexturedButton::~CTexturedButton() {
  normal_.Release();
  hover_face_.Release();
}

void CTexturedButton::BuildShadeTextures(int pattern, int granularity, int highlight_percent, int tint_percent,
                                         gdi::Colour tint) {
  ShadeParams params;
  params.pattern = pattern;
  params.granularity = granularity & 0xFF;
  params.highlight_percent = highlight_percent & 0xFF;
  params.tint_percent = tint_percent & 0xFF;
  params.tint = tint;
  QSize size = frameGeometry().size();
  BuildShadeFaces(&normal_, &hover_face_, size.width(), size.height(), params, [] { return crt::crt_rand(); });
  update();
}

int CTexturedButton::PaintBackground(gdi::Dc& dc, gdi::Rect) {
  if (Hovered()) {
    // A pressed face shifts one pixel right and down, but only while hovered; pressed without
    // hover, the normal face is drawn unshifted.
    int offset = Pressed() ? 1 : 0;
    hover_face_.PaintAt(dc, offset, offset);
  } else {
    normal_.PaintAt(dc, 0, 0);
  }
  return 0;
}

int CTexturedButton::PaintBorder(gdi::Dc& dc, gdi::Rect rect) { return CFlatButton::PaintBorder(dc, rect); }

}  // namespace ro730::widgets
