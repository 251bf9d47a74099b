#pragma once
// Colours as the form and report models keep them: TColor, a 32-bit
// COLORREF ($00BBGGRR) or one of the special codes below, converted to Qt's
// colours only where a widget paints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>

namespace platform::ui {

using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
// No colour: the widget paints no background of its own.
inline constexpr TColor clNone = 0x1FFFFFFF;
// The window background colour (a system colour code).
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;

// True for the system colour codes: $80000000 + index, and $FF000000 +
// index as the form files keep them ($FF000000 itself is no colour).
constexpr bool IsSystemColor(TColor Color) noexcept {
  return (Color & 0xFF000000u) == 0x80000000u || ((Color & 0xFF000000u) == 0xFF000000u && (Color & 0xFFFFFFu) != 0);
}

// An invalid QColor for clNone and for any code with another high byte than
// 0 and $80 (the form model's $FF000000 "no own colour" among them); a system
// colour through the application palette.
QColor ToQColor(TColor Color);
// An invalid or fully transparent colour gives clNone.
TColor FromQColor(const QColor& Color) noexcept;

// A colour constant's name ("clRed"; a system colour's by its index in
// either code, "clWindow" for $80000005 and $FF000005), or "$" and eight
// hexadecimal digits.
std::string ColorName(TColor Color);
// The colour of such a name (case-insensitive; a system colour in the form
// files' $FF0000nn code) or of "$" and hexadecimal digits; none for another text.
std::optional<TColor> ColorFromName(std::string_view Text);

} // namespace platform::ui
