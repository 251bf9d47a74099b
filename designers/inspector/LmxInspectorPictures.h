#pragma once
// The picture rows (a button's Glyph): an object publishes the picture as
// a text saying whether it has one and takes a picture file's name as the
// new value. The inspector's own editor picks that file through the dialog
// service; the object reads it and reports a file it cannot read.

#include <optional>

#include <QString>

class QWidget;

namespace designers {

bool LmxIsPictureProperty(const QString& PropName);
// The picture file chosen, or nothing when the dialog was cancelled.
std::optional<QString> LmxChoosePictureFile(QWidget* Parent);

} // namespace designers
