#pragma once
// TNvxDataSet: a data set over one engine cursor. Every record the framework
// buffers is a copy of the engine's record followed by the calculated fields
// and the data set's bookkeeping (cache indexes, sequence number, record
// number, bookmark flag, deleted flag); the engine's record number is the
// bookmark (4 bytes). A descendant opens the cursor (OpenEngineCursor); this
// class walks it: fetching into the ring, positioning on buffers, record
// counts, record numbers, positions and bookmarks, finding with and without
// OnFilterRecord, and the engine's notice that a record moved.
//
// Engine failures raise ENorvexError through NvxDataSetErrors.h with the
// actions "Fetching record", "Going to bookmark", "Comparing bookmarks" and
// "Positionieren auf Datensatz Nummer %d". Record numbers and positions are
// 32-bit. Editing and field values of data columns are not part of this
// class yet: it cannot modify, and a data field has no value to read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxForeignKeyDefs.h"
#include "platform/dataset/DataSet.h"

namespace nvx::dataset {

class TNvxDatabase;

// Where the engine cursor stands against the data.
enum class TNvxPositionState : uint8_t { OnRecord, BeforeFirst, AfterLast };

class TNvxDataSet : public platform::dataset::TDataSet {
public:
  TNvxDataSet();
  ~TNvxDataSet() override;

  // ---- the database
  const std::string& DatabaseName() const noexcept { return databaseName_; }
  // Closes and reopens an active data set; one trailing backslash is dropped.
  void SetDatabaseName(std::string Name);
  // Finds the database of DatabaseName (ignoring case) or makes an implicit
  // one whose name and location are DatabaseName, and connects it.
  void OpenDatabase();
  TNvxDatabase& GetDatabase();
  // The folder of the database ("\\" for a single-file one), or DatabaseName
  // when no database of that name exists (none is made).
  std::string GetDatabaseDirectory() const;
  // "5.0.19/" and the engine build as "7.0.9" for build 7019.
  static std::string Version();

  TNvxFieldDefs& FieldDefsNvx() noexcept { return fieldDefsNvx_; }
  TNvxForeignKeyDefs& ForeignKeyDefs() noexcept { return foreignKeyDefs_; }
  void Assign(const platform::dataset::TDataSet& Source);

  // ---- the cursor
  int16_t CursorHandle() const noexcept { return cursorHandle_; }
  TNvxPositionState PositionState() const noexcept { return positionState_; }
  int16_t TableLevel() const noexcept { return tableLevel_; }
  // -1 on an empty data set, 0 while inserting, else the engine's number of
  // the record that field access sees.
  int32_t GetRecordNumber() const;
  // True when the engine reported the record of the active buffer gone.
  bool ActiveRecordDeleted() const;
  // Goes to the record of that engine number, centred in the ring.
  void GotoRecordNumber(int32_t RecordNumber);
  // Puts the engine cursor on the record that field access sees.
  void SyncCursor();
  // The engine's notice: record OldNumber now has number NewNumber, and the
  // record that had NewNumber is gone.
  void RecordMoved(int32_t NewNumber, int32_t OldNumber);
  // A negative Result raises with Action and the session's engine error.
  void CheckResult(int32_t Result, std::string_view Action) const;
  // The name of the order in which bookmarks compare.
  virtual std::string GetAccessPathName() const;

  // ---- overrides of the framework's public operations
  int32_t GetRecordCount() const override;
  int32_t GetRecNo() const override;
  void SetRecNo(int32_t Value) override;
  bool IsSequenced() const override;
  bool BookmarkValid(const platform::dataset::TBookmark& Bookmark) const override;
  int32_t CompareBookmarks(const platform::dataset::TBookmark& A, const platform::dataset::TBookmark& B) const override;
  bool FindRecord(bool Restart, bool GoForward) override;
  bool GetFieldData(const platform::dataset::TField& Field, void* Buffer) const override;
  void SetFieldData(platform::dataset::TField& Field, const void* Buffer) override;

  static constexpr int32_t kBookkeepingSize = 24;

protected:
  // Opens the engine table and cursor and sets the cursor handle.
  virtual void OpenEngineCursor() {}
  void SetCursorHandle(int16_t Cursor) noexcept { cursorHandle_ = Cursor; }
  // After a descendant moved the cursor itself (a key search).
  // Hands the engine's record-moved notices of the cursor to this data set
  // (a descendant that replaces its cursor while open calls it again).
  void WatchRecordMoves();
  void SetPositionState(TNvxPositionState State) noexcept { positionState_ = State; }
  // The buffer field access uses in the current state; none outside them.
  platform::dataset::TRecordBuffer GetActiveRecordBuffer() const;

  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::unique_ptr<uint8_t[]>& Buffer) override;
  platform::dataset::TGetResult GetRecord(platform::dataset::TRecordBuffer Buffer, platform::dataset::TGetMode Mode,
                                          bool DoCheck) override;
  int32_t GetRecordSize() const override { return recordSize_; }
  void InternalInitRecord(platform::dataset::TRecordBuffer Buffer) override { InitRecordBuffer(Buffer); }
  void ClearCalcFields(platform::dataset::TRecordBuffer Buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(platform::dataset::TRecordBuffer Buffer) override;
  void InternalGotoBookmark(const uint8_t* Bookmark) override;
  void GetBookmarkData(platform::dataset::TRecordBuffer Buffer, uint8_t* Data) const override;
  void SetBookmarkData(platform::dataset::TRecordBuffer Buffer, const uint8_t* Data) override;
  platform::dataset::TBookmarkFlag GetBookmarkFlag(platform::dataset::TRecordBuffer Buffer) const override;
  void SetBookmarkFlag(platform::dataset::TRecordBuffer Buffer, platform::dataset::TBookmarkFlag Flag) override;
  bool GetCurrentRecord(platform::dataset::TRecordBuffer Buffer) override;
  bool GetCanModify() const override { return false; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorHandle_ > 0; }
  void OpenCursor(bool InfoQuery) override;
  void InternalRefresh() override;
  void InternalDelete() override;

private:
  // The bookkeeping of a buffer, after the record and the calculated fields.
  struct TBookkeeping {
    int32_t BlobEntry = -1;     // the blob cache's entry of the buffer
    int32_t RelationEntry = -1; // the relation cache's entry
    int32_t SequenceNumber = 0; // the position in the order, 0 while unknown
    int32_t RecordNumber = 0;   // the engine's number: the bookmark
    platform::dataset::TBookmarkFlag Flag = platform::dataset::TBookmarkFlag::bfEOF;
    bool Deleted = false; // the engine reported the record gone
  };
  TBookkeeping Bookkeeping(platform::dataset::TRecordBuffer Buffer) const;
  void StoreBookkeeping(platform::dataset::TRecordBuffer Buffer, const TBookkeeping& Info) const;
  int32_t RecordNumberOf(platform::dataset::TRecordBuffer Buffer) const;

  platform::dataset::TGetResult FetchRecord(platform::dataset::TRecordBuffer Buffer, platform::dataset::TGetMode Mode,
                                            bool DoCheck);
  void FillRecordBuffer(platform::dataset::TRecordBuffer Buffer);
  void InitRecordBuffer(platform::dataset::TRecordBuffer Buffer);
  bool AcceptedByFilter(platform::dataset::TRecordBuffer Buffer);
  void SetToRecordNumber(int32_t RecordNumber);
  void UpdateSequenceNumbers() const;
  int32_t CountAcceptedRecords() const;
  void GotoNumberOrPosition(int32_t Target, bool ByPosition);
  int32_t MoveStep(int32_t Step, bool First, bool MarksMode);
  void ReleaseDatabase() noexcept;

  TNvxFieldDefs fieldDefsNvx_;
  TNvxForeignKeyDefs foreignKeyDefs_;
  std::string databaseName_;
  TNvxDatabase* database_ = nullptr;
  int16_t cursorHandle_ = 0;
  int16_t tableLevel_ = 0;
  int32_t recordSize_ = 0;
  TNvxPositionState positionState_ = TNvxPositionState::BeforeFirst;
  platform::dataset::TRecordBuffer filterBuffer_ = nullptr;
  std::unique_ptr<uint8_t[]> filterStore_;
};

} // namespace nvx::dataset
