#pragma once
// The engine errors the local session records. Internal to the session unit.

#include <cstdint>

#include "foundation/NvxErrors.h"

namespace nvx::session::err {

inline constexpr int16_t WriteFile = NvxErr::ErrorWritingFile;
inline constexpr int16_t InvalidFileName = 26;      // "Illegaler Dateiname"
inline constexpr int16_t NameAlreadyOpen = 35;      // "Eine Tabelle namens "%s" ist bereits geöffnet"
inline constexpr int16_t FileNotFound = NvxErr::FileNotFoundOrAccessDenied;
inline constexpr int16_t InvalidCredentials = NvxErr::InvalidCredentials;
inline constexpr int16_t Unknown = 52;              // "Unbekannter Fehler: %s"
inline constexpr int16_t CannotCreateDatabase = 54; // the result of CreateDatabase; recorded by nobody
inline constexpr int16_t InvalidTable = 58;         // "Tabellenname oder -nummer ist ungültig"
inline constexpr int16_t TooLong = NvxErr::ExpressionTooLongOrDeep;
inline constexpr int16_t NoRecordIdColumn = 64;     // "Tabelle enthält keine Auto-Nummer-Spalte"
inline constexpr int16_t TableFileExists = NvxErr::TableFileExists;
inline constexpr int16_t TooManyRelationColumns = 73;
inline constexpr int16_t TableNotFound = 88;        // "Tabelle "%s" nicht gefunden"
inline constexpr int16_t NoFreeSlot = 94;           // "Es können nicht mehr als 255 Tabellen pro Sitzung geöffnet werden"
inline constexpr int16_t NoWriteAccess = NvxErr::NoWriteAccessToFile;
inline constexpr int16_t NoColumns = NvxErr::NotSupportedAtLevel; // 117
inline constexpr int16_t InvalidName = NvxErr::InvalidIdentifier;
inline constexpr int16_t TableInUse = 175;          // "Auf die Tabelle "%s" wird von dieser Sitzung noch zugegriffen"

} // namespace nvx::session::err
