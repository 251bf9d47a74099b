#pragma once
// The members of the miscellaneous built-ins (group 207), listed by the file
// that holds them; NvxBuiltinMisc.cpp dispatches on the function number. A
// member reads its own arguments and computes once all of them were read.

#include <cstdint>
#include <span>

#include "foundation/NvxVariant.h"
#include "language/builtins/NvxBuiltinMiscCall.h"

using TNvxMiscMember = void (*)(TNvxMiscCall& Call, TNvxVariant& Value);

struct TNvxMiscEntry {
  uint8_t Number;
  TNvxMiscMember Run;
};

// Texts (NvxBuiltinMiscTexts.cpp).
std::span<const TNvxMiscEntry> NvxMiscTextMembers();
// Bits and rounding (NvxBuiltinMiscNumbers.cpp).
std::span<const TNvxMiscEntry> NvxMiscNumberMembers();
// Arrays and values (NvxBuiltinArrays.cpp).
std::span<const TNvxMiscEntry> NvxMiscArrayMembers();
// Blob columns (NvxBuiltinBlobs.cpp).
std::span<const TNvxMiscEntry> NvxMiscBlobMembers();
// Memo columns, programs and sums over columns (NvxBuiltinMemos.cpp).
std::span<const TNvxMiscEntry> NvxMiscMemoMembers();
// BitAnd (68), BitAndNot (70) or BitOr (71) of two Bit arrays, the first
// changed in place (NvxBuiltinArrays.cpp).
void NvxMiscBitArrays(TNvxMiscCall& Call, uint8_t Number, TNvxVariant& Value);
// MarkRel and RelIndex on link tables (NvxBuiltinMiscLinks.cpp).
std::span<const TNvxMiscEntry> NvxMiscLinkMembers();
// Session, host, clock, clipboard and objects (NvxBuiltinMiscSession.cpp).
std::span<const TNvxMiscEntry> NvxMiscSessionMembers();

// Texts longer than this are refused with 99 instead of exhausting memory.
inline constexpr int64_t kNvxMiscMaxTextLength = int64_t{1} << 26;
