#include "designers/inspector/LmxInspectorColors.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/ui/UiColor.h"

namespace designers {

namespace {

// A colour number as objects publish it: unsigned, or the same 32 bits signed.
std::optional<platform::ui::TColor> ColorNumber(const QString& Text) {
  bool isNumber = false;
  const qlonglong value = Text.trimmed().toLongLong(&isNumber);
  if (!isNumber || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<uint32_t>::max())
    return std::nullopt;
  return static_cast<platform::ui::TColor>(value);
}

} // namespace

bool LmxIsColorProperty(const QString& PropName) {
  return PropName == u"Color"_qs || PropName == u"ColorFocused"_qs;
}

QString LmxColorDisplayText(const QString& Stored) {
  const std::optional<platform::ui::TColor> color = ColorNumber(Stored);
  return color ? QString::fromLatin1(platform::ui::ColorName(*color)) : Stored;
}

QString LmxColorStoredText(const QString& Shown) {
  if (ColorNumber(Shown)) return Shown;
  const std::optional<platform::ui::TColor> color = platform::ui::ColorFromName(Shown.trimmed().toStdString());
  return color ? QString::number(*color) : Shown;
}

} // namespace designers
