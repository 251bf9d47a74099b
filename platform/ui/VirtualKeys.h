#pragma once
// Windows virtual-key codes, in which forms store their shortcuts, and Qt's
// keys. Letters and digits are their ASCII codes in both; the rest comes from
// one table. A code without a Qt key gives 0, and the other way round.

#include <QKeySequence>
#include <Qt>

namespace platform::ui {

int QtKeyFromVirtualKey(int VirtualKey);
int VirtualKeyFromQtKey(int QtKey);
// The shortcut of a virtual key with modifiers; empty for a code without a key.
QKeySequence ShortcutFromVirtualKey(int VirtualKey, Qt::KeyboardModifiers Modifiers);

} // namespace platform::ui
