/*
 * Keeps the wording of the table component's errors in one place, as constants that the including
 * sources share. Texts with %s must go through a formatting raise with one argument; the others
 * are complete as they stand.
 */
#pragma once
// The texts the table component raises with (UTF-8): its own refusals and
// the action texts that begin its engine failures.

namespace nvx::dataset::msg {

inline constexpr const char* kNoTableName = "No table name defined for \"%s\".";
// The limits are spelled out in the text, so a change to the accepted levels has to be made here
// too.
inline constexpr const char* kBadTableLevel = "Gültige Tabellen-Level sind 1 bis 5";
inline constexpr const char* kIndexMissing = "Index %s existiert nicht";
inline constexpr const char* kGotoKeyNeedsIndex = "GotoKey benötigt einen aktiven Index";
// ApplyRange raises this when indexName_ is empty, before it touches an earlier range.
inline constexpr const char* kRangeNeedsIndex = "ApplyRange benötigt einen aktiven Index";
inline constexpr const char* kRenameWithFolder =
    "Umbennen einer Tabelle kann nicht verschieben. Es kann kein Verzeichnis angegeben werden";
inline constexpr const char* kCircularLink = "Zirkuläre Datenverknüpfung ist nicht erlaubt";
inline constexpr const char* kMasterFieldsMissing = "Für MasterFields muss ein Wert angegeben werden";
inline constexpr const char* kMasterFieldType =
    "Dieser Feldtyp kann nicht für eine Master-Detail Relation verwendet werden";
inline constexpr const char* kDefectDefinition = "DEFECT, DELETE AND RECREATE";
inline constexpr const char* kReadOnlyFallback =
    "Tabelle %s ist ohne Schreibrecht geöffnet: sie ließ sich nicht zum Schreiben öffnen";

// Action texts of engine failures.
inline constexpr const char* kOpeningTableCursor = "Norvex Tabelle %s öffnen";
// Same words as kIndexMissing, but a separate constant for engine failures; changing one leaves
// the other as it is.
inline constexpr const char* kSettingIndex = "Index %s existiert nicht";
inline constexpr const char* kOpeningDetailTable = "Norvex Detail Tabelle %s öffnen";
inline constexpr const char* kLinkingToFieldValues = "Linking to the master's field values";
inline constexpr const char* kKeySearch = "Schlüsselsuche nach Datensatz";
inline constexpr const char* kNearestSearch = "Suche nach Datensatz mit bester Übereinstimmung";
inline constexpr const char* kRetrievingTableInfo = "Retrieving table info";
inline constexpr const char* kRetrievingTableUsage = "Retrieving table usage";
inline constexpr const char* kRenamingTable = "Tabelle %s umbenennen";
inline constexpr const char* kLinkingToMaster = "Linking to master table:%s";
inline constexpr const char* kListingIndexes = "Listing indexes";
// Shared by the key searches, comparisons, marks and view switches of a range, so the text alone
// does not tell which step failed.
inline constexpr const char* kSettingRange = "Setting range";
inline constexpr const char* kTakingMasterValues = "Taking the master's link values";

} // namespace nvx::dataset::msg
