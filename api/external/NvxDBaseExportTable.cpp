/*
 * Copies the records of one session table into a new dBase file, row by row through a cursor. The
 * export opens its source, checks the table's protection, declares the file's columns and takes a
 * read lock before the first record is moved. Columns have to be declared before the file is
 * opened, because a dBase head describes them ahead of the records. A stop asked for by the
 * progress callback or an ETable raised while copying discards the file and records an error in
 * the session.
 */
#include "api/external/NvxDBaseExportTable.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxDBaseTable.h"
#include "api/external/NvxExtFileCommit.h"
#include "api/external/NvxExtLocalHandles.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxVariant.h"
#include "storage/NvxColumnTypes.h"

using namespace nvx::external;

namespace {

constexpr int16_t kReadOnly = 0;
// A table of 1000 records reports every 50; one of 7 would give a step of 0, which Run raises to
// 1.
constexpr int32_t kExportProgressParts = 20;
constexpr uint8_t kOemCharSet = 1;

// The table to export, found among the session's open tables or opened for
// the export, and a cursor on it; both closed (the table only when opened
// here) when it goes.
class TExportSource {
public:
  // A table the session already has open is borrowed: opened_ stays false and the destructor
  // leaves it open. If neither lookup nor open gives a positive handle, cursor_ stays 0, so IsOpen
  // covers a missing table as well as a failed cursor.
  TExportSource(int16_t Session, const std::u16string& Name) {
    table_ = NvxFindTable(Session, Name.c_str());
    if (table_ <= 0) {
      table_ = NvxOpenTable(Session, Name.c_str(), u"", kReadOnly, 0, 0);
      opened_ = table_ > 0;
    }
    if (table_ > 0) cursor_ = NvxCursorOpen(table_, "Dat2Dbf_Temp");
  }
  // The cursor goes before the table it stands on.
  ~TExportSource() {
    if (cursor_ > 0) (void)NvxCursorClose(cursor_);
    if (opened_) (void)NvxCloseTable(table_);
  }
  // A copy would close the same handles a second time.
  TExportSource(const TExportSource&) = delete;
  TExportSource& operator=(const TExportSource&) = delete;

  bool IsOpen() const noexcept { return cursor_ > 0; }
  int16_t Table() const noexcept { return table_; }
  // Valid only after IsOpen has answered true, as the handle is dereferenced unchecked.
  TNvxCursor& Cursor() const { return *NvxEngCursor(cursor_); }

private:
  int16_t table_ = 0;
  int16_t cursor_ = 0;
  bool opened_ = false;
};

// The table's level and encryption; nullopt when they cannot be read.
std::optional<TNvxTableSpec> SpecOf(int16_t Table) {
  uint8_t bytes[TNvxTableSpec::kSize] = {};
  if (NvxTableGetProperties(Table, bytes) != 0) return std::nullopt;
  return TNvxTableSpec::ReadFrom(std::span<const uint8_t, TNvxTableSpec::kSize>(bytes));
}

// The column's value as the dBase table takes it: empty for NULL and blobs,
// numbers without the display text's leading blanks.
std::u16string ValueOf(TNvxCursor& Cursor, int16_t Column) {
  TNvxAccessor& accessor = Cursor.Accessor();
  const int16_t type = Cursor.ColumnType(Column);
  if (type == ctBlob) return {};
  if (type != ctMemo && type != ctWideMemo) { // a memo's NULL is its empty text
    // Fetched only for its null state; the text written comes from the second read below.
    TNvxVariant value;
    if (accessor.GetColumnValue(Column, value).Failed()) throw ETable("Cannot read a value", NvxErr::ErrorReadingFile);
    if (value.IsNull()) return {};
  }
  std::u16string text;
  if (accessor.GetColumnWideText(Column, text).Failed()) throw ETable("Cannot read a value", NvxErr::ErrorReadingFile);
  // For a text of blanks only, find_first_not_of gives npos and min turns that into the length, so
  // everything is erased; "  12" becomes "12".
  text.erase(0, std::min(text.find_first_not_of(u' '), text.size()));
  return text;
}

// DeclareColumns has to run before Run, which takes the number of columns per row from columns_.
// The services, cursor and file are held by reference and must outlive the object.
class TTableExport {
public:
  TTableExport(TNvxServices& Services, TNvxCursor& Cursor, TDBaseTable& File, TNvxApiProgress Progress)
      : services_(Services), cursor_(Cursor), file_(File), progress_(Progress) {}

  void DeclareColumns(int16_t Count) {
    const int16_t all = cursor_.ColumnCount();
    // With 5 columns, a count of 3 gives 3, while 0 or 9 gives 5.
    columns_ = Count >= 1 && Count <= all ? Count : all;
    for (int16_t column = 1; column <= columns_; ++column) {
      TNvxColumnInfoRec info;
      (void)cursor_.GetColumnInfo(column, info);
      file_.AddColumn(info.Name, info.Type, info.Size);
    }
  }

  // 0, or the engine error that ended the export (the file discarded).
  int32_t Run() {
    const int32_t total = cursor_.RecordCount();
    const int32_t step = std::max(total / kExportProgressParts, 1);
    int32_t done = 0;
    try {
      file_.Open();
      // An empty table fails at MoveFirst, so the loop body is skipped and the file is closed
      // without records.
      for (TNvxCursorResult moved = cursor_.MoveFirst(); !NvxCursorFailed(moved); moved = cursor_.MoveNext()) {
        file_.Append();
        // Cursor columns count from 1, the file's fields from 0.
        for (int16_t column = 1; column <= columns_; ++column) file_.SetField(column - 1, ValueOf(cursor_, column));
        file_.Post();
        // Asked after Post, so done includes the record just written. The modulo test comes first
        // and keeps the callback from being called for records between steps.
        if (++done % step == 0 && progress_ != nullptr && progress_(done, total) == 1) {
          file_.Discard();
          return Fail(NvxErr::OperationAborted, {});
        }
      }
      // The closing report's answer is ignored. With 1010 records the step is 50, so the loop last
      // reports 1000 and this call adds 1010; with 1000 records the final count is reported twice.
      if (progress_ != nullptr) (void)progress_(done, total);
      file_.Close();
    } catch (const ETable& e) {
      file_.Discard();
      // A structure dBase cannot hold keeps its own code; any other ETable caught here is reported
      // as ErrorWritingFile with the file's name.
      const int32_t code = e.Code() == NvxErr::DbaseCannotHoldStructure ? e.Code() : NvxErr::ErrorWritingFile;
      return Fail(code, file_.FileName());
    }
    return 0;
  }

private:
  int32_t Fail(int32_t Code, const std::string& Argument) {
    services_.SetError(static_cast<int16_t>(Code), Argument);
    return Code;
  }

  TNvxServices& services_;
  TNvxCursor& cursor_;
  TDBaseTable& file_;
  TNvxApiProgress progress_;
  int16_t columns_ = 0;
};

} // namespace

int32_t NvxDBaseExportTable(int16_t Session, const char* TableName, const char* DBaseFile, int16_t ColumnCount,
                            TNvxApiProgress Progress, uint8_t ClearCopy) {
  return WithLocalSession(Session, [&](TNvxServices& services) -> int32_t {
    const std::string tableName(NvxArgText(TableName));
    const TExportSource source(Session, NvxAnsiToWide(tableName));
    if (!source.IsOpen()) {
      services.SetError(NvxErr::CannotOpenFile, tableName);
      return NvxErr::CannotOpenFile;
    }
    const std::optional<TNvxTableSpec> spec = SpecOf(source.Table());
    if (!spec) {
      services.SetError(NvxErr::CannotOpenFile, tableName);
      return NvxErr::CannotOpenFile;
    }
    // Tested before the dBase file is named or opened, so a refusal leaves the disk alone.
    if (ClearCopy == 0 && spec->Encryption >= temProtection) {
      services.SetError(NvxErr::InvalidPassword, tableName);
      return NvxErr::InvalidPassword;
    }
    TDBaseTable file;
    file.CharSet = spec->Level < 2 ? kOemCharSet : 0;
    NvxExtNameFile(file, services.DirectoryFS(), NvxArgText(DBaseFile));
    file.SetWriteMode(true);
    TTableExport exporter(services, source.Cursor(), file, Progress);
    try {
      exporter.DeclareColumns(ColumnCount);
    } catch (const ETable& e) {
      services.SetError(static_cast<int16_t>(e.Code()), file.FileName());
      return e.Code();
    }
    // Held before Run reads the record count and through the whole copy. Being declared after
    // source, it is released before the cursor closes.
    const TNvxRelationLock lock(source.Cursor().Relation(), TNvxRelationLock::TKind::Read);
    if (!lock.Held()) return -services.ErrorCode();
    return exporter.Run();
  });
}
