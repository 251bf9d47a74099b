/*
 * Converts font records to Qt fonts and back: the name passes between code page 1252 and UTF-16,
 * and the style bits become Qt's separate flags.
 */
#include "platform/ui/UiFontSpec.h"

#include "foundation/NvxCodePage.h"

namespace platform::ui {

QFont ToQFont(const TUiFontSpec& Spec) {
  const std::u16string name = NvxAnsiToWide(Spec.Name);
  QFont font(QString::fromStdU16String(name));
  // QFont takes only point sizes above zero, so any other size becomes 8 points.
  font.setPointSize(Spec.Size > 0 ? Spec.Size : 8);
  font.setBold((Spec.Style & kFontBold) != 0);
  font.setItalic((Spec.Style & kFontItalic) != 0);
  font.setUnderline((Spec.Style & kFontUnderline) != 0);
  font.setStrikeOut((Spec.Style & kFontStrikeOut) != 0);
  return font;
}

TUiFontSpec FromQFont(const QFont& Font, TColor Color) {
  TUiFontSpec spec;
  spec.Name = NvxWideToAnsi(Font.family().toStdU16String());
  // Qt answers -1 for a font that was sized in pixels.
  spec.Size = Font.pointSize();
  spec.Style = static_cast<uint8_t>((Font.bold() ? kFontBold : 0) | (Font.italic() ? kFontItalic : 0) |
                                    (Font.underline() ? kFontUnderline : 0) |
                                    (Font.strikeOut() ? kFontStrikeOut : 0));
  spec.Color = Color;
  return spec;
}

} // namespace platform::ui
