// Resources by id: icons, bitmaps and string texts. The project's own images are drawn in code
// (resources/) and registered on first use; programs may register more at start-up.
// Not thread-safe: use from the GUI thread only.
#pragma once

#include <functional>

#include <QIcon>
#include <QImage>
#include <QString>

namespace ro730::ui {

// Draws an image of the asked size (icons are square; bitmaps take their own size and get 0).
using ImageMaker = std::function<QImage(int size)>;

void RegisterIcon(int id, ImageMaker maker);
void RegisterBitmap(int id, ImageMaker maker);
void RegisterString(int id, const QString& text);

bool HasIcon(int id);
bool HasBitmap(int id);
// The icon `id` at 16 and 32 pixels; an unknown id gives a plain placeholder (grey square with a
// question mark), never a null icon.
QIcon LoadIcon(int id);
QImage LoadIconImage(int id, int size);
// The bitmap `id`; an unknown id gives a null image.
QImage LoadBitmap(int id);
// The string `id`; an unknown id gives an empty text.
QString LoadString(int id);

}  // namespace ro730::ui
