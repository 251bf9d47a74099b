#pragma once
// The engine's and the language's keyboard (platform/Keyboard.h) over the
// desktop's key events: while a program runs, the keys pressed in any window
// of the application wait in its queue as key-down, character and key-up
// messages with their virtual-key codes; whether a key is down follows every
// press and release, the modifiers the toolkit's own state. Outside a run the
// keys are the windows' alone and nothing is queued.

#include <memory>

#include "platform/Keyboard.h"

class QObject;

namespace platform::ui {

// Needs the application object for as long as it lives.
class QtKeyboard final : public Keyboard {
public:
  QtKeyboard();
  ~QtKeyboard() override;
  QtKeyboard(const QtKeyboard&) = delete;
  QtKeyboard& operator=(const QtKeyboard&) = delete;

  std::optional<KeyMessage> PeekKey() override { return queue_.PeekKey(); }
  bool TakeKey(const KeyMessage& Expected) override { return queue_.TakeKey(Expected); }
  bool IsKeyDown(uint16_t KeyCode) override;

private:
  class TKeyFilter;
  KeyQueue queue_;
  std::unique_ptr<QObject> filter_;
};

} // namespace platform::ui
