/*
 * Fills a Face in two ways, so that one script can run against the interface's free functions and
 * against a TNvxRemoteSession and have its results compared. InterfaceFace binds the free
 * functions, and RemoteFace binds the session's methods. Both pass the same fixed arguments where
 * Face leaves a parameter out, so a difference in a result does not come from the call. Commands
 * that take a cursor alone share the one entry Call: locally a switch picks the function, remotely
 * the command itself is handed on, with IsInt32Form choosing between the two call forms.
 */
#include "tests/api/remote/RemoteFaces.h"

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngTable.h"

namespace remotetest {

namespace {

// Turns a command code back into the free function of the same operation, so that a script can
// name an operation once for both faces. Functions with narrower results are widened by the return
// type, which keeps the sign: a 16-bit -105 arrives as -105. A new cursor-only command needs a
// case here before a script can use it on the interface face.
int32_t CallInterface(TNvxRemoteCommand Command, int16_t Cursor) {
  using Cmd = TNvxRemoteCommand;
  switch (Command) {
  case Cmd::CursorInsert: return NvxCursorInsert(Cursor);
  case Cmd::CursorPostInsert: return NvxCursorPostInsert(Cursor);
  case Cmd::CursorCancelInsert: return NvxCursorCancelInsert(Cursor);
  case Cmd::CursorDelete: return NvxCursorDelete(Cursor);
  case Cmd::CursorEdit: return NvxCursorEdit(Cursor);
  case Cmd::CursorPost: return NvxCursorPost(Cursor);
  case Cmd::CursorCancel: return NvxCursorCancel(Cursor);
  case Cmd::CursorGetRecordSize: return NvxCursorGetRecordSize(Cursor);
  case Cmd::CursorCanModify: return NvxCursorCanModify(Cursor);
  case Cmd::CursorIsValid: return NvxCursorIsValid(Cursor);
  case Cmd::CursorGetColumnCount: return NvxCursorGetColumnCount(Cursor);
  case Cmd::CursorGetRecordCount: return NvxCursorGetRecordCount(Cursor);
  case Cmd::CursorFirst: return NvxCursorFirst(Cursor);
  case Cmd::CursorLast: return NvxCursorLast(Cursor);
  case Cmd::CursorGetRecordNumber: return NvxCursorGetRecordNumber(Cursor);
  case Cmd::CursorGetPosition: return NvxCursorGetPosition(Cursor);
  case Cmd::CursorGetRecordId: return NvxCursorGetRecordId(Cursor);
  case Cmd::CursorGetMarkCount: return NvxCursorGetMarkCount(Cursor);
  case Cmd::CursorGetAccessPath: return NvxCursorGetAccessPath(Cursor);
  case Cmd::CursorToggleMark: return NvxCursorToggleMark(Cursor);
  case Cmd::CursorClearMarks: return NvxCursorClearMarks(Cursor);
  case Cmd::CursorInsertCopy: return NvxCursorInsertCopy(Cursor);
  case Cmd::CursorDeleteAll: return NvxCursorDeleteAll(Cursor);
  case Cmd::CursorGetTableLevel: return NvxCursorGetTableLevel(Cursor);
  // Commands outside the list, such as those that need more than a cursor, give this fixed
  // negative result and call nothing. The remote face has no such list: there an unlisted command
  // goes out through CallInt16.
  default: return -107;
  }
}

// Separates the commands sent with CallInt32 from those sent with CallInt16. The test is an
// explicit list, so a new command counts as a 16-bit one until it is added here. The listed ones
// deal in record numbers, counts and positions, which can pass the 16-bit limit: 70000 records do
// not fit an int16_t, whose largest value is 32767.
bool IsInt32Form(TNvxRemoteCommand Command) {
  using Cmd = TNvxRemoteCommand;
  // CursorGetRecordSize and CursorGetColumnCount are not in this list and therefore take the
  // 16-bit form.
  return Command == Cmd::CursorGetRecordCount || Command == Cmd::CursorFirst || Command == Cmd::CursorLast ||
         Command == Cmd::CursorGetRecordNumber || Command == Cmd::CursorGetPosition ||
         Command == Cmd::CursorGetRecordId || Command == Cmd::CursorGetMarkCount;
}

} // namespace

// Functions whose parameters match the Face entry are stored directly, since a table or cursor
// handle is all they need to find their object. Lambdas stand where the session number must be
// supplied or an argument is fixed. The number is captured by value, so the face may outlive this
// call, but its calls still refer to whatever session has that number when they run.
Face InterfaceFace(int16_t Session) {
  Face face;
  // The empty text, 0x0F and the two zeros must stay the same as in RemoteFace, or the two faces
  // would open the table differently.
  face.OpenTable = [Session](const char16_t* Name) { return NvxOpenTable(Session, Name, u"", 0x0F, 0, 0); };
  face.CloseTable = NvxCloseTable;
  face.TableRecordCount = NvxTableGetRecordCount;
  face.CursorOpen = NvxCursorOpen;
  face.CursorClose = NvxCursorClose;
  face.Call = CallInterface;
  face.Move = [](int16_t Cursor, int32_t Count) -> int32_t { return NvxCursorMove(Cursor, Count); };
  face.GotoRecordNumber = NvxCursorGotoRecordNumber;
  face.SearchKey = NvxCursorSearchKey;
  face.ReadRecord = NvxCursorReadRecord;
  face.SetRecord = NvxCursorSetRecord;
  // The fourth parameter of the size call is fixed at 0 here and in RemoteFace, because scripts
  // have no way to vary it.
  face.BlobSize = [](int16_t Cursor, int16_t Column, int16_t* Tag) { return NvxCursorGetBlobSize(Cursor, Column, 0, Tag); };
  face.ReadBlob = NvxCursorReadBlob;
  face.WriteBlob = NvxCursorWriteBlob;
  face.IndexList = NvxTableGetIndexList;
  face.CheckCount = NvxTableGetCheckCount;
  face.DatabaseInfo = [Session](int16_t* HasCatalogue, int16_t* Kind) {
    return NvxGetDatabaseInfo(Session, HasCatalogue, Kind);
  };
  face.ColumnInfo = NvxCursorGetColumnInfo;
  face.ColumnType = NvxCursorGetColumnType;
  face.ColumnNumber = NvxCursorGetColumnNumber;
  face.SetIndex = NvxCursorSetIndex;
  face.AccessPathName = NvxCursorGetAccessPathName;
  face.GotoPosition = NvxCursorGotoPosition;
  face.IsMarked = NvxCursorIsMarked;
  face.SetMarkedOnly = NvxCursorSetMarkedOnly;
  face.SetSqlFilter = NvxCursorSetSqlFilter;
  face.CompareRecords = NvxCursorCompareRecords;
  // Scripts receive only the error number and the call's result; the text goes into a local buffer
  // and is dropped. The limit of 255 is one less than the buffer's 256 bytes.
  face.LastError = [Session](int16_t* Number) {
    char text[256];
    return NvxGetLastError(Session, Number, text, 255);
  };
  return face;
}

// Each lambda holds a copy of the pointer s, not a reference to the local variable, so returning
// the face is fine. The session itself is not owned: it must outlive the face and all copies of
// it, or the next call goes through a dangling pointer.
Face RemoteFace(TNvxRemoteSession& Session) {
  TNvxRemoteSession* s = &Session;
  Face face;
  face.OpenTable = [s](const char16_t* Name) { return s->OpenTable(Name, u"", 0x0F, 0, 0); };
  face.CloseTable = [s](int16_t Table) { return s->CloseTable(Table); };
  face.TableRecordCount = [s](int16_t Table) { return s->TableGetRecordCount(Table); };
  face.CursorOpen = [s](int16_t Table, const char* Name) { return s->CursorOpen(Table, Name); };
  face.CursorClose = [s](int16_t Cursor) { return s->CursorClose(Cursor); };
  // Both branches end up as int32_t, so a script compares the result with CallInterface's without
  // knowing the width. For example, CursorFirst goes through CallInt32 and CursorEdit through
  // CallInt16.
  face.Call = [s](TNvxRemoteCommand Command, int16_t Cursor) -> int32_t {
    return IsInt32Form(Command) ? s->CallInt32(Command, Cursor) : s->CallInt16(Command, Cursor);
  };
  face.Move = [s](int16_t Cursor, int32_t Count) { return s->CursorMove(Cursor, Count); };
  face.GotoRecordNumber = [s](int16_t Cursor, int32_t Record) { return s->CursorGotoRecordNumber(Cursor, Record); };
  face.SearchKey = [s](int16_t Cursor, const char* Index, const char16_t* Key, uint8_t* Exact) {
    return s->CursorSearchKey(Cursor, Index, Key, Exact);
  };
  face.ReadRecord = [s](int16_t Cursor, uint8_t* Buffer, int32_t Size) { return s->CursorReadRecord(Cursor, Buffer, Size); };
  face.SetRecord = [s](int16_t Cursor, const uint8_t* Buffer, int32_t Size) {
    return s->CursorSetRecord(Cursor, Buffer, Size);
  };
  face.BlobSize = [s](int16_t Cursor, int16_t Column, int16_t* Tag) { return s->CursorGetBlobSize(Cursor, Column, 0, Tag); };
  face.ReadBlob = [s](int16_t Cursor, uint8_t* Buffer, int32_t Length) { return s->CursorReadBlob(Cursor, Buffer, Length); };
  face.WriteBlob = [s](int16_t Cursor, int16_t Column, const uint8_t* Buffer, int32_t Length) {
    return s->CursorWriteBlob(Cursor, Column, Buffer, Length);
  };
  face.IndexList = [s](int16_t Table, char* Buffer, int32_t Maximum) {
    return s->TableGetIndexList(Table, Buffer, Maximum);
  };
  face.CheckCount = [s](int16_t Table) { return s->TableGetCheckCount(Table); };
  face.DatabaseInfo = [s](int16_t* HasCatalogue, int16_t* Kind) { return s->GetDatabaseInfo(HasCatalogue, Kind); };
  face.ColumnInfo = [s](int16_t C, int16_t Column, uint8_t* Info) { return s->CursorGetColumnInfo(C, Column, Info); };
  face.ColumnType = [s](int16_t C, int16_t Column) { return s->CursorGetColumnType(C, Column); };
  face.ColumnNumber = [s](int16_t C, const char* Name) { return s->CursorGetColumnNumber(C, Name); };
  face.SetIndex = [s](int16_t C, const char* Name, uint8_t UseMarks) { return s->CursorSetIndex(C, Name, UseMarks); };
  face.AccessPathName = [s](int16_t C, char* Buffer, int32_t Maximum) {
    return s->CursorGetAccessPathName(C, Buffer, Maximum);
  };
  face.GotoPosition = [s](int16_t C, int32_t Position) { return s->CursorGotoPosition(C, Position); };
  face.IsMarked = [s](int16_t C, int32_t Record) { return s->CursorIsMarked(C, Record); };
  face.SetMarkedOnly = [s](int16_t C, uint8_t On) { return s->CursorSetMarkedOnly(C, On); };
  face.SetSqlFilter = [s](int16_t C, const char16_t* Condition, int16_t Flags) {
    return s->CursorSetSqlFilter(C, Condition, Flags);
  };
  face.CompareRecords = [s](int16_t C, const char* Index, int32_t A, int32_t B) {
    return s->CursorCompareRecords(C, Index, A, B);
  };
  // Drops the text just as InterfaceFace does, so a script can compare error numbers and results
  // but not messages.
  face.LastError = [s](int16_t* Number) {
    char text[256];
    return s->GetLastError(Number, text, 255);
  };
  return face;
}

} // namespace remotetest
