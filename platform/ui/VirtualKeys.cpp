/*
 * Translates key codes in both directions: ranges that run in parallel are shifted by arithmetic,
 * and the remaining keys are searched in one table. Shortcuts are built on the same translation.
 * The two directions are not exact inverses, because several virtual keys share one Qt key.
 */
#include "platform/ui/VirtualKeys.h"

#include <array>
#include <utility>

namespace platform::ui {

namespace {

// Virtual-key code and Qt key of every key outside the letters, the digits and
// F1 to F24.
constexpr std::array<std::pair<int, int>, 41> kVirtualKeyTable{{
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0C, Qt::Key_Clear},     {0x0D, Qt::Key_Return},
    {0x10, Qt::Key_Shift},     {0x11, Qt::Key_Control},  {0x12, Qt::Key_Alt},       {0x13, Qt::Key_Pause},
    {0x14, Qt::Key_CapsLock},  {0x1B, Qt::Key_Escape},   {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},      {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},        {0x27, Qt::Key_Right},    {0x28, Qt::Key_Down},      {0x29, Qt::Key_Select},
    {0x2A, Qt::Key_Print},     {0x2B, Qt::Key_Execute},  {0x2C, Qt::Key_SysReq},    {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x2F, Qt::Key_Help},     {0x5D, Qt::Key_Menu},      {0x5F, Qt::Key_Sleep},
    {0x90, Qt::Key_NumLock},   {0x91, Qt::Key_ScrollLock},
    // The main keyboard's punctuation before the number pad's, which gives
    // the same Qt keys: a Qt key maps back to the main keyboard's code.
    {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},    {0xBC, Qt::Key_Comma},     {0xBD, Qt::Key_Minus},
    {0xBE, Qt::Key_Period},    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus},      {0x6C, Qt::Key_Comma},
    {0x6D, Qt::Key_Minus},     {0x6E, Qt::Key_Period},   {0x6F, Qt::Key_Slash},
}};

// Both ranges are inclusive and without gaps, which the arithmetic below relies on: 0x87 - 0x70 is
// 23, the distance from F1 to F24.
constexpr int kVkF1 = 0x70;
constexpr int kVkF24 = 0x87;
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkNumpad9 = 0x69;

} // namespace

int QtKeyFromVirtualKey(int VirtualKey) {
  // Only capital letters are codes here: 'a' would be 0x61, which is 1 on the number pad.
  if ((VirtualKey >= '0' && VirtualKey <= '9') || (VirtualKey >= 'A' && VirtualKey <= 'Z')) return VirtualKey;
  // The number pad's digits become plain digits, so 0x65 gives Key_5, and VirtualKeyFromQtKey
  // turns that into 0x35, not 0x65.
  if (VirtualKey >= kVkNumpad0 && VirtualKey <= kVkNumpad9) return Qt::Key_0 + (VirtualKey - kVkNumpad0);
  if (VirtualKey >= kVkF1 && VirtualKey <= kVkF24) return Qt::Key_F1 + (VirtualKey - kVkF1);
  for (const auto& [virtualKey, qtKey] : kVirtualKeyTable)
    if (virtualKey == VirtualKey) return qtKey;
  return 0;
}

int VirtualKeyFromQtKey(int QtKey) {
  if ((QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) || (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)) return QtKey;
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return kVkF1 + (QtKey - Qt::Key_F1);
  // The first match wins, so the order of the rows matters: Key_Minus gives 0xBD, not 0x6D.
  // Asterisk, plus and slash have only a number pad row and give that code.
  for (const auto& [virtualKey, qtKey] : kVirtualKeyTable)
    if (qtKey == QtKey) return virtualKey;
  return 0;
}

QKeySequence ShortcutFromVirtualKey(int VirtualKey, Qt::KeyboardModifiers Modifiers) {
  const int key = QtKeyFromVirtualKey(VirtualKey);
  // Without this check the modifiers would form a shortcut with no key.
  if (key == 0) return {};
  return QKeySequence(QKeyCombination(Modifiers, static_cast<Qt::Key>(key)));
}

} // namespace platform::ui
