#pragma once
// A font as the form model keeps it (name, size in points, style bits,
// colour) and its conversion to Qt's font, so that a font set on a control
// reads back exactly as it was set.

#include <cstdint>
#include <string>

#include <QFont>

#include "platform/ui/UiColor.h"

namespace platform::ui {

inline constexpr uint8_t kFontBold = 1;
inline constexpr uint8_t kFontItalic = 2;
inline constexpr uint8_t kFontUnderline = 4;
inline constexpr uint8_t kFontStrikeOut = 8;

struct TUiFontSpec {
  std::string Name = "Arial"; // code page 1252
  int32_t Size = 8;           // points
  uint8_t Style = 0;          // kFont* bits
  TColor Color = clWindowText;
  bool operator==(const TUiFontSpec&) const = default;
};

QFont ToQFont(const TUiFontSpec& Spec);
// Colour is not part of a QFont: it is taken from Color.
TUiFontSpec FromQFont(const QFont& Font, TColor Color);

} // namespace platform::ui
