// A window message sent or posted to another window: a message number and two parameters. Posted
// messages are delivered through the receiver's event queue in the order posted; sent ones at once.
// The receiver handles them in its event() or customEvent() by checking the event's type against
// PostedMessage::Type().
#pragma once

#include <QEvent>
#include <QObject>

namespace ro730::widgets {

// The first private message number.
inline constexpr int kUserMessage = 0x0400;

class PostedMessage : public QEvent {
 public:
  PostedMessage(int message, long long first, long long second)
      : QEvent(Type()), message_(message), first_(first), second_(second) {}

  static QEvent::Type Type();
  int Message() const { return message_; }
  long long First() const { return first_; }
  long long Second() const { return second_; }

 private:
  int message_;
  long long first_;
  long long second_;
};

// Posts `message` to `receiver` (nothing when it is null).
void PostMessage(QObject* receiver, int message, long long first, long long second);
// Sends `message` to `receiver` and returns once it was handled; false when nobody handled it.
bool SendMessage(QObject* receiver, int message, long long first, long long second);

}  // namespace ro730::widgets
