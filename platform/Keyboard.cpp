/*
 * Keeps the process-wide pointer to the keyboard in use and implements the queue that a host fills
 * by hand. CurrentKeyboard reads the pointer, which starts at a null keyboard, so callers need no
 * null check. KeyboardInstallation swaps it and later restores the earlier one, so nested
 * installations must end in reverse order.
 */
#include "platform/Keyboard.h"

#include <atomic>

namespace platform {
namespace {

class NullKeyboard final : public Keyboard {
public:
  std::optional<KeyMessage> PeekKey() override { return std::nullopt; }
  bool TakeKey(const KeyMessage&) override { return false; }
  bool IsKeyDown(uint16_t) override { return false; }
};

NullKeyboard nullKeyboard;
std::atomic<Keyboard*> installed{&nullKeyboard};

// Compares by content, so a second waiting message with the same number and code passes for the
// one that was peeked.
bool SameMessage(const KeyMessage& A, const KeyMessage& B) {
  return A.Message == B.Message && A.KeyCode == B.KeyCode;
}

} // namespace

void KeyQueue::Post(KeyMessage Message) {
  const std::lock_guard lock(mutex_);
  messages_.push_back(Message);
}

void KeyQueue::SetKeyDown(uint16_t KeyCode, bool Down) {
  const std::lock_guard lock(mutex_);
  if (Down) down_.insert(KeyCode);
  else down_.erase(KeyCode);
}

void KeyQueue::Clear() {
  const std::lock_guard lock(mutex_);
  messages_.clear();
  down_.clear();
}

std::optional<KeyMessage> KeyQueue::PeekKey() {
  const std::lock_guard lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  return messages_.front();
}

bool KeyQueue::TakeKey(const KeyMessage& Expected) {
  const std::lock_guard lock(mutex_);
  // Check and removal share one lock, so of two threads that peeked one message only one removes
  // it.
  if (messages_.empty() || !SameMessage(messages_.front(), Expected)) return false;
  messages_.pop_front();
  return true;
}

bool KeyQueue::IsKeyDown(uint16_t KeyCode) {
  const std::lock_guard lock(mutex_);
  return down_.count(KeyCode) != 0;
}

Keyboard& CurrentKeyboard() noexcept { return *installed.load(std::memory_order_acquire); }

KeyboardInstallation::KeyboardInstallation(Keyboard& Installed) noexcept
    : previous_(installed.exchange(&Installed, std::memory_order_acq_rel)) {}

KeyboardInstallation::~KeyboardInstallation() { installed.store(previous_, std::memory_order_release); }

} // namespace platform
