/*
 * Turns engine-interface calls into runs of the shared export and import loops. An entry point
 * resolves its cursor handle, sets up an external table of the wanted format on the stack and, as
 * a rule, passes it to Export or Import, which check the column map, name the file, choose the
 * write mode and start the loop. The text preview and the native export do these steps themselves,
 * the latter possibly on a server. Columns must be declared before NvxExportCursor runs, since
 * that opens the table. Reasons for failure go into the session's services.
 */
#include "api/external/NvxEngImpExp.h"

#include <algorithm>
#include <memory>

#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/external/NvxDBaseTable.h"
#include "api/external/NvxExtExportLoop.h"
#include "api/external/NvxExtFileCommit.h"
#include "api/external/NvxExtImportLoop.h"
#include "api/external/NvxExtLocalHandles.h"
#include "api/external/NvxExtNvx.h"
#include "api/external/NvxPlainTextTable.h"
#include "api/external/NvxXmlTable.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/frame/NvxEngHandles.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"

using namespace nvx::external;

namespace {

constexpr int32_t kExportFailed = NvxApiRaw(TNvxApiCode::ExportFailed);
constexpr int32_t kImportFailed = NvxApiRaw(TNvxApiCode::ImportFailed);
constexpr int32_t kGuidTextLength = 38;

// A map that names an external column twice gives nothing and leaves the error in the session, so
// callers only have to return their own failure code.
std::optional<TNvxColumnList> MapFor(TNvxCursor& Cursor, const int16_t* Map, int32_t Count) {
  std::optional<TNvxColumnList> map = NvxColumnMapOf(Map, Count, Cursor.ColumnCount());
  if (!map) Cursor.Session().Services().SetError(NvxErr::InvalidParameterValue, "ColumnMap");
  return map;
}

// The export's columns declared in the table (GUIDs as strings of 38 where
// AsText); false with engine error 49 for a map that does not name 1..k.
bool DeclareColumns(TNvxCursor& Cursor, const TNvxColumnList& Map, TExternalTable& Table, bool GuidAsText) {
  // The order lists cursor columns by external number, so the table's field n - 1 is external
  // column n. The export loop relies on this when it writes to field Map[i] - 1.
  const std::optional<std::vector<int16_t>> order = NvxExportColumnOrder(Map);
  if (!order) {
    Cursor.Session().Services().SetError(NvxErr::InvalidParameterValue, "ColumnMap");
    return false;
  }
  for (const int16_t column : *order) {
    TNvxColumnInfoRec info;
    (void)Cursor.GetColumnInfo(column, info);
    // The declared type only has to suit the text that the loop delivers, because values travel as
    // display text whatever the column's type is.
    if (GuidAsText && info.Type == ctGuid) Table.AddColumn(info.Name, ctString, kGuidTextLength);
    else Table.AddColumn(info.Name, info.Type, info.Size);
  }
  return true;
}

// Names the file; a file of an outside format goes through the session's
// file system (a name taken against the process's current folder).
void NameFile(TNvxCursor& Cursor, TExternalTable& Table, const char* FileName) {
  // A native table gets no file system, so NvxExtNameFile leaves its name unexpanded: it may be a
  // table name of the session and not a path.
  const bool native = dynamic_cast<TExtNvxTable*>(&Table) != nullptr;
  NvxExtNameFile(Table, native ? nullptr : Cursor.Session().Services().DirectoryFS(), NvxArgText(FileName));
}

// Sets up the table and runs the loop. An ETable thrown while columns are declared passes through
// here, because the loop's own handler is not yet active; NvxExportDBase catches it for that
// reason.
int32_t Export(TNvxCursor& Cursor, TExternalTable& Table, const char* FileName, const int16_t* ColumnMap,
               int32_t MapCount, const char* Condition, TNvxApiProgress Progress, bool GuidAsText) {
  const std::optional<TNvxColumnList> map = MapFor(Cursor, ColumnMap, MapCount);
  NameFile(Cursor, Table, FileName);
  Table.SetWriteMode(true);
  // The map is tested first because DeclareColumns dereferences it. Either failure returns before
  // the table is opened, so no output has been started.
  if (!map || !DeclareColumns(Cursor, *map, Table, GuidAsText)) return kExportFailed;
  return NvxExportCursor(Cursor, Table, *map, NvxArgText(Condition), Progress);
}

// The counterpart of Export for reading. No columns are declared on this path, and a rejected map
// skips naming and reading the file altogether.
int32_t Import(TNvxCursor& Cursor, TExternalTable& Table, const char* FileName, uint8_t BatchMode,
               const int16_t* ColumnMap, int32_t MapCount, const char* Condition, uint8_t KeepIds,
               TNvxApiProgress Progress, int32_t* Problems) {
  int32_t problems = 0;
  int32_t result = kImportFailed;
  if (const std::optional<TNvxColumnList> map = MapFor(Cursor, ColumnMap, MapCount)) {
    NameFile(Cursor, Table, FileName);
    Table.SetWriteMode(false);
    const TNvxImportSettings settings{.Mode = static_cast<TNvxBatchMode>(BatchMode), .KeepIds = KeepIds != 0};
    result = NvxImportIntoCursor(Cursor, Table, *map, NvxArgText(Condition), settings, Progress, problems);
  }
  // Written on the failing path too, so a caller that passes a pointer reads 0 after a bad map and
  // not a leftover value.
  if (Problems != nullptr) *Problems = problems;
  return result;
}

} // namespace

int32_t NvxExportText(int16_t Cursor, const char* FileName, char Quote, char Separator, uint8_t ColumnNames,
                      uint8_t CharSet, const int16_t* ColumnMap, int32_t MapCount, const char* Condition,
                      TNvxApiProgress Progress) {
  return WithLocalCursor(Cursor, [&](TNvxCursor& cursor) {
    TPlainTextTable table;
    table.Quote = Quote;
    table.Separator = Separator;
    table.ColumnNamesInFirstLine = ColumnNames != 0;
    table.CharSet = CharSet;
    return Export(cursor, table, FileName, ColumnMap, MapCount, Condition, Progress, false);
  });
}

int32_t NvxExportTextPreview(int16_t Cursor, char Quote, char Separator, uint8_t ColumnNames, uint8_t CharSet,
                             int32_t Rows, std::string& Text) {
  // Cleared before the handle is resolved, so a call with a bad cursor also leaves an empty text.
  Text.clear();
  return WithLocalCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    TPlainTextTable table;
    table.Quote = Quote;
    table.Separator = Separator;
    table.ColumnNamesInFirstLine = ColumnNames != 0;
    table.CharSet = CharSet;
    // The rows go into the caller's string, which must outlive the table; this is why no file is
    // named here.
    table.MemoryTarget = &Text;
    table.SetWriteMode(true);
    // A null map takes each column to its own number, so the preview shows the whole record in
    // cursor order.
    const std::optional<TNvxColumnList> map = MapFor(cursor, nullptr, 0);
    if (!map || !DeclareColumns(cursor, *map, table, false)) return kExportFailed;
    // A negative limit would mean no limit to the loop. With Rows = -1 the limit becomes 0 and the
    // loop ends before the first record.
    return NvxExportCursor(cursor, table, *map, {}, nullptr, std::max<int32_t>(Rows, 0));
  });
}

int32_t NvxExportXml(int16_t Cursor, const char* FileName, const int16_t* ColumnMap, int32_t MapCount,
                     const char* Condition, TNvxApiProgress Progress) {
  return WithLocalCursor(Cursor, [&](TNvxCursor& cursor) {
    TXmlTable table;
    // The last argument declares GUID columns as strings for the XML packet; the text and dBase
    // exports pass false and keep the column's own type.
    return Export(cursor, table, FileName, ColumnMap, MapCount, Condition, Progress, true);
  });
}

int32_t NvxExportDBase(int16_t Cursor, const char* FileName, uint8_t CharSet, const int16_t* ColumnMap,
                       int32_t MapCount, const char* Condition, TNvxApiProgress Progress) {
  return WithLocalCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    TDBaseTable table;
    table.CharSet = CharSet;
    // Catches what AddColumn throws outside the loop's handler. Export names the file before it
    // declares columns, so FileName() is already set for the error.
    try {
      return Export(cursor, table, FileName, ColumnMap, MapCount, Condition, Progress, false);
    } catch (const ETable& e) { // a structure dBase cannot hold
      cursor.Session().Services().SetError(static_cast<int16_t>(e.Code()), table.FileName());
      return kExportFailed;
    }
  });
}

// The one export a server makes itself (its file lies on the server).
int32_t NvxExportNative(int16_t Cursor, const char* FileName, const char16_t* Password, uint8_t ClearCopy,
                        const int16_t* ColumnMap, int32_t MapCount, const char* Condition, TNvxApiProgress Progress) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    TNvxServices& services = cursor.Session().Services();
    // Map and order are checked here because the columns are added as full specs further down and
    // not through DeclareColumns.
    const std::optional<TNvxColumnList> map = MapFor(cursor, ColumnMap, MapCount);
    if (!map) return kExportFailed;
    const std::optional<std::vector<int16_t>> order = NvxExportColumnOrder(*map);
    if (!order) {
      services.SetError(NvxErr::InvalidParameterValue, "ColumnMap");
      return kExportFailed;
    }
    const int16_t session = NvxCursorSession(Cursor);
    // The level and encryption belong to the table behind the cursor, so its handle is looked up
    // from the session and the cursor's slot.
    const int16_t sourceTable = NvxTableHandle(session, cursor.Slot());
    uint8_t specBytes[TNvxTableSpec::kSize] = {};
    if (NvxTableGetProperties(sourceTable, specBytes) != 0) return kExportFailed;
    const TNvxTableSpec source = TNvxTableSpec::ReadFrom(std::span<const uint8_t, TNvxTableSpec::kSize>(specBytes));
    const std::u16string password(NvxArgText(Password));
    // Encryption values below temProtection count as unencrypted: they need no password, and the
    // copy gets temNone.
    const bool encrypted = source.Encryption >= temProtection;
    if (encrypted && ClearCopy == 0 && password.empty()) {
      // Protected data is never copied into the clear unless asked.
      services.SetError(NvxErr::InvalidPassword, {});
      return kExportFailed;
    }
    TExtNvxTable table(session);
    table.Level = source.Level;
    table.Encryption = encrypted && ClearCopy == 0 ? source.Encryption : static_cast<uint8_t>(temNone);
    // A clear copy drops a password even when the caller gave one, to match the temNone set above.
    table.Password = ClearCopy != 0 ? std::u16string() : password;
    for (const int16_t column : *order) {
      TNvxColumnInfoRec info;
      (void)cursor.GetColumnInfo(column, info);
      // The copy stores the values it is given. A formula could name columns that the map leaves
      // out, so the column becomes a plain one.
      info.Formula.clear();
      // Clears the two lowest attribute bits and keeps the others: 0x07 becomes 0x04.
      info.Attributes &= static_cast<uint8_t>(~0x03);
      info.SourceColumn = 0;
      table.AddSpec(info);
    }
    // Set directly, without expansion against a file system, just as NameFile does for a native
    // table.
    table.SetFileName(NvxArgText(FileName));
    table.SetWriteMode(true);
    return NvxExportCursor(cursor, table, *map, NvxArgText(Condition), Progress);
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    // The server call takes every argument but Progress, so the server's loop does not know the
    // caller's callback.
    return server.ExportNative(Cursor, FileName, Password, ClearCopy, ColumnMap, MapCount, Condition);
  }));
}

int32_t NvxImportText(int16_t Cursor, const char* FileName, uint8_t BatchMode, char Quote, char Separator,
                      uint8_t ColumnNames, uint8_t CharSet, const int16_t* ColumnMap, int32_t MapCount,
                      const char* Condition, uint8_t KeepIds, TNvxApiProgress Progress, int32_t* Problems) {
  return WithLocalCursor(Cursor, [&](TNvxCursor& cursor) {
    TPlainTextTable table;
    table.Quote = Quote;
    table.Separator = Separator;
    table.ColumnNamesInFirstLine = ColumnNames != 0;
    table.CharSet = CharSet;
    return Import(cursor, table, FileName, BatchMode, ColumnMap, MapCount, Condition, KeepIds, Progress, Problems);
  });
}

int32_t NvxImportDBase(int16_t Cursor, const char* FileName, uint8_t BatchMode, uint8_t CharSet,
                       const int16_t* ColumnMap, int32_t MapCount, const char* Condition, uint8_t KeepIds,
                       TNvxApiProgress Progress, int32_t* Problems) {
  return WithLocalCursor(Cursor, [&](TNvxCursor& cursor) {
    TDBaseTable table;
    table.CharSet = CharSet;
    return Import(cursor, table, FileName, BatchMode, ColumnMap, MapCount, Condition, KeepIds, Progress, Problems);
  });
}

int32_t NvxImportNative(int16_t Cursor, const char* FileName, const char16_t* Password, uint8_t BatchMode,
                        const int16_t* ColumnMap, int32_t MapCount, const char* Condition, uint8_t KeepIds,
                        TNvxApiProgress Progress, int32_t* Problems) {
  return WithLocalCursor(Cursor, [&](TNvxCursor& cursor) {
    // Opened through the session that owns the cursor, and given its password before Import names
    // and reads the table.
    TExtNvxTable table(NvxCursorSession(Cursor));
    table.Password = NvxArgText(Password);
    return Import(cursor, table, FileName, BatchMode, ColumnMap, MapCount, Condition, KeepIds, Progress, Problems);
  });
}
