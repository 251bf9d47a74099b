#pragma once
// The engine interface's numbers the data-set units pass and test for
// (api/cursor/NvxEngCursor.h, api/record/NvxEngRecord.h).

#include <cstdint>

namespace nvx::dataset {

// Results.
inline constexpr int32_t kNoRecord = -11;
inline constexpr int32_t kUnknownColumn = -10;
// The longest text of a link column.
inline constexpr int32_t kLinkTextLength = 255;

// Flags of NvxCursorMarkMatching: an action, then options.
inline constexpr int16_t kMarkMatches = 1;
inline constexpr int16_t kFindFirst = 4;
inline constexpr int16_t kFindAndMove = 5;
inline constexpr int16_t kIgnoreCase = 0x10;
inline constexpr int16_t kPartialTexts = 0x20;

} // namespace nvx::dataset
