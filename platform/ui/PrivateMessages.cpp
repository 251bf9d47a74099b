/*
 * Wraps a message number and its two parameters in a custom Qt event and queues it for one target
 * object.
 */
#include "platform/ui/PrivateMessages.h"

#include <QCoreApplication>

namespace platform::ui {

PrivateMessageEvent::PrivateMessageEvent(int Message, QObject* WParam, qintptr LParam)
    : QEvent(EventType()), message_(Message), wParam_(WParam), lParam_(LParam) {}

QEvent::Type PrivateMessageEvent::EventType() {
  // Registered once, on the first call; later calls return the same number, so receivers can
  // compare against it.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostPrivateMessage(QObject& Target, int Message, QObject* WParam, qintptr LParam) {
  // The event queue takes ownership and deletes the event after delivery, so it must come from the
  // heap.
  QCoreApplication::postEvent(&Target, new PrivateMessageEvent(Message, WParam, LParam));
}

} // namespace platform::ui
