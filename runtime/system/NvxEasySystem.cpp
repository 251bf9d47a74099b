// ":System": its member table, the class, and the dispatch of calls.

#include "runtime/system/NvxEasySystem.h"

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "sql/command/NvxStatement.h"

namespace {

// One row of the member table. As with the ids below, the position counts: inserting or moving a
// row renumbers every member behind it.
struct TSystemMember {
  const char* Name;
  // The German name; members without one of their own repeat Name here.
  const char* Alias;
  // Goes into the record without conversion, unlike the names and the description, so it has to
  // stay plain ASCII.
  const char* Parameters;
  // Empty for a member that returns nothing, such as Sleep.
  const char* Result;
  // Counts var parameters too: FindFirstFile requires all eight, six of which it fills in. OpenDB
  // lists four and requires three.
  uint16_t Required;
  const char* Description;
};

// clang-format off
const TSystemMember kSystemMembers[] = {
  {"CloseFindFile", "FindenBeenden", "", "", 0, "Gibt die für FindFirstFile/FindNextFile benötigten Ressourcen zurück."},
  {"FindFirstFile", "ErsteDateiFinden", "Mask, AttrMask: string; var FileName: string; var FileSize: Integer; var FileDate: Date; var FileTime: Time; var Attr, Folder: string", "Integer", 8, "Sucht die erste Datei in einem Verzeichnis, die auf das Suchmuster für den Dateinamen passt."},
  {"FindNextFile", "NächsteDateiFinden", "var FileName: string; var FileSize: Integer; var FileDate: Date; var FileTime: Time; var Attr, Folder: string", "Integer", 6, "Sucht die nächste Datei in einem Verzeichnis, die auf das Suchmuster für den Dateinamen passt."},
  {"ImportOdbcJetztImLmxFrame", "ImportOdbcJetztImLmxFrame", "Tabelle: Integer; Datenquelle, Benutzername, Passwort, SqlAbfrage: string", "Integer", 2, "Importiert Daten aus einer ODBC Datenquelle."},
  {"GetOdbcError", "GibOdbcFehler", "ErrorClass: Integer; var OdbcError, NativeError: Integer; var ErrorMsg: string", "Integer", 4, "Holt den letzten aufgetretenen Fehler von ODBC."},
  {"XXXAssigned", "XXXZugewiesen", "Objekt: Object", "Integer", 1, "Prüft, ob dem Argument ein gültiger Objektwert zugewiesen ist."},
  {"SetNumberFormats", "SetzeZahlenFormate", "Numerical, Date, Time: Integer", "", 3, "Setzt das Textformat für Daten und Zahlen."},
  {"CheckMemos", "MemosPrüfen", "Tabelle: Integer", "Integer", 1, "Prüft, ob die Memos der Tabelle in Ordnung sind."},
  {"OpenDB", "ÖffneDB", "Dateiname, Passwort: string; Code, Zugriffsrechte: Integer", "Integer", 3, "Öffnet eine Tabelle."},
  {"CloseDB", "SchließeDB", "Tabelle: Integer", "Integer", 1, "Schließt eine Tabelle."},
  {"StrAdd", "StrAdd", "Zeichenkette1,Zeichenkette2: string", "string", 2, "Addiert die Zeichenketten-Darstellung zweier Zahlen."},
  {"StrComp", "StrComp", "Zeichenkette1,Zeichenkette2: string", "Real", 2, "Liefert eine Zahl für die Ähnlichkeit zweier Zeichenketten."},
  {"IncField", "IncField", "Tabelle: Integer; FeldNr: Integer", "", 2, "Inkrementiert ein Tabellenfeld."},
  {"GetIdent", "GetIdent", "DateiName, EintragName: string", "string", 2, "Nicht verwenden."},
  {"FirstMark", "FirstMark", "Tabelle: Integer", "Integer", 1, "Liefert die Datensatznummer der ersten Markierung."},
  {"NextMark", "NextMark", "Tabelle, DatensatzNummer: Integer", "Integer", 2, "Liefert die Satznummer des nächsten markierten Datensatzes."},
  {"FileMode", "FileMode", "Tabelle: Integer", "string", 1, "Liefert die Zugriffsrechte auf eine Tabelle."},
  {"FirstDir", "FirstDir", "Suchmuster, Attribute: string", "string", 2, "Veraltet, FindFirstFile benutzen."},
  {"NextDir", "NextDir", "", "string", 0, "Veraltet, FindNextFile benutzen."},
  {"Flush", "Flush", "", "Integer", 0, "Sichert alle Änderungen an offenen Tabellen auf die Festplatte."},
  {"TestField", "TestField", "Tabelle, FeldNr: Integer", "Integer", 0, "Prüft, ob der Wert des Feldes Null ist."},
  {"NewGuidXXX", "NewGuidXXX", "", "Integer", 0, "Nicht verwenden"},
  {"StrToDateTimeXXX", "StrInZeitstempelXXX", "ZeitString: string", "DateTime", 1, "Nicht verwenden."},
  {"UtcToLocal", "UtcInLokal", "UTCZeit: DateTime", "DateTime", 1, "Konvertiert einen Zeitstempel von UTC nach lokaler Zeit."},
  {"LocalToUtc", "LokalInUtc", "LokalZeit: DateTime", "DateTime", 1, "Konvertiert einen Zeitstempel von lokaler Zeit nach UTC."},
  {"GetDrive", "GetDrive", "Drive: Integer", "Integer", 1, "Liefert einen Typcode für das Laufwerk."},
  {"Sleep", "Pause", "Delay: Integer", "", 1, "Unterbricht das Programm für eine bestimmte Anzahl an hundertstel Sekunden."},
  {"XXXMakeTime", "XXXMachZeit", "Stunde, Minute, Sekunde, Millisekunde: Integer", "Time", 1, "Erzeugt einen Zeitwert aus den Einzelangaben."},
  {"XXXMakeDate", "XXXMachDatum", "Jahr, Monat, Tag: Integer", "Date", 1, "Erzeugt einen Datumswert aus den Einzelangaben."},
  {"XXXMakeDateTime", "XXXMachZeitstempel", "Jahr, Monat, Tag, Stunde, Minute, Sekunde, Millisekunde: Integer", "DateTime", 1, "Erzeugt einen Zeitstempel aus den Einzelangaben."},
  {"OpenSQL", "ÖffneSQL", "Command: string", "Integer", 1, "Führt einen SQL-Befehl mit Ergebnismenge aus."},
  {"ExecSQL", "SQLAusführen", "Command: string", "Integer", 1, "Führt einen SQL-Befehl ohne Ergebnismenge aus."},
  {"DelTable", "LöscheTabelle", "TabellenName: string; Password: string; Code: Integer", "Integer", 1, "Löscht eine Datenbank-Tabelle."},
  {"XXXErr", "XXXErr", "", "Exception", 0, "Nicht verwenden."},
  {"DiskFree", "DiskFree", "Disk: Integer", "Integer", 1, "Liefert den verbleibenden freien Platz auf der Festplatte."},
  {"CheckDatabase", "CheckDatabase", "", "Integer", 0, "Prüft, ob die Datenbank in Ordnung ist."},
  {"Rename", "Rename", "OldFileName, NewFileName: String", "Integer", 2, "Benennt eine Datei um."},
  {"CopyFile", "CopyFile", "SrcFileName, DstFileName: String", "Integer", 2, "Kopiert eine Datei."},
};
// clang-format on

// The member ids (positions).
enum : uint16_t {
  // Counts up from 1 in the order of kSystemMembers, which makes kOpenDB 9 and kCopyFile 38. A new
  // member needs its row and its name at the same position, or CallMember runs the wrong handler.
  kCloseFindFile = 1, kFindFirstFile, kFindNextFile, kImportOdbc, kGetOdbcError, kAssigned, kSetNumberFormats,
  kCheckMemos, kOpenDB, kCloseDB, kStrAdd, kStrComp, kIncField, kGetIdent, kFirstMark, kNextMark, kFileMode,
  kFirstDir, kNextDir, kFlush, kTestField, kNewGuid, kStrToDateTime, kUtcToLocal, kLocalToUtc, kGetDrive, kSleep,
  // kMakeTime, kMakeDate, kMakeDateTime and kErr have no case in CallMember and end in its default
  // branch; their names still have to stand here to keep the numbers behind them right.
  kMakeTime, kMakeDate, kMakeDateTime, kOpenSQL, kExecSQL, kDelTable, kErr, kDiskFree, kCheckDatabase, kRename,
  kCopyFile
};

// The error word for a member without a handler; it travels as the return value of CallMember, not
// in the result cell.
constexpr int16_t kUnsupported = -128;

} // namespace

// Builds the attribute list in up to two attempts: the table is written as binary records and read
// back, and if that fails, it is written again without the result type that may be unknown.
TMemberAttributesList NvxSystemMembers() {
  // Kept as structures beside the bytes, so that the second attempt can change a field and write
  // them all again.
  std::vector<THostMemberRecord> records;
  uint16_t id = 0;
  for (const TSystemMember& m : kSystemMembers) {
    THostMemberRecord record;
    // Raised before use, so the first row is member 1; CallMember uses 0 for the error message.
    record.Number = ++id;
    record.Name = NvxUtf8ToAnsi(m.Name);
    record.GermanName = NvxUtf8ToAnsi(m.Alias);
    record.Parameters = m.Parameters;
    record.ResultType = m.Result;
    record.RequiredArgCount = m.Required;
    record.Description = NvxUtf8ToAnsi(m.Description);
    records.push_back(std::move(record));
  }
  std::vector<uint8_t> bytes = WriteHostMemberRecords(records);
  TMemberAttributesList members;
  // "Exception" names the language's error class; a type the registry lacks
  // leaves that member's result empty rather than dropping the table.
  if (BuildMemberAttributes(static_cast<int32_t>(records.size()), bytes, members) != 0) {
    // Only the type name is cleared. The record stays in the list, so the members behind it keep
    // their numbers.
    for (THostMemberRecord& record : records)
      if (record.ResultType == "Exception") record.ResultType.clear();
    // The first bytes still hold the old type name, so they have to be written afresh.
    bytes = WriteHostMemberRecords(records);
    (void)BuildMemberAttributes(static_cast<int32_t>(records.size()), bytes, members);
  }
  return members;
}

// The member table is built once per class object and handed to the base class, which also gets
// the class name.
TSystemEasyObjectClass::TSystemEasyObjectClass() : TEasyObjectClass(kNvxSystemClassName, NvxSystemMembers(), "") {}

// Each object carries its own searches, idents and last message, so sessions do not share them.
std::unique_ptr<TEasyObject> TSystemEasyObjectClass::CreateObject(int16_t SessionNumber, uint16_t ClassId) const {
  return std::make_unique<TSystemEasyObject>(SessionNumber, ClassId);
}

TSystemEasyObject::TSystemEasyObject(int16_t SessionNumber, uint16_t ClassId)
    : TEasyObject(SessionNumber, ClassId), idents_(NvxReadIdents("")) {}

// Ends the file searches that the program left open. The loop relies on CloseFindFile taking an
// entry off searches_ with each call; otherwise it would not end.
TSystemEasyObject::~TSystemEasyObject() {
  while (!searches_.empty()) CloseFindFile();
}

// Gives null when the session is not a local one, so a handler that needs the local session has to
// check the result before using it.
TNvxLocalSession* TSystemEasyObject::Session() const {
  return NvxSessionKind(SessionNumber) == kNvxLocalObject ? NvxEngLocalSession(SessionNumber) : nullptr;
}

// Keeps the message for member 0 and hands the error word back, so that a handler can fail in a
// single return statement. The message is expected in ANSI and stored as UTF-16.
int16_t TSystemEasyObject::Fail(int16_t Error, std::string Message) {
  message_ = NvxAnsiToWide(Message);
  return Error;
}

// Dispatches by member id. Stack[0] takes the program's result and the arguments start at
// Stack[2]; the return value is the error word, 0 for success. Short members are answered here,
// while the others get the whole stack and return their own error word.
int16_t TSystemEasyObject::CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode,
                                      TEasyMemberAccess /*Access*/) {
  // Stored before the dispatch because members depend on it, as CloseFindFile does below.
  extMode_ = ExtendedMode;
  TUserStackCell& result = Stack[0];
  switch (MemberNumber) {
  // Not a member of the table, whose ids start at 1: it returns the text that Fail stored last, so
  // a caller that got an error word can ask for the reason.
  case 0: {
    char16_t* buffer = result.TextBuffer();
    (void)SetWideResult(buffer, message_, 0);
    // The text is written into the cell's buffer first, then the cell is pointed at it.
    result.SetPointer(buffer);
    return 0;
  }
  case kCloseFindFile:
    // Outside extended mode the call succeeds without ending a search.
    if (extMode_) CloseFindFile();
    return 0;
  case kFindFirstFile: return FindFirstFile(Stack);
  case kFindNextFile: return FindNextFile(Stack);
  case kGetOdbcError: {
    // ErrorMsg is the fourth argument: ErrorClass lies in Stack[2], OdbcError in Stack[3],
    // NativeError in Stack[4] and the message in Stack[5].
    TUserStackCell& text = Stack[5];
    char16_t* buffer = text.TextBuffer();
    (void)SetWideResult(buffer, u"", 0);
    text.SetPointer(buffer);
    result.SetInt64(0);
    return 0;
  }
  // Any nonzero value in the cell counts as assigned; the object itself is not looked at.
  case kAssigned: result.SetInt64(Stack[2].Int64() != 0 ? 1 : 0); return 0;
  case kSetNumberFormats: return SetNumberFormats(Stack);
  case kOpenDB: return OpenDB(Stack);
  case kCloseDB: return CloseDB(Stack);
  case kIncField: return IncField(Stack);
  case kTestField: return TestField(Stack);
  case kStrAdd: return StrAdd(Stack);
  case kStrComp: return StrComp(Stack);
  case kGetIdent: return GetIdent(Stack);
  // The flag tells the shared handler which member called: true for the first mark, false for the
  // next one, which takes a record number as its second argument.
  case kFirstMark: return Mark(Stack, true);
  case kNextMark: return Mark(Stack, false);
  case kFlush: return Flush(Stack);
  case kFirstDir: return FirstDir(Stack);
  case kNextDir: return NextDir(Stack);
  // One handler serves both directions; true converts from UTC to local time.
  case kUtcToLocal: return ConvertTime(Stack, true);
  case kLocalToUtc: return ConvertTime(Stack, false);
  case kGetDrive: return GetDrive(Stack);
  case kSleep: return Sleep(Stack);
  // True stands for the member whose command yields a result set, false for the one without.
  case kOpenSQL: return RunSql(Stack, true);
  case kExecSQL: return RunSql(Stack, false);
  case kDiskFree: return DiskFree(Stack);
  case kDelTable: return DelTable(Stack);
  case kFileMode: return FileMode(Stack);
  case kCheckMemos: return CheckMemos(Stack);
  case kCheckDatabase: return CheckDatabase(Stack);
  case kRename: return RenameFile(Stack);
  case kCopyFile: return CopyFile(Stack);
  default:
    // The stubs (the XXX members, the ODBC import) and the members this
    // system does not carry answer "not supported".
    return Fail(kUnsupported, "#" + std::to_string(MemberNumber));
  }
}
