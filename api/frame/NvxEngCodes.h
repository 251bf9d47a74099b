#pragma once
// The engine interface's result codes and the texts users see for them.
//
// A function of the interface answers 0 for success, a negative code of this
// list for failure, or a positive value where it says so. The codes are not
// engine error numbers (the engine error stays recorded in the session's
// services); the two never mix without a named conversion.
//
// NVX_API_RESULT_CODES lists the 65 codes of the text table in its fixed
// order, each with its text (UTF-8 here; the interface hands it out in code
// page 1252). Code 1's text also stands for every code without an entry.
// NVX_API_UNTEXTED_CODES are codes the interface answers although the table
// has no text for them; they read as "Unbekannter Fehler".

#include <cstdint>
#include <string_view>

// X(Name, Code, Text)
#define NVX_API_RESULT_CODES(X) \
  X(UnknownError, 1, "Unbekannter Fehler") \
  X(NoError, 0, "Kein Fehler") \
  X(CannotOpenTable, -1, "Cannot open table") \
  X(OutOfMemory, -2, "Zuwenig Speicher") \
  X(CannotOpenModule, -3, "Modul kann nicht geöffnet werden") \
  X(InvalidRecord, -5, "Ungültiger Datensatz") \
  X(InvalidExpression, -7, "Ungültiger Ausdruck") \
  X(UnknownColumn, -10, "Unbekannte Tabellenspalte") \
  X(NoRecord, -11, "Datensatz existiert nicht") \
  X(WrongPassword, -12, "Falsches Passwort") \
  X(CannotCreateTable, -14, "Tabelle kann nicht erzeugt werden") \
  X(InvalidAccess, -15, "Ungültiger Zugriff") \
  X(NoIndex, -16, "Der Index existiert nicht") \
  X(BadTableHandle, -17, "Ungültiger Relation Handle") \
  X(InvalidIndexDefinition, -18, "Ungültige Index Definition") \
  X(NotInThisContext, -19, "Die Funktion kann in diesem Kontext nicht aufgerufen werden") \
  X(CannotDelete, -20, "Kann Datensatz nicht löschen") \
  X(RestructureFailed, -21, "Restrukturierung der Tabelle fehlgeschlagen") \
  X(NoRecordIdColumn, -22, "Die Relation verfügt über keine RecordId Spalte") \
  X(WrongColumnType, -23, "Spalte hat nicht den korrekten Datentyp") \
  X(CannotWrite, -25, "Kann Datensatz nicht in die Tabelle schreiben") \
  X(UniqueViolation, -26, "Datensatz verstößt gegen Eindeutigkeits-Beschränkung") \
  X(IndexInUse, -27, "Der Index wird noch benutzt") \
  X(ReadOnlyTable, -30, "Die Datenbank-Tabelle ist nur zum Lesen geöffnet") \
  X(TableBusy, -31, "Auf die Tabelle kann im Moment nicht zugegriffen werden") \
  X(IndexUnavailable, -32, "Index nicht verfügbar") \
  X(RecordIsNull, -33, "Datensatz ist Null") \
  X(RecordUnchanged, -38, "Der Datensatz wurde nicht geändert") \
  X(NoProcedure, -40, "Die Prozedur existiert nicht") \
  X(NoModule, -41, "Das Module existiert nicht") \
  X(ProcedureExists, -42, "Die Prozedur existiert bereits") \
  X(InvalidIdentifier, -43, "Der Bezeichner ist kein gültiger Norvex Bezeichner") \
  X(InvalidCondition, -44, "Ungültige Suchbedingung") \
  X(RelationOpen, -45, "Die Relation ist bereits geöffnet") \
  X(SqlFailed, -46, "Fehler beim Ausführen des SQL-Befehls") \
  X(TableLocked, -47, "Die Datenbank-Tabelle ist gesperrt") \
  X(CannotDropIndex, -48, "Index kann nicht gelöscht werden") \
  X(CannotCloseRelation, -49, "Relation kann nicht geschlossen werden") \
  X(BadEquateJoin, -50, "Fehlerhafter Equate Join") \
  X(CannotDeleteTable, -51, "Tabelle kann nicht gelöscht werden") \
  X(NoRelationTable, -52, "Relationstabelle (*.rel) nicht gefunden") \
  X(CannotCreateSession, -53, "Sitzung konnte nicht angelegt werden") \
  X(CannotCreateDatabase, -54, "Datei existiert bereits, Verzeichnis nicht gefunden oder kein Schreibrecht") \
  X(TransferRunning, -55, "Ein Blob/Memo-Transfer läuft bereits") \
  X(NoTransfer, -56, "Kein aktiver Blob/Memo-Transfer") \
  X(NotEditing, -57, "Datensatz ist nicht im Editiermodus") \
  X(DatabaseNotFound, -58, "Datenbank nicht gefunden") \
  X(SqlSyntax, -59, "Der SQL-Befehl hat einen Fehler in Zeile %d, Spalte %d") \
  X(CannotExecute, -60, "Das SQL-Kommando kann nicht ausgeführt werden") \
  X(CompileFailed, -61, "Fehler beim Kompilieren") \
  X(RunFailed, -62, "Fehler beim Ausführen des Programms") \
  X(TransactionFailed, -63, "Transaktion kann nicht gestartet oder beendet werden") \
  X(CannotPrepare, -64, "SQL-Befehl konnte nicht vorbereitet werden") \
  X(EngineFailure, -100, "Fehler in Norvex Engine") \
  X(BadCursorHandle, -101, "Der Handle der Tabelle ist ungültig") \
  X(EngineException, -102, "In der Datenbank-Engine ist ein Fehler aufgetreten. Bitte sichern Sie ihre Arbeit und starten Sie die Anwendung neu") \
  X(BadStatementHandle, -104, "Der Statement-Handle ist ungültig") \
  X(BadSessionHandle, -105, "Der Sitzungs-Handle ist ungültig") \
  X(ServerUnavailable, -106, "Der Datenbank-Server ist nicht verfügbar") \
  X(NotOnServer, -107, "Diese Funktion wird vom Datenbank-Server nicht unterstüzt") \
  X(ServerCommunication, -108, "Es ist ein Kommunikationsfehler mit dem Datenbank-Server aufgetreten") \
  X(ReadFailed, -201, "Fehler beim Lesen aus Tabelle") \
  X(Unspecified, -203, "Unspezifizierter Fehler") \
  X(ExportFailed, -204, "Export fehlgeschlagen") \
  X(ImportFailed, -205, "Import fehlgeschlagen")

// X(Name, Code, Reason)
#define NVX_API_UNTEXTED_CODES(X) \
  X(BufferTooSmall, -103, "a code buffer below its length + 4") \
  X(NotYetAvailable, -109, "the function needs a part of the engine not built yet (engine error 187 recorded)")

enum class TNvxApiCode : int16_t {
#define NVX_API_CODE_ENUM(Name, Code, Text) Name = Code,
  NVX_API_RESULT_CODES(NVX_API_CODE_ENUM) NVX_API_UNTEXTED_CODES(NVX_API_CODE_ENUM)
#undef NVX_API_CODE_ENUM
};

// The number a function of the interface answers.
constexpr int16_t NvxApiRaw(TNvxApiCode Code) noexcept { return static_cast<int16_t>(Code); }

// The text of Code (UTF-8), or code 1's text when the table has none.
std::string_view NvxApiCodeText(int16_t Code) noexcept;
