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

// An element's Color of $FF000000 means "no colour of its own", not the
// scroll bar's system colour that the same number names elsewhere.
constexpr platform::ui::TColor kNoOwnColor = 0xFF000000u;

} // namespace

bool LmxIsColorProperty(const QString& PropName) {
  return PropName == u"Color"_qs || PropName == u"ColorFocused"_qs;
}

QString LmxColorDisplayText(const QString& Stored) {
  const std::optional<platform::ui::TColor> color = ColorNumber(Stored);
  if (!color) return Stored;
  if (*color == kNoOwnColor) return u"$FF000000"_qs;
  return QString::fromLatin1(platform::ui::ColorName(*color));
}

QString LmxColorStoredText(const QString& Shown) {
  if (ColorNumber(Shown)) return Shown;
  const QString text = Shown.trimmed();
  const std::optional<platform::ui::TColor> color = platform::ui::ColorFromName(text.toStdString());
  if (!color || (*color == kNoOwnColor && !text.startsWith(u'$'))) return Shown; // clScrollBar has no number here
  return QString::number(*color);
}

} // namespace designers
