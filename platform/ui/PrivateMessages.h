#pragma once
// The private window messages of the environment, as queued events: a window
// posts one to itself or to the frame, and it is handled from the event loop,
// after the handler that posted it has returned, so that no window is closed
// or rebuilt inside its own event handler. The receiver handles
// PrivateMessageEvent in its event().
//
// The word parameter is an object; when that object is destroyed before the
// message is handled, the receiver sees null instead of a dangling pointer.

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace platform::ui {

// The frame's messages, and the data window's own 0x401.
inline constexpr int kMsgStartUp = 0x401;
inline constexpr int kMsgRunControlAction = 0x401;
inline constexpr int kMsgCloseAllWindows = 0x402;
inline constexpr int kMsgCloseWindow = 0x403;
inline constexpr int kMsgFocusSourceEditor = 0x404;

class PrivateMessageEvent : public QEvent {
public:
  PrivateMessageEvent(int Message, QObject* WParam, qintptr LParam);

  // The event type of every private message.
  static QEvent::Type EventType();

  int Message() const noexcept { return message_; }
  QObject* WParam() const noexcept { return wParam_.data(); }
  qintptr LParam() const noexcept { return lParam_; }

private:
  int message_;
  QPointer<QObject> wParam_;
  qintptr lParam_;
};

// Queues the message for Target; it is handled when the event loop next runs.
void PostPrivateMessage(QObject& Target, int Message, QObject* WParam = nullptr, qintptr LParam = 0);

} // namespace platform::ui
