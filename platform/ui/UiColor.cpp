#include "platform/ui/UiColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform::ui {

namespace {

QColor UiSystemColor(uint32_t Index) {
  const QPalette palette = QGuiApplication::palette();
  switch (Index) {
  case 5: // window
    return palette.color(QPalette::Base);
  case 8: // window text
    return palette.color(QPalette::Text);
  case 15: // button face
    return palette.color(QPalette::Button);
  case 18: // button text
    return palette.color(QPalette::ButtonText);
  default:
    return palette.color(QPalette::Window);
  }
}

} // namespace

QColor ToQColor(TColor Color) {
  if (IsSystemColor(Color)) {
    return UiSystemColor(Color & 0xFFu);
  }
  if ((Color & 0xFF000000u) != 0) {
    return QColor();
  }
  return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                static_cast<int>((Color >> 16) & 0xFF));
}

TColor FromQColor(const QColor& Color) noexcept {
  if (!Color.isValid() || Color.alpha() == 0) {
    return clNone;
  }
  return static_cast<TColor>(Color.red()) | (static_cast<TColor>(Color.green()) << 8) |
         (static_cast<TColor>(Color.blue()) << 16);
}

} // namespace platform::ui
