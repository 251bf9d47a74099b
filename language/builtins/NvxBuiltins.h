#pragma once
// The built-in functions of six groups of the reserved-word table: dates and
// times (group 200, NvxBuiltinDates.cpp), one text (201, NvxBuiltinTexts.cpp),
// two texts (206, NvxBuiltinTexts.cpp), one number (202,
// NvxBuiltinNumbers.cpp), tables, records and marks (203,
// NvxBuiltinTables.h) and the miscellaneous ones (207, NvxBuiltinMisc.h). The evaluator meets the group byte and hands over;
// the group reads the function number and its arguments from the code and
// leaves the result in Value. A number without a member leaves Value as it was.
//
// Actions (files, directories, environment, keyboard, host) happen only in the
// run pass with actions allowed; otherwise a member yields its neutral value.
// Errors go into the evaluator's error state like every other operand's.

#include <cstdint>

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxBuiltinCall.h"
#include "language/lexicon/Nvx02CodeBytes.h"

// The byte each argument reader of TNvxBuiltinCall expects: "(" before the
// first argument, "," before each further one.
namespace NvxBuiltinArgument {
inline constexpr uint8_t kOpen = NvxCode::Open;
inline constexpr uint8_t kNext = NvxCode::And;
} // namespace NvxBuiltinArgument

void NvxEvalDateTimeFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalTextFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalTwoTextFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalNumericFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalTableFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalMiscFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
// The pure members of groups 201 and 206 (no action, no failure); null for the others.
TNvxPureTextFunction NvxPureTextFunction(uint8_t Number) noexcept;
TNvxPureTwoTextFunction NvxPureTwoTextFunction(uint8_t Number) noexcept;
// Of those, the ones whose second text may be left out.
bool NvxSecondTextOptional(uint8_t Number) noexcept;
// The members of group 207 whose arguments the decoded form gives: every
// member (an array named whole as its number, a column as its field or link
// path).
bool NvxMiscDecodable(uint8_t Number) noexcept;
// The members that act only past their closing bracket and may ask whether
// they may act before reading all their arguments: the table group, the
// miscellaneous members of arrays (TNvxBuiltinCallState::ActsAfterClose).
bool NvxActsAfterClose(uint8_t Group, uint8_t Number) noexcept;

// Installs the groups above with the evaluator (the language's start-up), and takes them out again.
void NvxRegisterBuiltins() noexcept;
void NvxUnregisterBuiltins() noexcept;
