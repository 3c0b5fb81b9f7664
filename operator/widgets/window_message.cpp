/*
 * Delivers a numbered message as a Qt event, queued or at once.
 */
#include "operator/widgets/window_message.h"

#include <QCoreApplication>

namespace ro730::widgets {

QEvent::Type PostedMessage::Type() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostMessage(QObject* receiver, int message, long long first, long long second) {
  if (!receiver) return;
  // The event must be on the heap because postEvent takes ownership of it; sendEvent does not, so
  // SendMessage can use the stack.
  QCoreApplication::postEvent(receiver, new PostedMessage(message, first, second));
}

bool SendMessage(QObject* receiver, int message, long long first, long long second) {
  if (!receiver) return false;
  PostedMessage event(message, first, second);
  return QCoreApplication::sendEvent(receiver, &event);
}

}  // namespace ro730::widgets
