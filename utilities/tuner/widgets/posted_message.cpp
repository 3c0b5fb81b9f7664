/*
 * Posts a message number with two parameters to an object as a Qt event.
 */
#include "utilities/tuner/widgets/posted_message.h"

#include <QCoreApplication>

namespace ro730::tuner::widgets {

QEvent::Type PostedMessage::Type() {
  // Registered on first use, so all messages share one event type.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostMessage(QObject* receiver, int message, long long first, long long second) {
  if (!receiver) return;
  QCoreApplication::postEvent(receiver, new PostedMessage(message, first, second));
}

}  // namespace ro730::tuner::widgets
