#pragma once
// The program's own mark, drawn rather than loaded: a blue rounded square with
// a white "N". Windows without an icon of their own show it.

#include <QColor>
#include <QIcon>

namespace platform::ui {

// The blue of the mark's square.
inline const QColor kApplicationIconBlue{0x1E, 0x5A, 0xC8};

// The mark at 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon ApplicationIcon();

} // namespace platform::ui
