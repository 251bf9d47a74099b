#pragma once
// The form-stream versions at which a field was added; a reader of an older
// version gives the field its default instead (doc/formats/form-file.md).

#include <cstdint>

namespace nvx::forms::versions {

inline constexpr int16_t kInputMasksConverted = 43;  // at or below: old masks, swapped yes/no alignment
inline constexpr int16_t kAnchorsStored = 45;        // also input-field Comment, LookupFilter, LookupIndexName
inline constexpr int16_t kMemoPlainText = 46;
inline constexpr int16_t kElementsInPage = 48;       // also connection-field GridColor
inline constexpr int16_t kPageControlShowTabs = 49;
inline constexpr int16_t kConnectionMaster = 50;     // MasterName and action
inline constexpr int16_t kTimerEnabled = 51;
inline constexpr int16_t kVisibleStored = 53;
inline constexpr int16_t kLogoExtension = 54;
inline constexpr int16_t kColorFocused = 55;         // input and memo fields; memo WantReturns
inline constexpr int16_t kPageControlAlignClient = 56;
inline constexpr int16_t kSortOrderBox = 57;         // also: empty MasterName read as "Form" below
inline constexpr int16_t kPageControlTabFont = 58;

} // namespace nvx::forms::versions
