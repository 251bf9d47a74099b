#pragma once
// The edit styles our widgets paint from (no style sheets): one style per
// state, normal, focused, disabled and hot (under the mouse). Colours, fonts
// and frames read back exactly as they were set.

#include <cstdint>

#include <QRect>

#include "platform/ui/UiColor.h"
#include "platform/ui/UiFontSpec.h"

class QPainter;

namespace platform::ui {

enum class TUiBorderStyle : uint8_t { None, Single, Thick, Flat, ThreeD, UltraFlat, Office };
enum class TUiLookKind : uint8_t { Standard, Flat, UltraFlat, Office };

// Edges a single border draws.
inline constexpr uint8_t kEdgeLeft = 1;
inline constexpr uint8_t kEdgeTop = 2;
inline constexpr uint8_t kEdgeRight = 4;
inline constexpr uint8_t kEdgeBottom = 8;
inline constexpr uint8_t kEdgesAll = kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom;

struct TUiEditStyle {
  TColor Color = clWindow;
  TUiFontSpec Font;
  TUiBorderStyle Border = TUiBorderStyle::ThreeD;
  uint8_t Edges = kEdgesAll;
  TUiLookKind Look = TUiLookKind::Standard;
  bool NativeLook = false;
  TColor BorderColor = clBlack;
  bool operator==(const TUiEditStyle&) const = default;
};

enum class TUiEditState : uint8_t { Normal, Focused, Disabled, Hot };

struct TUiEditStyles {
  TUiEditStyle Normal;
  TUiEditStyle Focused;
  TUiEditStyle Disabled;
  TUiEditStyle Hot;

  const TUiEditStyle& For(TUiEditState State) const noexcept;
  // Copies the normal style's border (style, edges, look) to the other three.
  void CopyBorderToOthers() noexcept;
};

// The width in pixels the border takes on each side.
int BorderWidth(const TUiEditStyle& Style) noexcept;
// Fills Rect with the style's colour (none for clNone), then draws its border.
void PaintEditStyle(QPainter& Painter, const QRect& Rect, const TUiEditStyle& Style);

} // namespace platform::ui
