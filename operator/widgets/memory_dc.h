// CMemoryDC: an off-screen device context. Created over a target context, it draws into an image of
// the covered rectangle and copies the result to the target, at the same place, when it is destroyed,
// so that a control's paint never flickers.
//
// The two dialog programs use two forms that differ in how the background comes in:
//   kFromOrigin   (the operator program's label and progress bar) the background copy is taken from
//                 the target's origin, and the memory context draws text transparently;
//   kFromSameRect (the tuner's image slider) the background copy is taken from the covered rectangle
//                 of the target, and the background mode stays as a new context has it (opaque).
// Without the copy, the rectangle is filled with the target's background colour.
//
// Coordinates in the memory context are those of the target: its origin is moved to the rectangle's
// top-left corner. The memory context starts with the target's font, text colour and background
// colour. The target must outlive the CMemoryDC; draw through Dc() (or ->) only while it lives.
#pragma once

#include <memory>

#include <QImage>

#include "platform/gdi/dc.h"
#include "platform/gdi/rect.h"

namespace ro730::widgets {

enum class MemoryDcForm { kFromOrigin, kFromSameRect };

class CMemoryDC {
 public:
  // Covers the whole target; the background is not copied but filled.
  explicit CMemoryDC(gdi::Dc* target, MemoryDcForm form = MemoryDcForm::kFromOrigin);
  // Covers `rect` (nullptr: the whole target); `copy_background` copies the target's content in.
  CMemoryDC(gdi::Dc* target, const gdi::Rect* rect, bool copy_background,
            MemoryDcForm form = MemoryDcForm::kFromOrigin);
  ~CMemoryDC();

  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  gdi::Dc& Dc() { return *dc_; }
  gdi::Dc* operator->() { return dc_.get(); }
  const gdi::Rect& Covered() const { return rect_; }

 private:
  void Start(bool copy_background);

  gdi::Dc* target_;
  MemoryDcForm form_;
  gdi::Rect rect_;
  QImage image_;
  std::unique_ptr<gdi::Dc> dc_;
};

}  // namespace ro730::widgets
