/*
 * Converts between tool-button pictures and the forms the editor needs: an image taken from a
 * standard button's icon, an icon for the list row, and BMP bytes for storing.
 */
#include "designers/menuedit/LmxMenuEditSupport.h"

#include <QAction>
#include <QBuffer>

#include "designers/menus/LmxMenuUtils.h"
#include "platform/ui/UiText.h"

namespace designers {

using platform::ui::AnsiToQString;

QImage LmxButtonImage(const QAction& Button) {
  return Button.icon().isNull() ? QImage() : Button.icon().pixmap(16, 16).toImage();
}

std::vector<uint8_t> LmxBitmapBytes(const QImage& Image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A buffer has no file name to derive a format from, so the format is named explicitly.
  Image.save(&buffer, "BMP");
  return {bytes.begin(), bytes.end()};
}

QIcon LmxEntryIcon(const TLmxToolButtonEntry& Entry) {
  return Entry.Image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(Entry.Image));
}

// The command text of a standard item or button: a user action's text, else its path.
QString LmxCommandOfStandard(const TLmxMenuCommands& Commands, const QAction& Item) {
  // Tag 0 gives an empty text before any command is looked up.
  if (ItemTag(Item) == 0) return {};
  const QAction* command = ItemCommand(Item);
  if (command != nullptr && ThvUserAction::IsUserAction(*command))
    return AnsiToQString(ThvUserAction::ActionText(*command));
  return Commands.CommandOfItem(Item);
}

} // namespace designers
