#pragma once
// German shortcut texts of the menu editor ("Strg+N", "Umschalt+F5",
// "Bild auf") over the virtual-key codes and modifier states the shortcut
// definitions store (forms/model/LmxMenuFilter.h).

#include <QString>
#include <QStringList>

#include "forms/model/LmxMenuFilter.h"

namespace designers {

// The text of a key alone ("N", "F1", "Pos1"); empty for 0.
QString LmxKeyText(int VirtualKey);
// The key of a shortcut text, its modifier part dropped; 0 when none.
int LmxKeyOfText(const QString& Text);
QString LmxShortcutText(int VirtualKey, nvx::forms::TShiftState Shift);
// The keys the editor offers: 0-9, A-Z, F1-F12, Ä, Ö, Ü, Esc, Pos1, Ende, Bild auf, Bild ab.
QStringList LmxOfferedKeyTexts();

} // namespace designers
