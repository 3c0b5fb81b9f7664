// Test helpers for the owner-drawn controls: one application, mouse and key events sent straight to a
// control, a host window that can take the focus, and screenshots.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "platform/gdi/colour.h"

namespace ro730::widgets::testing {

QApplication* EnsureApp();

void MouseMove(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::NoButton);
void MousePress(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void MouseRelease(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void MouseDoubleClick(QWidget* w, QPoint at);
void MouseLeave(QWidget* w);
void Key(QWidget* w, int key, bool press = true);

// Shows `window` and makes it the active window (bounded wait); returns whether it became active.
bool ShowActive(QWidget* window);

// The pixel at (x, y) of `image` as 0x00BBGGRR.
inline gdi::Colour Pixel(const QImage& image, int x, int y) { return gdi::FromRgb32(image.pixel(x, y)); }

// Saves `w` as <name>.png into $RO730_SCREENSHOTS; fails the test when nothing was written.
void Shot(QWidget* w, const QString& name);

}  // namespace ro730::widgets::testing
