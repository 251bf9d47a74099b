#pragma once
// Small helpers the menu editor's units share: pictures of tool buttons and
// the command text of a standard item.

#include <cstdint>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QString>

#include "designers/menuedit/LmxMenuCommands.h"
#include "designers/menuedit/LmxMenuEditEntries.h"

class QAction;

namespace designers {

// A tool button's picture (16 x 16), or none.
QImage LmxButtonImage(const QAction& Button);
// Image as the bytes of a BMP file.
std::vector<uint8_t> LmxBitmapBytes(const QImage& Image);
QIcon LmxEntryIcon(const TLmxToolButtonEntry& Entry);
// The command text of a standard item or button: a user action's text, else its menu path.
QString LmxCommandOfStandard(const TLmxMenuCommands& Commands, const QAction& Item);

} // namespace designers
