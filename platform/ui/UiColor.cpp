/*
 * Converts TColor codes to and from Qt's colours and to and from text. System colours come in two
 * encodings, with high byte $80 or $FF; the name table holds the second, so ColorName first brings
 * a code into that form. ToQColor resolves system colours through the application palette, while
 * the names depend on the table alone.
 */
#include "platform/ui/UiColor.h"

#include <charconv>
#include <cstdio>

#include <QGuiApplication>
#include <QPalette>

namespace platform::ui {

namespace {

struct TColorName {
  TColor Color;
  const char* Name;
};

// Searched from the top in both directions. Plain colours have red in the lowest byte, so 0x000080
// is a dark red and 0x800000 a dark blue. The entry 0xFF000000 has a name here, although
// IsSystemColor excludes it and ToQColor gives an invalid colour for it.
constexpr TColorName kColorNames[] = {
    {0x000000, "clBlack"},   {0x000080, "clMaroon"},  {0x008000, "clGreen"},   {0x008080, "clOlive"},
    {0x800000, "clNavy"},    {0x800080, "clPurple"},  {0x808000, "clTeal"},    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},  {0x0000FF, "clRed"},     {0x00FF00, "clLime"},    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},    {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},    {0xFFFFFF, "clWhite"},
    {0xFF000000, "clScrollBar"}, {0xFF000001, "clBackground"}, {0xFF000002, "clActiveCaption"},
    {0xFF000003, "clInactiveCaption"}, {0xFF000004, "clMenu"}, {0xFF000005, "clWindow"},
    {0xFF000006, "clWindowFrame"}, {0xFF000007, "clMenuText"}, {0xFF000008, "clWindowText"},
    {0xFF000009, "clCaptionText"}, {0xFF00000A, "clActiveBorder"}, {0xFF00000B, "clInactiveBorder"},
    {0xFF00000C, "clAppWorkSpace"}, {0xFF00000D, "clHighlight"}, {0xFF00000E, "clHighlightText"},
    {0xFF00000F, "clBtnFace"}, {0xFF000010, "clBtnShadow"}, {0xFF000011, "clGrayText"},
    {0xFF000012, "clBtnText"}, {0xFF000013, "clInactiveCaptionText"}, {0xFF000014, "clBtnHighlight"},
    {0xFF000015, "cl3DDkShadow"}, {0xFF000016, "cl3DLight"}, {0xFF000017, "clInfoText"},
    {0xFF000018, "clInfoBk"}, {0x1FFFFFFF, "clNone"}, {0x20000000, "clDefault"},
};

// A system colour in the $80000000 code as the form files keep it ($FF000000 + index).
constexpr TColor FileColorCode(TColor Color) noexcept {
  // $80000005 becomes $FF000005; codes with another high byte, clNone among them, pass unchanged.
  return (Color & 0xFF000000u) == 0x80000000u ? (Color & 0xFFFFFFu) | 0xFF000000u : Color;
}

// Folds only the letters A to Z, independently of the locale.
bool SameLetters(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

// Four indices have a palette role of their own; the others share the Window colour. The palette
// is fetched on each call, so a changed one shows at the next conversion.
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
  // Must come before the high-byte test, which would reject every system code. The low byte is the
  // index: $8000000F gives 15, the button face.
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
  // Only full transparency counts as no colour; a partial alpha is dropped below and the colour
  // becomes opaque.
  if (!Color.isValid() || Color.alpha() == 0) {
    return clNone;
  }
  // Pure blue, with red 0, green 0 and blue 255, becomes 0xFF0000.
  return static_cast<TColor>(Color.red()) | (static_cast<TColor>(Color.green()) << 8) |
         (static_cast<TColor>(Color.blue()) << 16);
}

std::string ColorName(TColor Color) {
  const TColor code = FileColorCode(Color);
  for (const TColorName& entry : kColorNames)
    if (entry.Color == code) return entry.Name;
  char text[16];
  // Prints the code as it was given, not the converted one: $80000063, which has no name, keeps
  // its $80. The text takes 10 bytes with its terminator.
  std::snprintf(text, sizeof text, "$%08X", Color);
  return text;
}

std::optional<TColor> ColorFromName(std::string_view Text) {
  if (Text.size() > 1 && Text.front() == '$') {
    TColor color = 0;
    const char* end = Text.data() + Text.size();
    const auto [last, error] = std::from_chars(Text.data() + 1, end, color, 16);
    // The digits must fill the whole text and fit 32 bits: "$12G" and "$1FFFFFFFF" both give no
    // colour.
    if (error == std::errc() && last == end) return color;
    return std::nullopt;
  }
  // "clBtnFace" yields 0xFF00000F, which differs from the constant clBtnFace, so compare system
  // colours by index or by name.
  for (const TColorName& entry : kColorNames)
    if (SameLetters(entry.Name, Text)) return entry.Color;
  return std::nullopt;
}

} // namespace platform::ui
