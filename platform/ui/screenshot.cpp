/*
 * Grabs a widget into a PNG file under a folder it creates, giving an empty text when a step
 * fails.
 */
#include "platform/ui/screenshot.h"

#include <QDir>
#include <QPixmap>

namespace ro730::ui {

QString SaveScreenshot(QWidget* widget, const QString& name) {
  if (!widget) return {};
  QString folder = qEnvironmentVariable("RO730_SCREENSHOTS");
  if (folder.isEmpty()) folder = QStringLiteral("screenshots");
  if (!QDir().mkpath(folder)) return {};
  QString safe;
  for (QChar c : name) safe += (c.isLetterOrNumber() || c == '-' || c == '_' || c == '.') ? c : QChar('_');
  // A leading dot would make a hidden file: ".a" becomes "shot.a", and an empty name becomes
  // "shot".
  if (safe.isEmpty() || safe.startsWith('.')) safe.prepend("shot");
  widget->ensurePolished();
  QPixmap picture = widget->grab();
  QString path = QDir(folder).filePath(safe + ".png");
  return picture.save(path, "PNG") ? path : QString();
}

}  // namespace ro730::ui
