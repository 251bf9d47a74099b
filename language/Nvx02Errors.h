#pragma once
// The engine error numbers that the language core reports by name. Results
// carry them negated where an operation says so; the texts are in the
// engine's message table (foundation/NvxMessages.h).

#include <cstdint>

namespace NvxErr {
inline constexpr int16_t IncompleteExpression = 41; // "Ausdruck nicht vollständig"
inline constexpr int16_t OutOfRange = 43;           // "Der Wert ist außerhalb des erlaubten Bereichs"
inline constexpr int16_t TypeMismatch = 44;         // "Typen stimmen nicht überein: %s"
inline constexpr int16_t NotAllowedHere = 45;       // "Die Zeichenfolge "%s" ist hier nicht erlaubt"
inline constexpr int16_t InvalidNumber = 46;        // ""%s" ist keine gültige Zahl"
inline constexpr int16_t UnknownIdentifier = 50;    // "Unbekannter Bezeichner "%s""
inline constexpr int16_t NumberExpected = 55;       // "Zahl erwartet"
inline constexpr int16_t Expected = 56;             // ""%s" erwartet"
inline constexpr int16_t TooLong = 60;              // "Der Ausdruck ist zu lang oder enthält zu viele verschachtelte Ebenen"
inline constexpr int16_t DeclarationSyntax = 102;   // ""endproc" erwartet", the declaration parser's syntax error
inline constexpr int16_t InvalidDate = 137;         // ""%s" ist kein gültiges Datum"
inline constexpr int16_t InvalidTime = 140;         // ""%s" ist keine gültige Zeitangabe"
inline constexpr int16_t InvalidTimeStamp = 158;    // ""%s" ist kein gültiger Zeitstempel"
inline constexpr int16_t DivisionByZero = 178;      // "Division durch 0"
} // namespace NvxErr
