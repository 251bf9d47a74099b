/*
 * Holds the wording of the errors that the data-set code raises, as character constants without
 * any logic. Some texts are complete; others are format strings whose %s or %d the raising code
 * fills in, so changing a placeholder means changing its callers too. The action texts go out
 * together with the code the engine returned, while the remaining ones stand alone. German and
 * English texts are mixed, and the constants are inline so that several source files can include
 * the header and still share one definition.
 */
#pragma once
// The texts the data-set components raise with (UTF-8), besides those of the
// framework (platform/dataset/DataSetMessages.h).

namespace nvx::dataset::msg {

inline constexpr const char* kFieldDefMissing = "FieldDef does not exist.";
inline constexpr const char* kFieldDefNotFound = "Feld %s nicht gefunden";
inline constexpr const char* kNoFrameworkFieldDefs = "Die Felddefinitionen sind mit keiner Datenmenge verbunden";

inline constexpr const char* kDuplicateDatabaseName = "Doppelter Datenbank-Name: \"%s\"";
inline constexpr const char* kDatabaseClosed = "Aktion kann auf geschlossener Datenbank nicht ausgeführt werden";
inline constexpr const char* kDatabaseNameLocked =
    "Der Datenbankname kann nicht geändert werden solange die Datenbank geöffnet ist";
inline constexpr const char* kLocationLocked = "Cannot change location while database is open";
inline constexpr const char* kPrivateDirLocked = "Cannot change private directory while database is open";
inline constexpr const char* kAutoNameWithSiblings =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";

// Action texts of engine failures (the first part of every ENorvexError).
inline constexpr const char* kEvaluatingExpression = "Ausdruck \"%s\" auswerten";
inline constexpr const char* kConnecting = "Connecting to database \"%s\"";
inline constexpr const char* kOpeningDatabase = "Opening database \"%s\"";
inline constexpr const char* kEstablishingSession = "Establishing session \"%s\"";
inline constexpr const char* kCreatingDatabase = "Creating database \"%s\"";
inline constexpr const char* kOpeningTable = "Opening table \"%s\"";
inline constexpr const char* kClosingTables = "Closing tables";
inline constexpr const char* kListingTables = "Listing tables";
inline constexpr const char* kOpeningCursor = "Opening cursor";
// FetchRecord uses it only when its DoCheck is set; reaching an end of the set is reported as
// grBOF or grEOF and does not lead here.
inline constexpr const char* kFetchingRecord = "Fetching record";
inline constexpr const char* kGoingToBookmark = "Going to bookmark";
inline constexpr const char* kComparingBookmarks = "Comparing bookmarks";
// Takes the requested number. GotoNumberOrPosition uses it for record numbers and positions alike,
// and only when the engine answers with a negative code.
inline constexpr const char* kPositioning = "Positionieren auf Datensatz Nummer %d";

inline constexpr const char* kReadingFieldDefs = "Reading field definitions";
inline constexpr const char* kReadingData = "Reading Data";
inline constexpr const char* kSearchingLink = "Suche verknüpften Datensatz";
inline constexpr const char* kReadingBlob = "Auslesen eines Blobs";
inline constexpr const char* kReadingMemo = "Auslesen eines Memos";
inline constexpr const char* kInsertingRecord = "Datensatz wird in Datenquelle %s eingefügt";
inline constexpr const char* kAddingRecord = "Datensatz anfügen";
inline constexpr const char* kLockingRecord = "Datensatz lesen";
inline constexpr const char* kPostingEdit = "Schreiben des Datensatzes in Datenmenge %s";
inline constexpr const char* kPostingInsert = "Datensatz wird an Datenquelle %s angefügt";
inline constexpr const char* kCancellingEdit = "Cancelling record";
inline constexpr const char* kCancellingInsert = "Cancelling Record";
inline constexpr const char* kDeletingRecord = "Datensatz löschen";
inline constexpr const char* kWritingBlob = "Writing blob";
inline constexpr const char* kWritingRelations = "Writing relations of field \"%s\"";

inline constexpr const char* kSettingFilter = "Setze Filter";
// Takes the data set's name. LocateRecord raises it for a negative match count; a count of 0 just
// means that nothing was found.
inline constexpr const char* kSearchingDataSource = "Suche in Datenquelle %s";
// Takes the data set's name, not a field's. One value for three key fields passes, two values for
// three fields raise this, and so does an empty value list.
inline constexpr const char* kKeyValueCount = "Die Anzahl der Suchwerte passt nicht zu den Suchfeldern von %s";
// Takes the field's name. LocateCondition raises it for a field without an engine column, but only
// if the searched value is neither null nor empty, because that case is dealt with earlier.
inline constexpr const char* kKeyFieldNotSearchable = "Feld '%s' kann nicht durchsucht werden";

// The table component's word filter and keyword index.
inline constexpr const char* kSettingWordFilter = "Setting word filter";
inline constexpr const char* kKeywordTableNeeded =
    "Schlüsselwort-Tabelle muss für den Schlüsselwort-Filter definiert und offen sein";
inline constexpr const char* kKeywordTableNotLinked = "Die Volltext-Tabelle ist nicht über ein Relations-Feld "
                                                      "verknüpft oder die erste Spalte ist nicht alphanummerisch";
inline constexpr const char* kKeywordIndexNeedsTable =
    "Um einen Volltextindex zu erstellen, muss FullTextTable zugewiesen und geöffnet sein";
inline constexpr const char* kCreatingKeywordIndex = "Erzeugen des Volltext-Index %s";

// Counterpart of kPositioning for a jump that ended elsewhere without an engine failure; the
// number may be a position when the call came from SetRecNo.
inline constexpr const char* kRecordNumberNotFound = "Datensatz %d nicht gefunden";
inline constexpr const char* kNotALinkField = "Feld %s ist kein Link-Feld";
inline constexpr const char* kFieldMustNotBeEmpty = "Feld '%s' darf nicht leer sein";
inline constexpr const char* kInvalidEnumValue = "'%s' ist kein gültiger Aufzählungswert für dieses Feld";
inline constexpr const char* kTimePrecision = "This precision is not allowed for a Norvex time field";
// A link or relation text that names no partner: text, then the field's display name.
inline constexpr const char* kInvalidLinkValue = "\"%s\" ist kein gültiger Wert für das Feld \"%s\"";
inline constexpr const char* kRecordDeleted = "This record has been deleted";
inline constexpr const char* kOddWideMemo = "Wide memo \"%s\" is invalid, must have even number of bytes.";
inline constexpr const char* kEmptyLinkName = "Blob file name to link must not be empty";
inline constexpr const char* kLinkedFileOutside =
    "Die verknüpfte Datei \"%s\" liegt außerhalb des Datenbankordners";

} // namespace nvx::dataset::msg
