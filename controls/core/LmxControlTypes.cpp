/*
 * Translates between the values a form element stores and those the controls work with: frame
 * types, alignments, colours, anchors and lengths. The functions come in pairs, one for each
 * direction, and share no state. Unknown input is not reported but falls to a default or is
 * dropped, so a stored value can come back changed after a read and a write.
 */
#include "controls/core/LmxControlTypes.h"

#include "platform/ui/UiAnchors.h"
#include "platform/ui/UiPpi.h"

namespace controls {

using platform::ui::TUiBorderStyle;
using platform::ui::TUiEditStyle;
using platform::ui::TUiLookKind;

TLmxFrameType FrameCodeToFrameType(int Code) noexcept {
  switch (Code) {
  case 0:
    return TLmxFrameType::ftNone;
  case 5:
    return TLmxFrameType::ftThin;
  case 6:
    return TLmxFrameType::ftThick;
  case 7:
  case 8:
    return TLmxFrameType::ftUnderline;
  case 10:
    return TLmxFrameType::ftFlat;
  case 11:
    return TLmxFrameType::ftUltraFlat;
  default:
    return TLmxFrameType::ftStandard;
  }
}

// Code 8 comes back as 7, and an unlisted code such as 3 reads as ftStandard and comes back as 1.
int FrameTypeToFrameCode(TLmxFrameType Type) noexcept {
  switch (Type) {
  case TLmxFrameType::ftNone:
    return 0;
  case TLmxFrameType::ftThin:
    return 5;
  case TLmxFrameType::ftThick:
    return 6;
  case TLmxFrameType::ftUnderline:
    return 7;
  case TLmxFrameType::ftFlat:
    return 10;
  case TLmxFrameType::ftUltraFlat:
    return 11;
  case TLmxFrameType::ftStandard:
    break;
  }
  return 1;
}

TLmxAlignment AlignmentCodeToAlignment(int Code) noexcept {
  return Code == 1 ? TLmxAlignment::taCenter : Code == 2 ? TLmxAlignment::taRightJustify : TLmxAlignment::taLeftJustify;
}

int AlignmentToAlignmentCode(TLmxAlignment Alignment) noexcept {
  return Alignment == TLmxAlignment::taRightJustify ? 2 : Alignment == TLmxAlignment::taCenter ? 1 : 0;
}

TColor DecodeElementColor(uint32_t Value, bool& NoOwnColor) noexcept {
  // The flag must travel with the colour: the marker itself is replaced by clNone, and
  // EncodeElementColor looks only at the flag to write it back.
  NoOwnColor = Value == kElementNoOwnColor;
  return NoOwnColor ? clNone : Value;
}

uint32_t EncodeElementColor(TColor Color, bool NoOwnColor) noexcept {
  return NoOwnColor ? kElementNoOwnColor : Color;
}

// The flags are mapped one by one: 24 (16 + 8) gives top and left. Other bits are dropped and do
// not come back.
uint8_t ElementAnchorsToAnchors(uint16_t Flags) noexcept {
  using namespace platform::ui;
  uint8_t anchors = 0;
  if ((Flags & 8) != 0) anchors |= kAnchorLeft;
  if ((Flags & 1) != 0) anchors |= kAnchorRight;
  if ((Flags & 16) != 0) anchors |= kAnchorTop;
  if ((Flags & 2) != 0) anchors |= kAnchorBottom;
  return anchors;
}

uint16_t AnchorsToElementAnchors(uint8_t Anchors) noexcept {
  using namespace platform::ui;
  uint16_t flags = 0;
  if ((Anchors & kAnchorLeft) != 0) flags |= 8;
  if ((Anchors & kAnchorRight) != 0) flags |= 1;
  if ((Anchors & kAnchorTop) != 0) flags |= 16;
  if ((Anchors & kAnchorBottom) != 0) flags |= 2;
  return flags;
}

TLmxFrameType GetFrameTypeFromStyle(const TUiEditStyle& Style) noexcept {
  switch (Style.Border) {
  case TUiBorderStyle::None:
    return TLmxFrameType::ftNone;
  case TUiBorderStyle::Single:
    // Thin and underline share the Single border; only the left edge tells them apart.
    return (Style.Edges & platform::ui::kEdgeLeft) != 0 ? TLmxFrameType::ftThin : TLmxFrameType::ftUnderline;
  case TUiBorderStyle::Thick:
    return TLmxFrameType::ftThick;
  case TUiBorderStyle::Flat:
    return TLmxFrameType::ftFlat;
  case TUiBorderStyle::UltraFlat:
    return TLmxFrameType::ftUltraFlat;
  default:
    return TLmxFrameType::ftStandard;
  }
}

void ApplyFrameTypeToStyle(TUiEditStyle& Style, TLmxFrameType Type) noexcept {
  // Resets what an earlier type may have set. If Edges kept kEdgeBottom from an underline, a
  // change to ftThin would read back as ftUnderline.
  Style.Edges = platform::ui::kEdgesAll;
  Style.NativeLook = false;
  Style.Look = TUiLookKind::Standard;
  switch (Type) {
  case TLmxFrameType::ftNone:
    Style.Border = TUiBorderStyle::None;
    break;
  case TLmxFrameType::ftStandard:
    Style.NativeLook = true;
    Style.Border = TUiBorderStyle::ThreeD;
    break;
  case TLmxFrameType::ftThin:
    Style.Border = TUiBorderStyle::Single;
    break;
  case TLmxFrameType::ftThick:
    Style.Border = TUiBorderStyle::Thick;
    break;
  case TLmxFrameType::ftUnderline:
    Style.Border = TUiBorderStyle::Single;
    Style.Edges = platform::ui::kEdgeBottom;
    break;
  case TLmxFrameType::ftFlat:
    Style.Look = TUiLookKind::Flat;
    Style.Border = TUiBorderStyle::Flat;
    break;
  case TLmxFrameType::ftUltraFlat:
    Style.Look = TUiLookKind::UltraFlat;
    Style.Border = TUiBorderStyle::UltraFlat;
    break;
  }
}

// Multiplying before dividing keeps the precision: at 96 pixels per inch 7 units give 672 / 240 =
// 2 pixels, while 96 / 240 first would give 0. Going back, 2 pixels give 480 / 96 = 5 units, so a
// round trip can lose units.
int32_t ScaleX(int32_t Units) { return Units * platform::ui::ScreenPixelsPerInch() / kFormUnitsPerInch; }
int32_t ScaleY(int32_t Units) { return Units * platform::ui::ScreenPixelsPerInch() / kFormUnitsPerInch; }
int32_t UnscaleX(int32_t Pixels) { return Pixels * kFormUnitsPerInch / platform::ui::ScreenPixelsPerInch(); }
int32_t UnscaleY(int32_t Pixels) { return Pixels * kFormUnitsPerInch / platform::ui::ScreenPixelsPerInch(); }

} // namespace controls
