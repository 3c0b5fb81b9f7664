/*
 * Opens links and plays sounds through two replaceable sinks shared by the whole program. OpenLink
 * checks the target before it looks for a sink, so a replaced sink gets the same restricted
 * targets as the desktop; PlaySound does nothing while its sink is empty.
 */
#include "operator/widgets/shell_services.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace ro730::widgets {
namespace {

// The local static is built on first use, so a sink can be set even during static initialisation.
std::function<bool(const QString&)>& LinkSink() {
  static std::function<bool(const QString&)> sink;
  return sink;
}

std::function<void(const SoundRequest&)>& SoundSink() {
  static std::function<void(const SoundRequest&)> sink;
  return sink;
}

}  // namespace

bool IsOpenableLink(const QString& target) {
  QUrl url(target.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return false;
  QString scheme = url.scheme().toLower();
  // "http:page" has no host and is refused; for mailto the address is in the path.
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}

bool OpenLink(const QString& target) {
  if (!IsOpenableLink(target)) return false;
  if (LinkSink()) return LinkSink()(target.trimmed());
  // A headless session (the tests) has no desktop to open anything in.
  QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  return QDesktopServices::openUrl(QUrl(target.trimmed(), QUrl::StrictMode));
}

void SetLinkSink(std::function<bool(const QString&)> sink) { LinkSink() = std::move(sink); }

void PlaySound(const SoundRequest& request) {
  if (SoundSink()) SoundSink()(request);
}

void SetSoundSink(std::function<void(const SoundRequest&)> sink) { SoundSink() = std::move(sink); }

}  // namespace ro730::widgets
