// The services of the desktop shell that the owner-drawn controls call: opening a link target and
// playing a sound. Both go through a replaceable sink so that tests record the calls and nothing is
// opened or played by itself.
//
// Contract: the default link opener hands http, https and mailto targets to the desktop and refuses
// every other target (a program, a document, a relative path), so that a link text can never start a
// program. Sinks are called on the GUI thread only.
#pragma once

#include <functional>

#include <QString>

namespace ro730::widgets {

// True for targets the link opener may hand on: "http://...", "https://..." or "mailto:..." (case of the
// scheme ignored) that parse as a URL with a host (or an address for mailto).
bool IsOpenableLink(const QString& target);

// Opens `target` with the verb "open". Returns false when the target is refused or the sink failed.
bool OpenLink(const QString& target);

// Replaces the link sink (the default hands the URL to QDesktopServices, and opens nothing on a
// headless platform such as the tests' offscreen one). An empty function restores the default. The sink is only ever called with targets that IsOpenableLink() accepts.
void SetLinkSink(std::function<bool(const QString& target)> sink);

// A sound request: a file name, or a resource name inside a module (`module` not empty).
struct SoundRequest {
  QString name;
  QString module;
  bool asynchronous = false;
};

// Plays a sound; without a sink set, nothing plays (the program ships no sounds).
void PlaySound(const SoundRequest& request);
void SetSoundSink(std::function<void(const SoundRequest&)> sink);

}  // namespace ro730::widgets
