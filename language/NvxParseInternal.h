#pragma once
// What the compiler's files share and nobody else needs: the engine error
// numbers the compilers give that the foundation does not name, and the
// guard of nesting depth.

#include <cstdint>

#include "foundation/NvxDynArray.h"
#include "language/NvxParse.h"

namespace NvxParseErr {
inline constexpr int16_t NoColumn = 14;             // ""%s" ist kein Datenfeld"
inline constexpr int16_t ModuleNotFound = 20;       // "Modul "%s" nicht gefunden. ..."
inline constexpr int16_t MissingEquals = 54;        // "'=' fehlt"
inline constexpr int16_t TableNotFound = 88;        // "Tabelle "%s" nicht gefunden"
inline constexpr int16_t VariableExpected = 89;     // "Variable erwartet"
inline constexpr int16_t InvalidObject = 133;       // "Ungültige Objekt-Referenz"
inline constexpr int16_t NoValue = 161;             // "Die Auswertung des Ausdrucks liefert keinen Wert"
inline constexpr int16_t WrongColumnType = 162;     // "Das Datenfeld "%s" hat nicht den erforderlichen Typ"
inline constexpr int16_t UnknownVariableType = 164; // ""%s" ist kein bekannter Typ für Variablen und Parameter"
inline constexpr int16_t Ambiguous = 174;           // "Der Bezeichner "%s" ist nicht eindeutig. ..."
inline constexpr int16_t TooFewArguments = 177;     // "Nicht genügend Argumente für Prozeduraufruf angegeben"
inline constexpr int16_t TooManyKeyParts = 75;      // "Ausdrücke und Befehle dürfen nicht länger als 255 Zeichen lang sein"
} // namespace NvxParseErr

// Below this much stack (StackSpaceLeft) a compiler refuses to go deeper.
inline constexpr int32_t kCompileStackReserve = 2000;

inline bool NvxStackIsShort() noexcept { return StackSpaceLeft() < kCompileStackReserve; }

// Counts one level of nesting while it lives.
class TNvxCoreCoder::TDepthGuard {
public:
  explicit TDepthGuard(TNvxCoreCoder& Coder);
  ~TDepthGuard();
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  // Deeper than kMaxCompileDepth, or the stack runs short.
  bool TooDeep() const;

private:
  TNvxCoreCoder& coder_;
};
