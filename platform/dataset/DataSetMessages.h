/*
 * Holds the error texts of the data-set framework as compile-time constants. A text without
 * placeholders goes straight to DatabaseError, one with a single %s to DatabaseErrorFmt; texts
 * with a %d or several placeholders are filled by StrFormat first and the result is passed to
 * DatabaseError. Placeholders are filled by position and a plain const char* says nothing about
 * them, so a change to their number, kind or order must be matched at each place that uses the
 * text.
 */
#pragma once
// The framework's messages. Those that the data-set components quote are
// used as they quote them; %s stands for a name, %d for a number.

namespace platform::dataset::msg {

// States and operations.
inline constexpr const char* kDataSetClosed = "Die Operation ist bei geschlossener Datenmenge nicht möglich";
inline constexpr const char* kDataSetOpen = "Die Operation ist bei geöffneter Datenmenge nicht möglich";
// Raised by UpdateRecord and ClearFields when the state is none of dsEdit, dsInsert and dsSetKey.
inline constexpr const char* kNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kDataSetReadOnly = "Ein schreibgeschützte Datenmenge kann nicht geändert werden";
// Delete raises this when no record is buffered; Edit starts an insert in the same situation.
inline constexpr const char* kDataSetEmpty = "Die Operation ist bei leerer Datenmenge nicht möglich";
inline constexpr const char* kBlockReadMode = "Die Operation ist beim Blocklesen nicht möglich";
inline constexpr const char* kRecordNotFound = "Datensatz nicht gefunden";
// GotoBookmark raises this when the length differs from bookmarkSize_, such as 4 bytes where 8 are
// needed. An empty bookmark is ignored without an error.
inline constexpr const char* kInvalidBookmark = "Ungültiges Lesezeichen";
inline constexpr const char* kNoLocate = "Die Datenmenge %s kann nicht suchen";
inline constexpr const char* kNoBlobStream = "Die Datenmenge %s hat keine Blob-Werte";
inline constexpr const char* kNoAddRecord = "Die Datenmenge %s kann keine ganzen Datensätze anfügen";

// Fields.
inline constexpr const char* kFieldNotFound = "Feld '%s' nicht gefunden";
inline constexpr const char* kFieldReadOnly = "Feld '%s' kann nicht geändert werden";
inline constexpr const char* kFieldRequired = "Feld '%s' muss einen Wert haben";
inline constexpr const char* kDuplicateFieldName = "Doppelter Feldname '%s'";
inline constexpr const char* kFieldTypeMismatch = "Feld '%s' hat den falschen Typ: erwartet %s, gefunden %s";
// BindFields passes the display name, the definition's size and then the field's size: a
// definition of 30 and a field of 20 read "erwartet 30, gefunden 20".
inline constexpr const char* kFieldSizeMismatch = "Feld '%s' hat die falsche Größe: erwartet %d, gefunden %d";
inline constexpr const char* kFieldAccessError = "Feld '%s' kann nicht als %s verwendet werden";
inline constexpr const char* kFieldNoDataSet = "Feld '%s' gehört zu keiner Datenmenge";
inline constexpr const char* kFieldTypeUnsupported = "Feldtyp %s wird für Feld '%s' nicht unterstützt";
inline constexpr const char* kCalcFieldBlob = "Berechnetes Feld '%s' kann kein Blob-Feld sein";
inline constexpr const char* kLookupInfoError = "Die Lookup-Angaben von Feld '%s' sind unvollständig";
// The number comes before the name here, the reverse of kFieldSizeMismatch.
inline constexpr const char* kInvalidFieldSize = "Ungültige Größe %d für Feld '%s'";
inline constexpr const char* kInvalidValue = "'%s' ist kein gültiger Wert für das Feld '%s'";
// Also serves the date and time fields, for a date that does not exist or a time outside one day.
inline constexpr const char* kValueTooLarge = "Der Wert passt nicht in das Feld '%s'";
// The %d needs an integer, so DatabaseErrorFmt, which hands over a text, cannot fill it.
inline constexpr const char* kFieldIndexError = "Feldindex %d außerhalb des gültigen Bereichs";
inline constexpr const char* kMasterFieldCount = "Master- und Detailfelder von %s passen nicht zusammen";

// Definitions and collections.
inline constexpr const char* kDuplicateName = "Der Name '%s' ist nicht eindeutig";
inline constexpr const char* kIndexNotFound = "Index '%s' nicht gefunden";
inline constexpr const char* kListIndexError = "Listenindex %d außerhalb des gültigen Bereichs";
inline constexpr const char* kCannotAssign = "Die Einstellungen dieses Eintrags können nicht übernommen werden";

// Data sources, links and connections.
inline constexpr const char* kCircularDataLink = "Zirkuläre Datenverknüpfung ist nicht erlaubt";
inline constexpr const char* kDataSourceFixed = "Die Datenquelle dieser Verknüpfung kann nicht geändert werden";
inline constexpr const char* kDatabaseClosed = "Aktion kann auf geschlossener Datenbank nicht ausgeführt werden";

} // namespace platform::dataset::msg
