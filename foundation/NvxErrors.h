/*
 * Holds the error registry as two X-macro lists and expands both into int16_t constants in NvxErr.
 * The lists carry no code of their own: whoever expands one passes a macro that picks what it
 * needs of name, number and text. The constants below take name and number, while
 * foundation/NvxMessages.cpp takes number and text of the first list for its message table. One
 * new entry in that list therefore yields the constant and its message together. Numbers of the
 * second list never reach the table, so asking it for their message gives an empty string.
 */
#pragma once
// The engine's error numbers: one registry for the engine and the language
// core, whose compile and run errors share the numbers and their texts.
//
// Errors and exceptions
// - An engine operation fails with minus an error number as its result, after
//   recording the number and its argument in the session's services
//   (TNvxServices::Fail, storage/NvxServices.h).
// - Below the operations failures are also raised: ENvxEngine (a number of
//   this registry and its argument, foundation/NvxCommon.h), the platform's
//   exceptions and those of the page manager, the compound file, the value
//   stack and the SQL parser (ESqlParser).
// - The data and blob files answer the page manager's exceptions in their
//   reads and writes with results of their own. The operations of the engine
//   table and the local session and the cursor's SQL commands catch the rest
//   and record them: ENvxEngine and ESqlParser as their number, any other as
//   the operation's own error (UnknownError, ExceptionOccurred, a read or
//   write error). The evaluator makes its run error of them the same way.
// - No exception leaves a session operation but those its header names, and
//   none crosses the engine interface.
//
// NVX_ENGINE_ERRORS lists every number of the message table (1 to 188) once,
// named by what its text says, with its built-in text (UTF-8 here; the table
// holds it in code page 1252, see foundation/NvxMessages.h). A place that uses
// a number for another reason than its text names the number all the same and
// says why beside it. NVX_UNTEXTED_ERRORS lists the numbers outside the table
// that the code uses on purpose, each with its reason; they have no text.

#include <cstdint>

// X(Name, Number, Text)
#define NVX_ENGINE_ERRORS(X) \
  X(CannotOpenFile, 1, "Kann Datei \"%s\" nicht öffnen") \
  X(ErrorReadingFile, 2, "Fehler beim Lesen aus Datei \"%s\"") \
  X(ErrorWritingFile, 3, "Fehler beim Schreiben in Datei \"%s\"") \
  X(CannotInsertIntoIndex, 4, "Eintragen in Index \"%s\" nicht möglich") \
  X(CannotDeleteFromIndex, 5, "Löschen aus Index \"%s\" nicht möglich") \
  X(IndexNotPresent, 6, "Index \"%s\" nicht vorhanden") \
  X(InvalidSearchCondition, 7, "Die Suchbedingung ist ungültig: %s") \
  X(ImportError, 8, "Import-Fehler") \
  X(ErrorInOutputFormat, 9, "Fehler in Ausgabeformat") \
  X(ErrorClosingFile, 10, "Fehler beim Schließen der Datei \"%s\"") \
  X(IndexInfoTooLarge, 11, "Index-Information zu groß") \
  X(ErrorOpeningIndex, 12, "Fehler beim Öffnen des Index \"%s\"") \
  X(IndexDoesNotFitTable, 13, "Index \"%s\" passt nicht zur Tabelle") \
  X(NotAColumn, 14, "\"%s\" ist kein Datenfeld") \
  X(CannotLinkAcrossDatabases, 16, "Tabellen in unterschiedlichen Datenbanken können nicht verknüpft werden") \
  X(InvalidTextFileHandle, 18, "Ungültiger Handle für Textdatei") \
  X(RecordNotFound, 19, "Datensatz nicht gefunden") \
  X(ModuleNotFound, 20, "Modul \"%s\" nicht gefunden. (Falls es sich um einen Aufruf von ExecMacro handelt, ersetzen Sie diesen durch einen direkten Aufruf, da ExecMacro nicht mehr empfohlen wird. Lesen Sie die Online-Hilfe zu ExecMacro)") \
  X(IndexFileExists, 22, "Indexdatei \"%s\" existiert bereits") \
  X(IndexAlreadyOpen, 23, "Index \"%s\" bereits geöffnet") \
  X(SyntaxError, 25, "Syntax-Fehler im Ausdruck \"%s\"") \
  X(IllegalFileName, 26, "Illegaler Dateiname") \
  X(BadDefinitionForIndex, 28, "Fehlerhafte Definition für Index \"%s\"") \
  X(WrongProgramVersion, 29, "Falsche Programmversion") \
  X(RecordsMustBeUnique, 30, "Datensätze müssen bezüglich \"%s\" eindeutig sein") \
  X(CannotOpenMemoFile, 31, "Memo-Datei \"%s\" kann nicht geöffnet werden") \
  X(MemoAndBlobFieldsNotAllowed, 32, "Memo- und Blobfelder nicht zulässig") \
  X(ErrorWritingMemo, 33, "Fehler beim Schreiben des Memos") \
  X(NoPermission, 34, "Berechtigung für diese Operation nicht vorhanden") \
  X(TableNameAlreadyOpen, 35, "Eine Tabelle namens \"%s\" ist bereits geöffnet") \
  X(InvalidTableAccess, 36, "\"%s\" ist kein gültiger Zugriff für die Tabelle") \
  X(FileNotFoundOrAccessDenied, 37, "Datei nicht gefunden oder Zugriff verweigert: \"%s\"") \
  X(InvalidCredentials, 38, "Die angegebenen Zugangsdaten sind ungültig") \
  X(IncompleteExpression, 41, "Ausdruck nicht vollständig") \
  X(OperatorDoesNotFitOperand, 42, "Operator passt nicht zu Operand: %s") \
  X(ValueOutsideAllowedRange, 43, "Der Wert ist außerhalb des erlaubten Bereichs") \
  X(TypeMismatch, 44, "Typen stimmen nicht überein: %s") \
  X(TextNotAllowedHere, 45, "Die Zeichenfolge \"%s\" ist hier nicht erlaubt") \
  X(InvalidNumber, 46, "\"%s\" ist keine gültige Zahl") \
  X(CannotHoldNull, 47, "\"%s\" kann keine NULL-Werte aufnehmen") \
  X(LogicalOperandMissing, 48, "Logischer Operand fehlt") \
  X(InvalidParameterValue, 49, "Parameter \"%s\" hat einen ungültigen Wert") \
  X(UnknownIdentifier, 50, "Unbekannter Bezeichner \"%s\"") \
  X(ArrayExpected, 51, "Array-Variable erwartet") \
  X(UnknownError, 52, "Unbekannter Fehler: %s") \
  X(TooManyVariables, 53, "Zu viele Variablen") \
  X(EqualsMissing, 54, "'=' fehlt") \
  X(NumberExpected, 55, "Zahl erwartet") \
  X(Expected, 56, "\"%s\" erwartet") \
  X(ColumnCountMismatch, 57, "Die Anzahl der angegebenen Tabellenspalten passt nicht") \
  X(InvalidTableNameOrNumber, 58, "Tabellenname oder -nummer ist ungültig") \
  X(TooManyColumnsOrRecordTooLarge, 59, "Anzahl der Tabellenspalten überschreitet 1000 oder Datensatzgröße über 32 KB") \
  X(ExpressionTooLongOrDeep, 60, "Der Ausdruck ist zu lang oder enthält zu viele verschachtelte Ebenen") \
  X(TooManyIndexLevels, 61, "Hierarchischer Index hat zu viele Ebenen (Maximum ist 10 bzw. 256 für Level 3 bzw. Level 4 Tabellen)") \
  X(NoAutoNumberColumn, 64, "Tabelle enthält keine Auto-Nummer-Spalte") \
  X(FileNotFoundForLOrR, 65, "Datei nicht gefunden bei L(NAME) oder R(NAME)") \
  X(NoRestructureRight, 66, "Das Recht zum Restrukturieren der Tabelle fehlt") \
  X(TooManyIndexes, 67, "Die Anzahl der Index überschreitet das Maximum") \
  X(SelectionEmpty, 68, "Auswahl ist leer") \
  X(FormulaNotSpecified, 69, "Formel nicht spezifiziert") \
  X(InvalidRangeCheck, 70, "Ungültige Bereichs-Überprüfung") \
  X(DuplicateIdentifier, 71, "Bezeichner \"%s\" ist doppelt definiert") \
  X(TableFileExists, 72, "Tabellen-Datei \"%s\" existiert bereits") \
  X(TooManyIndexedLinks, 73, "Tabelle kann bis zu 9 indizierte Koppelfelder enthalten") \
  X(OnlyFifteenDigits, 74, "Nur 15 Stellen erlaubt") \
  X(LongerThan255Characters, 75, "Ausdrücke und Befehle dürfen nicht länger als 255 Zeichen lang sein") \
  X(OnlyOneNField, 76, "Nur ein N-Feld erlaubt") \
  X(TooFewPlaceholders, 77, "Zu wenig Platzhalter") \
  X(TooManyPlaceholders, 78, "Zu viele Platzhalter") \
  X(NotEnoughSpaceOnPage, 79, "Zu wenig Platz auf der Seite") \
  X(OnlyOneIdIndex, 80, "Nur ein ID_Index erlaubt") \
  X(ValueOutsideAdmittedRange, 81, "Der Wert ist außerhalb des zugelassenen Bereichs") \
  X(CommandNotAllowedHere, 82, "Der Befehl \"%s\" darf hier nicht benutzt werden") \
  X(ColumnNotFound, 83, "Datenfeld nicht gefunden: %s") \
  X(NoIdIndex, 84, "Kein ID-Index festgelegt") \
  X(NoDefinition, 85, "Keine Definition") \
  X(ReportSectionsOutOfOrder, 86, "Report-Bereichen müssen die Reihenfolge Prolog, Kopf, Fuß, Gruppe, Daten, Epilog einhalten und der Modul-Typ (Report, Serienbrief, Class) muss in der ersten Zeile stehen") \
  X(InvalidAccess, 87, "Ungültiger Zugriff") \
  X(TableNotFound, 88, "Tabelle \"%s\" nicht gefunden") \
  X(VariableExpected, 89, "Variable erwartet") \
  X(ErrorWritingIndex, 90, "Fehler beim Schreiben in den Index") \
  X(ErrorReadingIndex, 91, "Fehler beim Lesen aus dem Index \"%s\"") \
  X(SubreportEndNotFound, 92, "Ende des Unterreports nicht gefunden") \
  X(CommandNotAllowedInSection, 93, "Kommando in diesem Bereich nicht erlaubt") \
  X(TooManyOpenTables, 94, "Es können nicht mehr als 255 Tabellen pro Sitzung geöffnet werden") \
  X(IndexDamaged, 95, "Index \"%s\" ist defekt und muss gelöscht werden") \
  X(BlockNotClosed, 97, "Der Block \"%s\" ist nicht korrekt abgeschlossen") \
  X(BadIndexDefinition, 98, "Fehlerhafte Indexdefinition \"%s\"") \
  X(OutOfMemory, 99, "Speicher reicht nicht aus") \
  X(NestedProcedures, 101, "Prozeduren dürfen nicht verschachtelt werden") \
  X(EndprocExpected, 102, "\"endproc\" erwartet") \
  X(TableStillInUse, 103, "Tabelle \"%s\" wird von dieser oder einer anderen Anwendungen noch benutzt") \
  X(TableLockedByOtherSession, 104, "Tabelle ist von einer anderen Sitzung gesperrt") \
  X(RecordAlreadyBeingEdited, 105, "Datensatz wird bereits editiert") \
  X(ErrorLoggingIn, 106, "Fehler beim Einloggen") \
  X(InvalidConnectionId, 107, "Ungültige Verbindungs-Id") \
  X(TimeoutError, 108, "Timeout-Fehler") \
  X(UnknownNetworkError, 109, "Unbekannter Fehler im Netz") \
  X(LockingError, 110, "Locking-Fehler") \
  X(CannotOpenBlobFile, 111, "Blob-Datei \"%s\" kann nicht geöffnet werden") \
  X(MemoDamaged, 112, "Memo defekt") \
  X(BlobDamaged, 113, "Blob defekt") \
  X(OperationAborted, 114, "Operation abgebrochen") \
  X(NoWriteAccessToFile, 115, "Kein Schreibrecht auf Datei \"%s\"") \
  X(IndexStillInUse, 116, "Index noch in Gebrauch") \
  X(NotSupportedAtLevel, 117, "Das Merkmal wird in Tabellen mit diesem Level nicht unterstützt") \
  X(ExternalRoutineFailed, 118, "Die externen Prozedur \"%s\" hat entweder eine Ausnahme ausgelöst oder die dllproc-Deklaration ist nicht korrekt") \
  X(ExternalRoutineNotFound, 119, "Externe Prozedur nicht gefunden: %s") \
  X(OdbcNotInitialized, 120, "ODBC konnte nicht initialisiert werden") \
  X(CannotOpenOdbcSource, 121, "Die ODBC-Datenquelle kann nicht geöffnet werden") \
  X(SqlQueryFailed, 122, "Bei der SQL-Abfrage ist ein Fehler aufgetreten") \
  X(ExceptionOccurred, 123, "Ausnahme: %s") \
  X(OutdatedTableFile, 124, "Veraltete Version der Tabellen-Datei. Bitte reparieren Sie die Tabelle mit einer aktuellen Version von Norvex Viewer und versuchen Sie es erneut") \
  X(ConstantAssignment, 125, "Einer Konstanten kann nichts zugewiesen werden") \
  X(ObjectRequired, 126, "Diese Prozedur benötigt ein Objekt, für das sie ausgeführt werden kann") \
  X(ArrayTooLarge, 127, "Array hat zuviele Elemente (bis zu 16 MB möglich)") \
  X(InvalidFulltextCondition, 128, "Die Volltext-Suchbedingung enthält einen Fehler") \
  X(UnknownDbaseVersion, 129, "Die Version der dBase-Datei ist unbekannt") \
  X(FileInUseByOtherUser, 130, "Die Datei wird noch von einem anderen Anwender benutzt") \
  X(UnknownClass, 132, "Unbekannte Klasse \"%s\"") \
  X(InvalidObjectReference, 133, "Ungültige Objekt-Referenz") \
  X(UnknownVersionOrDamagedHeader, 134, "Tabelle hat eine unbekannte Version (Level > 5) oder Dateikopf ist beschädigt") \
  X(FreeText, 135, "%s") \
  X(MethodOrPropertyNotFound, 136, "Methode oder Eigenschaft \"%s\" nicht gefunden") \
  X(InvalidDate, 137, "\"%s\" ist kein gültiges Datum") \
  X(LanguageDriverNotFound, 138, "Sprachtreiber \"%s\" wurde nicht gefunden, ist eine alte Version oder entspricht nicht der Spezifikation") \
  X(AggregateNotNumeric, 139, "Das Argument einer Aggregations-Funktion muss nummerisch sein") \
  X(InvalidTime, 140, "\"%s\" ist keine gültige Zeitangabe") \
  X(NoRightToCreateFile, 141, "Kein Recht, Datei \"%s\" zu erstellen") \
  X(NoRightToReadFile, 142, "Kein Recht, Datei %s zu lesen") \
  X(FieldSizeZero, 143, "Feld \"%s\" hat die Größe null") \
  X(UnknownFieldType, 144, "Unbekannter Feldtyp %s") \
  X(AutoNumberWithoutDisplay, 145, "Auto-Nummer-Feld \"%s\" hat keine Anzeige") \
  X(IncompatibleFieldPair, 146, "Der Verbund \"%s\" enthält ein inkompabibles Feld-Paar") \
  X(OneLanguageDriverPerSession, 147, "Alle Tabellen einer Sitzung müssen den selben Sprachtreiber benutzen") \
  X(NoRightToCreateIndex, 149, "Kein Recht, einen Index zu erstellen") \
  X(MoreValuesThanColumns, 150, "Die Liste der Werte enthält mehr Einträge als die Liste der Spalten") \
  X(EquateJoinOneTablePerSide, 151, "Equate join hat genau eine Tabelle auf jeder Seite des =") \
  X(DbaseCannotHoldStructure, 152, "DBase III-Dateien können diese Datenstruktur nicht aufnehmen") \
  X(ExternalTableError, 153, "Fehler in externer Tabelle: %s") \
  X(CannotOpenRelationTable, 154, "Relations-Tabelle für \"%s\" konnte nicht geöffnet werden") \
  X(CannotDeleteFile, 155, "Mindestens eine Datei konnte nicht gelöscht werden (\"%s\")") \
  X(MemoBlobFileTooLarge, 156, "Memo/Blob-Datei überschreitet maximale Größe") \
  X(AutoIncCannotChange, 157, "AutoInc-Feld darf nicht geändert werden") \
  X(InvalidTimeStamp, 158, "\"%s\" ist kein gültiger Zeitstempel") \
  X(LanguageDriverUnsupported, 159, "Sprachtreiber \"%s\" wird vom Betriebssystem nicht unterstützt") \
  X(NoWriteRightForTable, 160, "Schreibrecht für Tabelle %s fehlt") \
  X(ExpressionHasNoValue, 161, "Die Auswertung des Ausdrucks liefert keinen Wert") \
  X(WrongColumnType, 162, "Das Datenfeld \"%s\" hat nicht den erforderlichen Typ") \
  X(UnknownVariableType, 164, "\"%s\" ist kein bekannter Typ für Variablen und Parameter") \
  X(OleFunctionFailed, 165, "Fehler bei der Ausführung einer OLE-Funktion: %s") \
  X(ModuleUsesItself, 166, "Modul benutzt sich indirekt selbst") \
  X(ValidityCheckViolated, 167, "Der Datensatz verletzt eine Gültigkeitsbedingung: \"%s\"") \
  X(BlobFieldExpected, 168, "Blob-Feld erwartet") \
  X(MemoFieldExpected, 169, "Memo-Feld erwartet") \
  X(LocksHeldOnTable, 170, "Es liegen Sperren für Tabelle \"%s\" vor") \
  X(CapacityReached, 171, "Die maximale Kapazität für \"%s\" ist erreicht") \
  X(NotInGroupBy, 172, "Die nicht aggregierten Ausdrücke in der SELECT-Klausel müssen mit der GROUP By-Klausel übereinstimmen, aber \"%s\" tut das nicht") \
  X(InvalidIdentifier, 173, "\"%s\" ist kein gültiger Bezeichner (maximale Länge ist 40 und Spaltennamen für Level 3 und vorher dürfen weder Leerzeichen noch andere Sonderzeichen enthalten)") \
  X(AmbiguousIdentifier, 174, "Der Bezeichner \"%s\" ist nicht eindeutig. Bitte stellen Sie Feldnamen den Tabellennamen voran und fügen Sie ein Dollar-Zeichen ($) hinzu, um zwischen Feldern und Variablen oder Prozeduren zu unterscheiden") \
  X(TableInUseBySession, 175, "Auf die Tabelle \"%s\" wird von dieser Sitzung noch zugegriffen") \
  X(InvalidIndexName, 176, "\"%s\" is kein gültiger Index-Name. Index-Namen müssen gültige Norvex Bezeichner sein und dürfen nicht mit \"sys\" oder \"tmpIdx\" beginnen\"") \
  X(TooFewArguments, 177, "Nicht genügend Argumente für Prozeduraufruf angegeben") \
  X(DivisionByZero, 178, "Division durch 0") \
  X(NoParentRow, 179, "Für die Integritätsregel \"%s\" wurde keine Zeile in der Vater-Tabelle gefunden") \
  X(IntegrityRuleViolated, 180, "Die Operation verletzt die Integritätsregel \"%s\"") \
  X(NotInEditMode, 181, "Der Datensatz ist nicht im Editiermodus (rufen Sie NewRec oder ModifyRec auf)") \
  X(CursorNotOnRecord, 182, "Der Kursor steht nicht auf einem gültigen Datensatz") \
  X(TransactionAlreadyRunning, 183, "Es läuft schon eine Transaktion") \
  X(ParentTableNotOpened, 184, "Die Eltern-Tabelle \"%s\" konnte entweder nicht gefunden oder nicht geöffnet werden") \
  X(InvalidLockFile, 185, "Die Sperren-Datei \"%s\" ist entweder ungültig oder nicht kompatibel mit dieser Anwendung. Löschen Sie es und versuchen Sie es erneut") \
  X(InvalidPassword, 186, "Das Passwort ist ungültig (zu kurz, zu lang oder der nummerische Schlüssel fehlt bei klassischer Verschlüsselung)") \
  X(FeatureNotSupported, 187, "Dieses Funktionsmerkmal wird nicht unterstützt") \
  X(OrderByNotInResult, 188, "Elemente der ORDER BY-Klausel müssen sich auf Spalten der Ergebnistabelle beziehen")

// X(Name, Number, Reason)
#define NVX_UNTEXTED_ERRORS(X) \
  X(CopyKindsDiffer, 212, "CopyVariable under strict typing: the two variables' kinds differ (the copy is made)") \
  X(RecordedErrorStands, 9999, "the error already recorded stands: SetError changes nothing, and the evaluator takes the session's last error over")

namespace NvxErr {
// The third parameter is accepted and dropped, which lets one macro serve both lists, whether that
// column holds a text or a reason. CannotOpenFile, for example, becomes "inline constexpr int16_t
// CannotOpenFile = 1;". inline lets many translation units include the header and share one
// definition, and constexpr makes the names usable as case labels and in static_assert. The type
// is that of the engine's results, so a number must stay within 32767 for it and its negation to
// fit; 9999 and -9999 do. The macro ends in its own semicolon, hence none after the expansions
// below.
#define NVX_ERROR_CONSTANT(Name, Number, Text) inline constexpr int16_t Name = Number;
// Both lists expand into the same namespace, so a name used twice, even once in each list, stops
// the build as a redefinition. A number used twice does not: both constants compile, and in the
// message table the later entry's text replaces the earlier one's. When editing a list, end each
// line but the last with a backslash; an entry added after OrderByNotInResult needs one put on
// that line first. Keep // comments out of the lists, since the backslash joins the lines before
// comments are removed and the rest of the list would vanish into the comment.
NVX_ENGINE_ERRORS(NVX_ERROR_CONSTANT)
NVX_UNTEXTED_ERRORS(NVX_ERROR_CONSTANT)
#undef NVX_ERROR_CONSTANT
} // namespace NvxErr
