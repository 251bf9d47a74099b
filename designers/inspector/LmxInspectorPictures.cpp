/*
 * Recognises the picture property by its published name and asks the user for a file to store in
 * it.
 */
#include "designers/inspector/LmxInspectorPictures.h"

#include "platform/ui/DialogService.h"

namespace designers {

bool LmxIsPictureProperty(const QString& PropName) { return PropName == u"Glyph"_qs; }

std::optional<QString> LmxChoosePictureFile(QWidget* Parent) {
  std::optional<QString> file = platform::ui::DialogService::OpenFileName(
      Parent, u"Bild laden"_qs, u"Bitmaps (*.bmp);;Bilder (*.bmp *.png *.gif *.jpg *.jpeg)"_qs, 1, QString());
  // An empty name counts as cancelled.
  if (file && file->isEmpty()) file.reset();
  return file;
}

} // namespace designers
