#pragma once
// The engine's error numbers (1 to 188) and their German message texts.
//
// Engine functions report an error as the negated number in a signed 16-bit
// result; the texts turn a number and its argument into what the user reads.
// Texts are code page 1252 (the engine's single-byte text) and at most 255
// bytes; each is a pattern with at most one placeholder "%s" for the error's
// argument. For a terminal or an exception message, NvxAnsiToUtf8 of the
// formatted text (foundation/NvxCodePage.h) gives the UTF-8 form.
//
// The table is process-wide. It holds the built-in texts from its first use
// on, and is only changed through NvxSetEngineMessage, NvxLoadEngineMessages
// and NvxFreeEngineMessages, which belong to start-up and shut-down: call them
// while no other thread reads the table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kNvxEngineMessageCount = 188; // slots 1..188

// Engine error numbers that the engine's units and the language core raise by
// name; the text of each is in the table. Results carry them negated where an
// operation says so.
namespace NvxErr {
inline constexpr int16_t OpenFile = 1;                  // "Kann Datei "%s" nicht öffnen"
inline constexpr int16_t ReadFile = 2;                  // "Fehler beim Lesen aus Datei "%s""
inline constexpr int16_t WriteFile = 3;                 // "Fehler beim Schreiben in Datei "%s""
inline constexpr int16_t CloseFile = 10;                // "Fehler beim Schließen der Datei "%s""
inline constexpr int16_t IndexInfoTooLarge = 11;        // "Index-Information zu groß"
inline constexpr int16_t RecordNotFound = 19;           // "Datensatz nicht gefunden"
inline constexpr int16_t ModuleNotFound = 20;           // "Modul "%s" nicht gefunden. ..."
inline constexpr int16_t SyntaxError = 25;              // "Syntax-Fehler im Ausdruck "%s""
inline constexpr int16_t WrongProgramVersion = 29;      // "Falsche Programmversion"
inline constexpr int16_t FileNotFound = 37;             // "Datei nicht gefunden oder Zugriff verweigert: "%s""
inline constexpr int16_t InvalidCredentials = 38;       // "Die angegebenen Zugangsdaten sind ungültig"
inline constexpr int16_t IncompleteExpression = 41;     // "Ausdruck nicht vollständig"
inline constexpr int16_t OutOfRange = 43;               // "Der Wert ist außerhalb des erlaubten Bereichs"
inline constexpr int16_t TypeMismatch = 44;             // "Typen stimmen nicht überein: %s"
inline constexpr int16_t NotAllowedHere = 45;           // "Die Zeichenfolge "%s" ist hier nicht erlaubt"
inline constexpr int16_t InvalidNumber = 46;            // ""%s" ist keine gültige Zahl"
inline constexpr int16_t UnknownIdentifier = 50;        // "Unbekannter Bezeichner "%s""
inline constexpr int16_t ArrayExpected = 51;            // "Array-Variable erwartet"
inline constexpr int16_t TooManyVariables = 53;         // "Zu viele Variablen"
inline constexpr int16_t NumberExpected = 55;           // "Zahl erwartet"
inline constexpr int16_t Expected = 56;                 // ""%s" erwartet"
inline constexpr int16_t TooManyColumns = 59;           // "Anzahl der Tabellenspalten überschreitet 1000 ..."
inline constexpr int16_t TooLong = 60;                  // "Der Ausdruck ist zu lang oder enthält zu viele verschachtelte Ebenen"
inline constexpr int16_t TooManyIndexParts = 61;        // "Hierarchischer Index hat zu viele Ebenen ..."
inline constexpr int16_t BadRange = 70;                 // "Ungültige Bereichs-Überprüfung"
inline constexpr int16_t DuplicateName = 71;            // "Bezeichner "%s" ist doppelt definiert"
inline constexpr int16_t TableFileExists = 72;          // "Tabellen-Datei "%s" existiert bereits"
inline constexpr int16_t TooManyLinks = 73;             // "Tabelle kann bis zu 9 indizierte Koppelfelder enthalten"
inline constexpr int16_t IndexOutOfRange = 81;          // "Der Wert ist außerhalb des zugelassenen Bereichs"
inline constexpr int16_t NotAllowedCommand = 82;        // "Der Befehl "%s" darf hier nicht benutzt werden"
inline constexpr int16_t IndexWrite = 90;               // "Fehler beim Schreiben in den Index"
inline constexpr int16_t IndexRead = 91;                // "Fehler beim Lesen aus dem Index "%s""
inline constexpr int16_t BadIndexDefinition = 98;       // "Fehlerhafte Indexdefinition "%s""
inline constexpr int16_t OutOfMemory = 99;              // "Speicher reicht nicht aus"
inline constexpr int16_t DeclarationSyntax = 102;       // ""endproc" erwartet", the declaration parser's syntax error
inline constexpr int16_t TableLocked = 104;             // "Tabelle ist von einer anderen Sitzung gesperrt"
inline constexpr int16_t NetworkError = 109;            // "Unbekannter Fehler im Netz"
inline constexpr int16_t MemoDamaged = 112;             // "Memo defekt"
inline constexpr int16_t BlobDamaged = 113;             // "Blob defekt"
inline constexpr int16_t Aborted = 114;                 // "Operation abgebrochen"
inline constexpr int16_t NoWriteAccess = 115;           // "Kein Schreibrecht auf Datei"
inline constexpr int16_t NotAtLevel = 117;              // "Das Merkmal wird in Tabellen mit diesem Level nicht unterstützt"
inline constexpr int16_t ExternalRoutineFailed = 118;   // "Die externen Prozedur "%s" hat entweder eine Ausnahme ausgelöst ..."
inline constexpr int16_t ExternalRoutineNotFound = 119; // "Externe Prozedur nicht gefunden: %s"
inline constexpr int16_t OutdatedFile = 124;            // "Veraltete Version der Tabellen-Datei ..."
inline constexpr int16_t ConstantAssignment = 125;      // "Einer Konstanten kann nichts zugewiesen werden"
inline constexpr int16_t ArrayTooLarge = 127;           // "Array hat zuviele Elemente (bis zu 16 MB möglich)"
inline constexpr int16_t DamagedHeader = 134;           // "Tabelle hat eine unbekannte Version (Level > 5) oder Dateikopf ..."
inline constexpr int16_t InvalidDate = 137;             // ""%s" ist kein gültiges Datum"
inline constexpr int16_t DriverNotLoaded = 138;         // "Sprachtreiber "%s" wurde nicht gefunden, ..."
inline constexpr int16_t InvalidTime = 140;             // ""%s" ist keine gültige Zeitangabe"
inline constexpr int16_t ZeroSize = 143;                // "Feld "%s" hat die Größe null"
inline constexpr int16_t UnknownType = 144;             // "Unbekannter Feldtyp %s"
inline constexpr int16_t OtherCollationInUse = 147;     // "Alle Tabellen einer Sitzung müssen den selben Sprachtreiber ..."
inline constexpr int16_t FileTooLarge = 156;            // "Memo/Blob-Datei überschreitet maximale Größe"
inline constexpr int16_t InvalidTimeStamp = 158;        // ""%s" ist kein gültiger Zeitstempel"
inline constexpr int16_t DriverUnsupported = 159;       // "Sprachtreiber "%s" wird vom Betriebssystem nicht unterstützt"
inline constexpr int16_t Capacity = 171;                // "Die maximale Kapazität für "%s" ist erreicht"
inline constexpr int16_t InvalidName = 173;             // ""%s" ist kein gültiger Bezeichner ..."
inline constexpr int16_t DivisionByZero = 178;          // "Division durch 0"
inline constexpr int16_t ForeignLockFile = 185;         // "Die Sperren-Datei "%s" ist entweder ungültig ..."
inline constexpr int16_t InvalidPassword = 186;         // "Das Passwort ist ungültig ..."
} // namespace NvxErr
inline constexpr size_t kNvxEngineMessageMaxLen = 255;  // bytes per text

// Table access.
// Stores Text, cut to 255 bytes, in slot Number; a number outside 1..188 has no
// slot and is ignored.
void NvxSetEngineMessage(int32_t Number, std::string_view Text);
// The text of slot Number; empty for an empty slot and a number outside 1..188.
std::string NvxEngineMessage(int32_t Number);
// Fills every slot with the built-in texts (the numbers without a text stay empty).
void NvxLoadEngineMessages();
// Empties every slot.
void NvxFreeEngineMessages();

// Formatting. The first "%s" of Pattern is replaced by Argument and "%%" gives
// one "%"; everything else, and the argument whatever it holds, is copied
// literally (neither is ever used as a printf format). A pattern without a
// placeholder ignores the argument.
std::string NvxFormatMessage(std::string_view Pattern, std::string_view Argument);
std::u16string NvxFormatMessage(std::u16string_view Pattern, std::u16string_view Argument);

// The message of an engine error with its argument: code page 1252, or UTF-16.
std::string NvxFormatEngineMessage(int32_t Number, std::string_view Argument);
std::u16string NvxFormatEngineMessageW(int32_t Number, std::u16string_view Argument);
