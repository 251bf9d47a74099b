#pragma once
// The small types every form control shares: frame types and the element
// frame codes, alignment codes, the element colour code, anchor flags, form
// units and their conversion to screen pixels.

#include <cstdint>

#include "platform/ui/UiColor.h"
#include "platform/ui/UiEditStyle.h"

namespace controls {

using platform::ui::TColor;
using platform::ui::clNone;

enum class TLmxFrameType : uint8_t { ftNone, ftStandard, ftThin, ftThick, ftUnderline, ftFlat, ftUltraFlat };
enum class TLmxAlignment : uint8_t { taLeftJustify, taCenter, taRightJustify };
enum class TLmxActionType : uint8_t { atMacro, atUrl };

// Frame codes: 0 none, 5 thin, 6 thick, 7 and 8 underline, 10 flat, 11
// ultra-flat; every other code standard (written as 1).
TLmxFrameType FrameCodeToFrameType(int Code) noexcept;
int FrameTypeToFrameCode(TLmxFrameType Type) noexcept;
// Alignment codes: 1 centred, 2 right, every other left.
TLmxAlignment AlignmentCodeToAlignment(int Code) noexcept;
int AlignmentToAlignmentCode(TLmxAlignment Alignment) noexcept;

// The element colour $FF000000: no colour of the element's own.
inline constexpr uint32_t kElementNoOwnColor = 0xFF000000u;
TColor DecodeElementColor(uint32_t Value, bool& NoOwnColor) noexcept;
uint32_t EncodeElementColor(TColor Color, bool NoOwnColor) noexcept;

// Element anchor bits: 8 left, 1 right, 16 top, 2 bottom.
uint8_t ElementAnchorsToAnchors(uint16_t Flags) noexcept;
uint16_t AnchorsToElementAnchors(uint8_t Anchors) noexcept;

// The frame type kept in an edit style, and back.
TLmxFrameType GetFrameTypeFromStyle(const platform::ui::TUiEditStyle& Style) noexcept;
void ApplyFrameTypeToStyle(platform::ui::TUiEditStyle& Style, TLmxFrameType Type) noexcept;

// Form units (1/240 inch) and screen pixels, at the screen's pixels per inch
// (platform/ui/UiPpi.h), 32-bit products truncated toward zero.
inline constexpr int32_t kFormUnitsPerInch = 240;
int32_t ScaleX(int32_t Units);
int32_t ScaleY(int32_t Units);
int32_t UnscaleX(int32_t Pixels);
int32_t UnscaleY(int32_t Pixels);

} // namespace controls
