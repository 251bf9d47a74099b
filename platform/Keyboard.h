#pragma once
// The keyboard as the engine and the language see it: a queue of waiting key
// messages (the Windows message numbers 0x100 to 0x109 and virtual-key codes,
// which programs compare) and the state of keys at the moment of asking.
//
// The application environment installs the keyboard of its window system;
// until one is installed the null keyboard answers: no key waits, no key is
// down. KeyQueue is a keyboard that a host (or a test) fills by hand.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

namespace platform {

inline constexpr uint16_t WM_KEYDOWN = 0x100;
inline constexpr uint16_t WM_KEYUP = 0x101;
inline constexpr uint16_t WM_CHAR = 0x102;
inline constexpr uint16_t WM_KEYLAST = 0x109;
inline constexpr uint16_t VK_CONTROL = 0x11;

struct KeyMessage {
  uint16_t Message = WM_KEYDOWN;  // 0x100 to 0x109
  uint16_t KeyCode = 0;           // virtual-key code, or the character for WM_CHAR
};

class Keyboard {
public:
  virtual ~Keyboard() = default;
  // The first waiting key message; it stays in the queue.
  virtual std::optional<KeyMessage> PeekKey() = 0;
  // Removes the first waiting key message when it still equals Expected
  // (another thread may have taken it meanwhile); true when removed.
  virtual bool TakeKey(const KeyMessage& Expected) = 0;
  // Whether a key is held down now.
  virtual bool IsKeyDown(uint16_t KeyCode) = 0;
};

// A keyboard fed by hand; safe to feed from another thread.
class KeyQueue final : public Keyboard {
public:
  void Post(KeyMessage Message);
  void SetKeyDown(uint16_t KeyCode, bool Down);
  void Clear();

  std::optional<KeyMessage> PeekKey() override;
  bool TakeKey(const KeyMessage& Expected) override;
  bool IsKeyDown(uint16_t KeyCode) override;

private:
  std::mutex mutex_;
  std::deque<KeyMessage> messages_;
  std::set<uint16_t> down_;
};

// The installed keyboard (the null keyboard when none is installed).
Keyboard& CurrentKeyboard() noexcept;

// Installs a keyboard for the lifetime of this object and puts the previous
// one back afterwards. Install while no other thread asks the keyboard.
class KeyboardInstallation {
public:
  explicit KeyboardInstallation(Keyboard& Installed) noexcept;
  ~KeyboardInstallation();
  KeyboardInstallation(const KeyboardInstallation&) = delete;
  KeyboardInstallation& operator=(const KeyboardInstallation&) = delete;

private:
  Keyboard* previous_;
};

} // namespace platform
