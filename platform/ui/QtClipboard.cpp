/*
 * Passes UTF-16 text between the program and the desktop clipboard, reporting a missing clipboard
 * as false or as no value.
 */
#include "platform/ui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace platform::ui {

bool QtClipboard::SetText(std::u16string_view Text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  // The length goes along, so the view needs no terminating null.
  clipboard->setText(QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
  return true;
}

std::optional<std::u16string> QtClipboard::GetText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
  // Content without text, such as a lone image, gives no value, which is distinct from an empty
  // string.
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text().toStdU16String();
}

} // namespace platform::ui
