// CTexturedButton: a CFlatButton whose face is painted from two generated textures, a normal face and
// a brighter hover face (see shade_textures.h), instead of a state colour.
//
// The textures take the button's size when BuildShadeTextures runs and do not follow later size
// changes (they are drawn from the top-left corner). The noise comes from the calling thread's C
// runtime generator (crt_rand), so a given order of calls gives the same textures at every start.
#pragma once

#include "operator/widgets/dib_buffer.h"
#include "operator/widgets/flat_button.h"
#include "operator/widgets/shade_textures.h"

namespace ro730::widgets {

class CTexturedButton : public CFlatButton {
 public:
  explicit CTexturedButton(QWidget* parent = nullptr);
  ~CTexturedButton() override;

  // The three numbers are bytes (0..255); values outside are cut to their low 8 bits.
  void BuildShadeTextures(int pattern, int granularity, int highlight_percent, int tint_percent, gdi::Colour tint);

  const CDibBuffer& NormalFace() const { return normal_; }
  const CDibBuffer& HoverFace() const { return hover_face_; }

 protected:
  int PaintBackground(gdi::Dc& dc, gdi::Rect rect) override;
  int PaintBorder(gdi::Dc& dc, gdi::Rect rect) override;

 private:
  CDibBuffer normal_;
  CDibBuffer hover_face_;
};

}  // namespace ro730::widgets
