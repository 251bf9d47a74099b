// Private messages are handled from the event loop, after their sender.
#include "platform/ui/PrivateMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace privatemessagestest {

using platform::ui::PrivateMessageEvent;

// Records the private messages it receives.
class Receiver : public QObject {
public:
  // A copy of what one message carried, kept because Qt deletes a posted event once it has been
  // delivered.
  struct TReceived {
    int Message;
    QObject* WParam;
    qintptr LParam;
  };
  std::vector<TReceived> Received;

protected:
  bool event(QEvent* Event) override {
    // Other events go on to QObject. The check also has to come before the cast below, which is
    // valid only for this event type.
    if (Event->type() != PrivateMessageEvent::EventType()) return QObject::event(Event);
    const auto& message = static_cast<PrivateMessageEvent&>(*Event);
    Received.push_back({message.Message(), message.WParam(), message.LParam()});
    return true;
  }
};

TEST(PrivateMessagesTest, MessagesWaitForTheEventLoopAndKeepTheirOrder) {
  Receiver frame;
  QObject window;
  platform::ui::PostPrivateMessage(frame, platform::ui::kMsgCloseWindow, &window);
  platform::ui::PostPrivateMessage(frame, platform::ui::kMsgRunControlAction, &window, 1);
  platform::ui::PostPrivateMessage(frame, platform::ui::kMsgCloseAllWindows);
  EXPECT_TRUE(frame.Received.empty()) << "nothing runs inside the sender's handler";
  // Delivers the frame's queued events at once, so the test needs no running event loop.
  QCoreApplication::sendPostedEvents(&frame);
  ASSERT_EQ(frame.Received.size(), 3u);
  // The numbers themselves are pinned here, so renumbering the constants breaks the test.
  EXPECT_EQ(frame.Received[0].Message, 0x403);
  EXPECT_EQ(frame.Received[0].WParam, &window);
  EXPECT_EQ(frame.Received[1].Message, 0x401);
  EXPECT_EQ(frame.Received[1].LParam, 1);
  EXPECT_EQ(frame.Received[2].Message, 0x402);
  EXPECT_EQ(frame.Received[2].WParam, nullptr);
}

TEST(PrivateMessagesTest, AWindowDestroyedBeforeItsMessageArrivesIsNull) {
  Receiver frame;
  auto* window = new QObject;
  platform::ui::PostPrivateMessage(frame, platform::ui::kMsgCloseWindow, window);
  // The window goes while its message is still queued. The message arrives all the same, with a
  // null pointer in place of a dangling one, so receivers have to check WParam before using it.
  delete window;
  QCoreApplication::sendPostedEvents(&frame);
  ASSERT_EQ(frame.Received.size(), 1u);
  EXPECT_EQ(frame.Received[0].WParam, nullptr);
}

} // namespace privatemessagestest
