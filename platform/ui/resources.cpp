/*
 * Keeps icons, bitmaps and strings by id in one store, created on first use and filled then with
 * the project's resources. Images are held as functions and drawn anew at each load, while strings
 * are held as text.
 */
#include "platform/ui/resources.h"

#include <map>

#include <QPainter>

namespace ro730::resources {
void RegisterProjectResources();  // resources/project_resources.cpp
}

namespace ro730::ui {
namespace {

struct Store {
  std::map<int, ImageMaker> icons;
  std::map<int, ImageMaker> bitmaps;
  std::map<int, QString> strings;
};

Store& TheStore() {
  // Allocated and never deleted, so it stays usable while other static objects are being
  // destroyed.
  static Store* store = [] {
    auto* s = new Store;
    return s;
  }();
  static bool loaded = false;
  if (!loaded) {
    // Set before registering, because the Register functions call TheStore again and would
    // otherwise recurse without end. Project entries go in first, so a program that registers the
    // same id later replaces them.
    loaded = true;
    resources::RegisterProjectResources();
  }
  return *store;
}

QImage Placeholder(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(1, 1, size - 2, size - 2, QColor(200, 200, 200));
  p.setPen(QColor(90, 90, 90));
  // A one-pixel outline covers one pixel more than the size given, so at size 16 both fill and
  // outline span pixels 1 to 14.
  p.drawRect(1, 1, size - 3, size - 3);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(size * 2 / 3);
  p.setFont(f);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
  return image;
}

}  // namespace

void RegisterIcon(int id, ImageMaker maker) { TheStore().icons[id] = std::move(maker); }
void RegisterBitmap(int id, ImageMaker maker) { TheStore().bitmaps[id] = std::move(maker); }
void RegisterString(int id, const QString& text) { TheStore().strings[id] = text; }

bool HasIcon(int id) { return TheStore().icons.count(id) != 0; }
bool HasBitmap(int id) { return TheStore().bitmaps.count(id) != 0; }

QImage LoadIconImage(int id, int size) {
  if (size <= 0) size = 16;
  auto& icons = TheStore().icons;
  auto it = icons.find(id);
  if (it == icons.end()) return Placeholder(size);
  QImage image = it->second(size);
  // A maker that returns a null image is treated like an unknown id.
  return image.isNull() ? Placeholder(size) : image;
}

QIcon LoadIcon(int id) {
  QIcon icon;
  // Each size is drawn separately, so the icon holds an exact picture for all four.
  for (int size : {16, 24, 32, 48}) icon.addPixmap(QPixmap::fromImage(LoadIconImage(id, size)));
  return icon;
}

QImage LoadBitmap(int id) {
  auto& bitmaps = TheStore().bitmaps;
  auto it = bitmaps.find(id);
  return it == bitmaps.end() ? QImage() : it->second(0);
}

QString LoadString(int id) {
  auto& strings = TheStore().strings;
  auto it = strings.find(id);
  return it == strings.end() ? QString() : it->second;
}

}  // namespace ro730::ui
