/*
 * Reads and writes an engine table through a table handle and a cursor on it, both opened in the
 * caller's session. Open obtains the two handles, in write mode after creating the table from the
 * collected specifications; row calls then go through the cursor's accessor. A cursor_ of 0 means
 * not open. Close and Discard both end in CloseHandles, but Discard also deletes a table that was
 * created and not yet closed successfully.
 */
#include "api/external/NvxExtNvx.h"

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEngHandles.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"

namespace nvx::external {
namespace {

constexpr int16_t kOpenMode = static_cast<int16_t>(0xFBFF);
constexpr int32_t kCapacity = 10000000;

// The engine's error number recorded in the session (0 when none).
int32_t RecordedError(int16_t Session) {
  // Flips the sign: an ErrorCode() of -81 comes out as 81, the form ETable carries.
  TNvxServices* services = NvxEngServices(Session);
  return services == nullptr ? 0 : -services->ErrorCode();
}

} // namespace

void TExtNvxTable::SetFileName(std::string_view Name) {
  TExternalTable::SetFileName(NvxWithDefaultExtension(Name, ".dat"));
}

TNvxAccessor& TExtNvxTable::Accessor() {
  // The handle is resolved anew on each call, so no cursor pointer is kept that could outlive its
  // cursor.
  TNvxCursor* cursor = cursor_ > 0 ? NvxEngCursor(cursor_) : nullptr;
  if (cursor == nullptr) Fail("The Norvex table \"" + FileName() + "\" is not open.");
  return cursor->Accessor();
}

TNvxColumnInfoRec TExtNvxTable::ColumnInfo(int32_t Index) {
  TNvxColumnInfoRec info;
  TNvxCursor* cursor = cursor_ > 0 ? NvxEngCursor(cursor_) : nullptr;
  // Index counts from 0, the engine's columns from 1: Index 0 asks for column 1. The range is
  // checked before the narrowing to 16 bits, and a closed table fails with the same message.
  if (cursor == nullptr || Index < 0 || Index >= cursor->ColumnCount() ||
      NvxCursorFailed(cursor->GetColumnInfo(static_cast<int16_t>(Index + 1), info)))
    Fail("Column index out of range (" + std::to_string(Index) + ")");
  return info;
}

int32_t TExtNvxTable::GetColumnCount() {
  TNvxCursor* cursor = cursor_ > 0 ? NvxEngCursor(cursor_) : nullptr;
  return cursor == nullptr ? 0 : cursor->ColumnCount();
}

std::string TExtNvxTable::GetColumnName(int32_t Index) { return ColumnInfo(Index).Name; }
int16_t TExtNvxTable::GetColumnType(int32_t Index) { return ColumnInfo(Index).Type; }
int32_t TExtNvxTable::GetColumnSize(int32_t Index) { return ColumnInfo(Index).Size; }

int64_t TExtNvxTable::GetSize() { return cursor_ > 0 ? Accessor().RecordCount().Value() : 0; }
// Record numbers start at 1, so the first record is position 0. Without a current record the
// number is below 1, and the clamp keeps the position from going negative.
int64_t TExtNvxTable::GetPosition() { return cursor_ > 0 ? std::max(Accessor().RecordNo() - 1, 0) : 0; }

std::u16string TExtNvxTable::GetField(int32_t Index) {
  std::u16string text;
  if (Accessor().GetColumnWideText(static_cast<int16_t>(Index + 1), text).Failed())
    Fail("Cannot read a value of table \"" + FileName() + "\".", RecordedError(session_));
  return text;
}

void TExtNvxTable::SetField(int32_t Index, std::u16string_view Value) {
  // The type query also checks Index, so a bad one raises here before the accessor is touched.
  if (GetColumnType(Index) == ctRecordId) return;
  if (Accessor().SetColumnText(static_cast<int16_t>(Index + 1), Value, Value.empty()).Failed())
    Fail("Could not set a value of table \"" + FileName() + "\".", RecordedError(session_));
}

void TExtNvxTable::CreateTable() {
  TNvxTableSpec spec;
  spec.Name = FileName();
  spec.Level = Level;
  spec.Encryption = Encryption;
  spec.Capacity = kCapacity;
  // The creation call takes raw pointers, so both byte vectors must live until it returns. The
  // column count is passed separately.
  const std::vector<uint8_t> specBytes = NvxRecordBlocks(std::vector{spec});
  const std::vector<uint8_t> columns = NvxRecordBlocks(specs_);
  if (NvxCreateTable(session_, specBytes.data(), Password.c_str(), static_cast<int16_t>(specs_.size()), columns.data(),
                     0, nullptr, 0, nullptr, 0, nullptr) != 0)
    Fail("Could not create Norvex table \"" + FileName() + "\".", RecordedError(session_));
  // Set only after success: Discard must not delete a table that this object failed to create.
  created_ = true;
}

void TExtNvxTable::Open() {
  if (WriteMode()) CreateTable();
  const std::u16string name = NvxAnsiToWide(FileName());
  // A source the session has open already is read where it is.
  const int16_t open = WriteMode() ? 0 : NvxFindTable(session_, name.c_str());
  // Remembers whether CloseHandles may close the table. If NvxFindTable answers 7, handle 7 is
  // borrowed and stays open afterwards; with 0 or less the table is opened here and closed here.
  ownsTable_ = open <= 0;
  table_ = open > 0 ? open : NvxOpenTable(session_, name.c_str(), Password.c_str(), kOpenMode, 0, 0);
  if (table_ <= 0) {
    table_ = 0;
    Fail("Could not open Norvex table \"" + FileName() + "\".", RecordedError(session_));
  }
  cursor_ = NvxCursorOpen(table_, "ExtNvxTable");
  // If the cursor fails, table_ keeps its handle, and Discard or the destructor gives it back.
  // Only the failed handle is set to 0.
  if (cursor_ <= 0) {
    cursor_ = 0;
    Fail("Could not open Norvex table \"" + FileName() + "\".", RecordedError(session_));
  }
}

void TExtNvxTable::First() {
  // A failed move raises nothing; reading loops learn of the end from IsEof, which goes by the
  // record number.
  if (Accessor().First().Failed()) Accessor().Reset();
}

void TExtNvxTable::Next() {
  if (Accessor().Next().Failed()) Accessor().Reset();
}

// A table that is not open counts as at its end, so a loop over it stops at once instead of
// raising.
bool TExtNvxTable::IsEof() { return cursor_ <= 0 || Accessor().RecordNo() < 1; }

void TExtNvxTable::Append() {
  if (Accessor().BeginInsert().Failed())
    Fail("Could not append to table \"" + FileName() + "\".", RecordedError(session_));
}

void TExtNvxTable::Post() {
  // The pending insert is cancelled before the error is raised, so a caller that goes on can start
  // again with Append.
  if (Accessor().Post().Failed()) {
    Accessor().Cancel();
    Fail("Could not post to table \"" + FileName() + "\".", RecordedError(session_));
  }
}

void TExtNvxTable::Flush() {
  // The result is dropped on purpose: Close flushes once more and raises if that fails.
  if (cursor_ > 0) (void)Accessor().Relation().Flush(false);
}

void TExtNvxTable::Close() {
  // Must run while the cursor is open. If it fails, the handles and created_ stay as they are, so
  // a following Discard can still delete the incomplete table.
  if (WriteMode() && cursor_ > 0 && Accessor().Relation().Flush(true).Failed())
    Fail("Could not write table \"" + FileName() + "\".", RecordedError(session_));
  CloseHandles();
  // From here the table is finished; without this the destructor's Discard would delete it.
  created_ = false;
}

// Cancels a pending edit, then closes the cursor before the table it stands on. Zeroing both
// handles makes a second call do nothing, which Close followed by the destructor relies on.
void TExtNvxTable::CloseHandles() noexcept {
  if (cursor_ > 0) {
    if (TNvxCursor* cursor = NvxEngCursor(cursor_)) cursor->Accessor().Cancel();
    (void)NvxCursorClose(cursor_);
  }
  if (table_ > 0 && ownsTable_) (void)NvxCloseTable(table_);
  cursor_ = table_ = 0;
}

void TExtNvxTable::Discard() noexcept {
  // The handles go first, so the table is not deleted while this object still holds it open.
  CloseHandles();
  if (created_) {
    const std::u16string name = NvxAnsiToWide(FileName());
    (void)NvxDeleteTable(session_, name.c_str(), Password.c_str());
  }
  created_ = false;
}

} // namespace nvx::external
