#pragma once
// The engine error numbers the evaluator raises that foundation/NvxMessages.h
// does not name (the texts are in the engine's message table).

#include <cstdint>

namespace NvxSolverErr {
inline constexpr int16_t OperatorMismatch = 42;   // "Operator passt nicht zu Operand: %s"
inline constexpr int16_t LogicalOperandMissing = 48; // "Logischer Operand fehlt"
inline constexpr int16_t InvalidParameter = 49;   // "Parameter \"%s\" hat einen ungültigen Wert"
inline constexpr int16_t UnknownError = 52;       // "Unbekannter Fehler: %s"
inline constexpr int16_t EqualsMissing = 54;      // "'=' fehlt"
inline constexpr int16_t InvalidTable = 58;       // "Tabellenname oder -nummer ist ungültig"
inline constexpr int16_t ColumnNotFound = 83;     // "Datenfeld nicht gefunden: %s"
inline constexpr int16_t InvalidAccess = 87;      // "Ungültiger Zugriff"
inline constexpr int16_t VariableExpected = 89;   // "Variable erwartet"
inline constexpr int16_t ObjectRequired = 126;    // "Diese Prozedur benötigt ein Objekt, ..."
inline constexpr int16_t UnknownClass = 132;      // "Unbekannte Klasse \"%s\""
inline constexpr int16_t InvalidObject = 133;     // "Ungültige Objekt-Referenz"
inline constexpr int16_t MemberNotFound = 136;    // "Methode oder Eigenschaft \"%s\" nicht gefunden"
inline constexpr int16_t NoWriteRight = 160;      // "Schreibrecht für Tabelle %s fehlt"
inline constexpr int16_t NoValue = 161;           // "Die Auswertung des Ausdrucks liefert keinen Wert"
inline constexpr int16_t UnknownValueType = 164;  // "\"%s\" ist kein bekannter Typ für Variablen und Parameter"
inline constexpr int16_t AutomationFailed = 165;  // "Fehler bei der Ausführung einer OLE-Funktion: %s"
inline constexpr int16_t TooFewArguments = 177;   // "Nicht genügend Argumente für Prozeduraufruf angegeben"
inline constexpr int16_t NotInEditMode = 181;     // "Der Datensatz ist nicht im Editiermodus (rufen Sie NewRec oder ModifyRec auf)"
inline constexpr int16_t NotSupported = 187;      // "Dieses Funktionsmerkmal wird nicht unterstützt"
// Outside the message table: CopyVariable under strict typing with differing kinds.
inline constexpr int16_t CopyKindsDiffer = 212;
// The engine's own error stands: its number and text are taken over.
inline constexpr int16_t EngineError = 9999;
} // namespace NvxSolverErr
