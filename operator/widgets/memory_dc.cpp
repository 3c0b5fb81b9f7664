/*
 * Buffers drawing in an off-screen image the size of a target rectangle and copies it to the
 * target on destruction. Both constructors settle the rectangle, then share one setup step. The
 * target is held by raw pointer, so it must outlive this object.
 */
#include "operator/widgets/memory_dc.h"

#include <algorithm>

namespace ro730::widgets {

CMemoryDC::CMemoryDC(gdi::Dc* target, MemoryDcForm form) : target_(target), form_(form) {
  rect_ = {0, 0, target->Width(), target->Height()};
  Start(false);
}

CMemoryDC::CMemoryDC(gdi::Dc* target, const gdi::Rect* rect, bool copy_background, MemoryDcForm form)
    : target_(target), form_(form) {
  rect_ = rect ? *rect : gdi::Rect{0, 0, target->Width(), target->Height()};
  Start(copy_background);
}

void CMemoryDC::Start(bool copy_background) {
  // An empty rectangle still gets one pixel, since a zero-sized QImage is null and cannot be
  // painted on.
  image_ = QImage(std::max(1, rect_.Width()), std::max(1, rect_.Height()), QImage::Format_RGB32);
  image_.fill(gdi::ToRgb32(target_->BkColour()));
  if (copy_background) {
    // kFromOrigin takes the target's pixels from its origin, kFromSameRect from under the rectangle.
    int sx = form_ == MemoryDcForm::kFromOrigin ? 0 : rect_.left;
    int sy = form_ == MemoryDcForm::kFromOrigin ? 0 : rect_.top;
    gdi::Dc copy(&image_);
    copy.BitBlt(0, 0, rect_.Width(), rect_.Height(), *target_, sx, sy, gdi::Rop::kCopy);
  }
  dc_ = std::make_unique<gdi::Dc>(&image_);
  // With the rectangle's left at 40, target x 40 lands in image column 0, so callers keep drawing
  // in target coordinates.
  dc_->SetOrigin(-rect_.left, -rect_.top);
  dc_->SetFont(target_->Font());
  dc_->SetTextColour(target_->TextColour());
  dc_->SetBkColour(target_->BkColour());
  if (form_ == MemoryDcForm::kFromOrigin) dc_->SetBkMode(gdi::BkMode::kTransparent);
}

CMemoryDC::~CMemoryDC() {
  dc_.reset();  // finishes any painting before the pixels are read
  if (rect_.IsEmpty()) return;
  target_->BitBlt(rect_.left, rect_.top, rect_.Width(), rect_.Height(), image_, 0, 0, gdi::Rop::kCopy);
}

}  // namespace ro730::widgets
