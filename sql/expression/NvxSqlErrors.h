#pragma once
// The engine error numbers the SQL trees raise, and how they raise them.
//
// Every failure of binding or evaluating a tree is an ENvxEngine with an
// engine error number (1 to 188) and the argument of its message; the
// statement layer turns it into the session's error and a result.

#include <cstdint>
#include <string_view>

#include "foundation/NvxMessages.h"

// The numbers NvxErr does not name yet.
namespace NvxSqlErr {
inline constexpr int16_t InvalidCondition = 7;    // "Die Suchbedingung ist ungültig: %s"
inline constexpr int16_t OperatorMismatch = 42;   // "Operator passt nicht zu Operand: %s"
inline constexpr int16_t UnknownError = 52;       // "Unbekannter Fehler: %s"
inline constexpr int16_t InvalidTable = 58;       // "Tabellenname oder -nummer ist ungültig"
inline constexpr int16_t NoValue = 161;           // "Die Auswertung des Ausdrucks liefert keinen Wert"
inline constexpr int16_t NotSupported = 187;      // "Dieses Funktionsmerkmal wird nicht unterstützt"
} // namespace NvxSqlErr

// Raises ENvxEngine with Code and the message argument Text.
[[noreturn]] void NvxRaiseSqlError(int16_t Code, std::u16string_view Text = {});
// Raises the error of a failed value operation: Result is its negated error
// number, Text the operation's argument text.
[[noreturn]] void NvxRaiseResultError(int16_t Result, std::u16string_view Text);
