#pragma once
// The engine errors the engine table records, by the names its units use.
// The numbers are those of the engine's message table (foundation/NvxMessages.h).

#include <cstdint>

#include "foundation/NvxErrors.h"

namespace nvx::engine::err {

inline constexpr int16_t KeyNotInserted = 4;      // "Eintragen in Index "%s" nicht möglich"
inline constexpr int16_t KeyNotDeleted = 5;       // "Löschen aus Index "%s" nicht möglich"
inline constexpr int16_t NoIndex = 6;             // "Index "%s" nicht vorhanden"
inline constexpr int16_t IndexDoesNotFit = 13;    // "Index "%s" passt nicht zur Tabelle"
inline constexpr int16_t NotAColumn = 14;         // ""%s" ist kein Datenfeld"
inline constexpr int16_t RecordNotFound = NvxErr::RecordNotFound;
inline constexpr int16_t IndexNameInUse = 23;     // "Index "%s" bereits geöffnet"
inline constexpr int16_t BadIndexDefinition = 28; // "Fehlerhafte Definition für Index "%s""
inline constexpr int16_t NotUnique = 30;          // "Datensätze müssen bezüglich "%s" eindeutig sein"
inline constexpr int16_t MemoNotOpened = 31;      // "Memo-Datei "%s" kann nicht geöffnet werden"
inline constexpr int16_t NoRight = 34;            // "Berechtigung für diese Operation nicht vorhanden"
inline constexpr int16_t FileNotFound = NvxErr::FileNotFoundOrAccessDenied;
inline constexpr int16_t NullNotAllowed = 47;     // ""%s" kann keine NULL-Werte aufnehmen"
inline constexpr int16_t Unknown = 52;            // "Unbekannter Fehler: %s"
inline constexpr int16_t NoRecordIdColumn = 64;   // "Tabelle enthält keine Auto-Nummer-Spalte"
inline constexpr int16_t TooManyIndexes = 67;     // "Die Anzahl der Index überschreitet das Maximum"
inline constexpr int16_t IndexDamaged = 95;       // "Index "%s" ist defekt und muss gelöscht werden"
inline constexpr int16_t NoRecordId = 98;         // the display text of an auto-number no record has
inline constexpr int16_t TableLocked = NvxErr::TableLockedByOtherSession;
inline constexpr int16_t RecordInUse = 105;       // "Datensatz wird bereits editiert"
inline constexpr int16_t InvalidSessionId = 107;  // "Ungültige Verbindungs-Id"
inline constexpr int16_t BlobNotOpened = 111;     // "Blob-Datei "%s" kann nicht geöffnet werden"
inline constexpr int16_t MemoDamaged = NvxErr::MemoDamaged;
inline constexpr int16_t BlobDamaged = NvxErr::BlobDamaged;
inline constexpr int16_t Aborted = NvxErr::OperationAborted;
inline constexpr int16_t NoWriteAccess = NvxErr::NoWriteAccessToFile;
inline constexpr int16_t NoWriteRight = 160;      // "Schreibrecht für Tabelle %s fehlt"
inline constexpr int16_t CheckFailed = 167;       // "Der Datensatz verletzt eine Gültigkeitsbedingung: "%s""
inline constexpr int16_t Capacity = NvxErr::CapacityReached;
inline constexpr int16_t InvalidIndexName = 176;  // ""%s" is kein gültiger Index-Name ..."
inline constexpr int16_t ParentNotOpened = 184;   // "Die Eltern-Tabelle "%s" konnte ... nicht geöffnet werden"
inline constexpr int16_t NotSupported = 187;      // "Dieses Funktionsmerkmal wird nicht unterstützt"

} // namespace nvx::engine::err
