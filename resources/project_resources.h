// The icons and bitmaps of the dialog programs, drawn in code so that no image file has to be shipped.
#pragma once

#include <QColor>
#include <QImage>

namespace ro730::resources {

// Registers every icon and bitmap below with the resource store of platform/ui (called by the store on
// first use).
void RegisterProjectResources();

// A round indicator lamp of `size` pixels: lit in `colour`, or dark (the colour at a third).
QImage MakeLamp(const QColor& colour, bool lit, int size);

}  // namespace ro730::resources
