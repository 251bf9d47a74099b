/*
 * Watches the key events of the whole application and mirrors them into a KeyQueue. The filter
 * keeps the down state of keys current at all times but posts messages only while the UI pump
 * reports a run. Events are passed on afterwards, so widgets still receive their keys. PeekKey and
 * TakeKey read the queue alone, whereas IsKeyDown also asks the toolkit about modifiers.
 */
#include "platform/ui/QtKeyboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>

#include "platform/ui/VirtualKeys.h"
#include "runtime/host/NvxUiPump.h"

namespace platform::ui {

namespace {

constexpr uint16_t kShiftKey = 0x10;
constexpr uint16_t kAltKey = 0x12;

} // namespace

// Refers to the owner's queue and must not outlive it: queue_ is declared before filter_ in
// QtKeyboard and so is destroyed after it.
class QtKeyboard::TKeyFilter final : public QObject {
public:
  explicit TKeyFilter(KeyQueue& Queue) : queue_(Queue) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type type = Event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
      Record(static_cast<const QKeyEvent&>(*Event), type == QEvent::KeyPress);
    return QObject::eventFilter(Watched, Event);
  }

private:
  void Record(const QKeyEvent& Event, bool Pressed) {
    // The toolkit delivers an event to each widget up the parent chain that
    // passes it on: one press is recorded once.
    if (Event.timestamp() == lastTimestamp_ && Event.key() == lastKey_ && Pressed == lastPressed_) return;
    lastTimestamp_ = Event.timestamp();
    lastKey_ = Event.key();
    lastPressed_ = Pressed;
    // The modifiers held with this key (also those pressed outside).
    queue_.SetKeyDown(kShiftKey, Event.modifiers().testFlag(Qt::ShiftModifier));
    queue_.SetKeyDown(VK_CONTROL, Event.modifiers().testFlag(Qt::ControlModifier));
    queue_.SetKeyDown(kAltKey, Event.modifiers().testFlag(Qt::AltModifier));
    const auto code = static_cast<uint16_t>(VirtualKeyFromQtKey(Event.key()));
    // A key without a virtual-key code has still refreshed the modifiers above, but leaves no
    // state or message of its own.
    if (code == 0) return;
    // Auto-repeat can arrive as pairs of release and press; leaving it out keeps a held key down
    // throughout. During a run the repeats are still posted below.
    if (!Event.isAutoRepeat()) queue_.SetKeyDown(code, Pressed);
    if (!NvxUiPumpRunning()) return;
    queue_.Post({Pressed ? WM_KEYDOWN : WM_KEYUP, code});
    // The character follows its key-down message and is the first UTF-16 unit of the text; keys
    // that produce no text post none.
    if (Pressed && !Event.text().isEmpty()) queue_.Post({WM_CHAR, static_cast<uint16_t>(Event.text().at(0).unicode())});
  }

  KeyQueue& queue_;
  quint64 lastTimestamp_ = 0;
  int lastKey_ = 0;
  bool lastPressed_ = false;
};

QtKeyboard::QtKeyboard() : filter_(std::make_unique<TKeyFilter>(queue_)) {
  // Installed on the application object, the filter sees an event before the widget it is meant
  // for.
  QCoreApplication::instance()->installEventFilter(filter_.get());
}

// Defined here because the header only forward-declares QObject, whose full type is needed to
// delete the filter. Deleting it also takes it off the application.
QtKeyboard::~QtKeyboard() = default;

bool QtKeyboard::IsKeyDown(uint16_t KeyCode) {
  if (queue_.IsKeyDown(KeyCode)) return true;
  // A modifier pressed since the last key event.
  const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
  switch (KeyCode) {
  case kShiftKey: return modifiers.testFlag(Qt::ShiftModifier);
  case VK_CONTROL: return modifiers.testFlag(Qt::ControlModifier);
  case kAltKey: return modifiers.testFlag(Qt::AltModifier);
  default: return false;
  }
}

} // namespace platform::ui
