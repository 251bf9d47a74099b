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
// 32-bit.
//
// Field values (NvxDataSetFields.cpp, NvxDataSetRelations.cpp) are read and
// written in the engine record of a buffer with the record field codec at the
// places the engine reported; links and relations show as their partners'
// display texts, and a text that names no partner is refused. Memo and blob
// values live in a per-buffer cache (NvxDataSetBlobs.cpp) that the blob
// streams read and write. Editing (NvxDataSetEditing.cpp) turns the
// framework's insert, edit, post, cancel and delete into the cursor's edit
// cycle; the engine holds the record lock from edit to post or cancel.
//
// Filters (NvxDataSetFilter.cpp) are handed to the cursor: the Filter text is
// an SQL search condition that the engine turns into its own condition and
// marks the matching records with; while Filtered the cursor shows only its
// marked records. A text the engine cannot express as its own condition is
// refused ("Setze Filter" with the engine's reason), never applied as another
// condition. Locate and Lookup (NvxDataSetLocate.cpp) build a condition in
// the engine's own language from the key values (NvxDataSetFilterText.h) and
// let the engine find the first match.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/dataset/NvxBufferCache.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxForeignKeyDefs.h"
#include "api/dataset/NvxRelations.h"
#include "platform/dataset/DataSet.h"
#include "storage/NvxFieldCodec.h"

namespace nvx::dataset {

class TNvxDatabase;
class TNvxDataSet;

// Asked for a link or relation text that names no partner exactly (or for
// every text with AlwaysAskLinks): may supply RecordId and clear Cancel.
using TResolveLinkEvent = std::function<void(TNvxDataSet& Sender, int32_t FieldNo, const std::u16string& LinkInfo,
                                             int32_t& RecordId, bool& Cancel)>;
// Progress of a long table operation; Stop ends it.
using TNvxProgressEvent = std::function<void(TNvxDataSet& Sender, uint8_t PercentDone, bool& Stop)>;
// Asked when a field value cannot be stored: daFail raises the error, daAbort
// ends silently (EAbort), daRetry goes on without the value.
using TNvxWriteFieldErrorEvent =
    std::function<void(TNvxDataSet& Sender, platform::dataset::TField& Field, platform::dataset::TDataAction& Action,
                       const std::exception& Error)>;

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
  // The buffer field access uses in the current state; none outside them.
  platform::dataset::TRecordBuffer GetActiveRecordBuffer() const;

  // ---- key editing: fields show and take one of three key buffers
  static constexpr int32_t kKeyBufferCount = 3;
  // Finishes editing, then edits key buffer Index (emptied first when Clear).
  void SetKeyMode(int32_t Index, bool Clear);
  void EndKeyMode();
  // Key buffer Index, an engine record at its start (null while closed).
  uint8_t* KeyRecord(int32_t Index) const noexcept;
  // The key buffer the last SetKeyMode chose.
  int32_t KeyIndex() const noexcept { return keyIndex_; }
  void Post() override;
  void Cancel() override;
  // Opens and goes to the first record.
  void PSReset();
  TNvxProgressEvent OnProgress;

  // ---- field values
  TResolveLinkEvent OnResolveLink;
  TNvxWriteFieldErrorEvent OnWriteFieldError;
  // Every link or relation text entered asks OnResolveLink.
  bool AlwaysAskLinks() const noexcept { return alwaysAskLinks_; }
  void SetAlwaysAskLinks(bool Value) noexcept { alwaysAskLinks_ = Value; }
  // The engine type of a bound data field; dtUnknown for others.
  TNvxDataType DataTypeOf(const platform::dataset::TField& Field) const noexcept;
  // The record id a link field holds ("Feld %s ist kein Link-Feld" for others).
  int32_t GetLinkValue(const platform::dataset::TField& Field) const;
  void SetLinkValue(platform::dataset::TField& Field, int32_t Id);
  // The partners of a relation field in Buffer, loaded on first use; none
  // when the record has no relation rows.
  TNvxRelations* GetRelations(const platform::dataset::TField& Field, platform::dataset::TRecordBuffer Buffer) const;
  // Writes the changed partners of the active record's relation fields.
  void UpdateRelations();

  // ---- memo and blob values of a buffer (tag and link path included)
  const std::vector<uint8_t>& GetBlobData(const platform::dataset::TField& Field,
                                          platform::dataset::TRecordBuffer Buffer);
  bool IsBlobModified(const platform::dataset::TField& Field, platform::dataset::TRecordBuffer Buffer) const;
  void StoreBlobData(const platform::dataset::TField& Field, platform::dataset::TRecordBuffer Buffer,
                     std::vector<uint8_t> Bytes);
  // Count bytes at Offset; the value ends after them.
  void WriteBlobData(const platform::dataset::TField& Field, platform::dataset::TRecordBuffer Buffer,
                     const void* Source, int32_t Count, int64_t Offset);
  void MarkBlobModified(const platform::dataset::TField& Field, platform::dataset::TRecordBuffer Buffer);

  // ---- editing (NvxDataSetEditing.cpp)
  // Appends a new record that starts as a copy of the current one.
  void AppendFromCurrent();
  // Adds Record (a whole engine record) as a new record at once; it keeps the
  // record id the engine assigns, whatever id Record holds.
  void InternalAddRecord(const uint8_t* Record, bool Append);
  // Sets the modified flag (after a change made to the blob cache directly).
  void MarkModified() noexcept { SetModified(true); }
  // Makes the blob field of the active record a link to FileName, which must
  // lie inside the database's folder; stored relative to it.
  void LinkBlobFile(platform::dataset::TField& Field, const std::string& FileName);
  // The linked path of the active record's blob field; empty when it is stored.
  std::string GetBlobLinkFileName(const platform::dataset::TField& Field);

  // ---- filters (NvxDataSetFilter.cpp)
  // The filter as wide text (Filter holds its code page 1252 form).
  const std::u16string& FilterWide() const noexcept { return filterWide_; }
  // Hands a new filter text to the cursor at once while Filtered, else on
  // the next application; a text the engine refuses raises and is not stored.
  virtual void SetFilterWide(const std::u16string& Text);
  // The word (full-text) filter; the table component applies it.
  const std::u16string& WordFilter() const noexcept { return wordFilter_; }
  virtual void SetWordFilter(const std::u16string& Text);
  // True once the current texts and options are the cursor's filter.
  bool FilterApplied() const noexcept { return filterApplied_; }
  // Hands Text (an SQL search condition) and WordFilter to the cursor: the
  // matching records are marked, and shown alone while Filtered.
  virtual void ApplyFilter(const std::u16string& Text, const std::u16string& WordFilter,
                           platform::dataset::TFilterOptions Options);
  // ApplyFilter with the stored texts and options unless they are applied.
  void ApplyCurrentFilter();
  void SetFiltered(bool Value) override;
  void SetFilterOptions(platform::dataset::TFilterOptions Options) override;

  // ---- locate and lookup (NvxDataSetLocate.cpp)
  bool Locate(std::string_view KeyFields, const platform::dataset::TVariantArray& KeyValues,
              platform::dataset::TLocateOptions Options) override;
  using TDataSet::Locate;
  // The values of ResultFields in the first record whose KeyFields equal
  // KeyValues (all Null when none); the active record stays.
  platform::dataset::TVariantArray Lookup(std::string_view KeyFields,
                                          const platform::dataset::TVariantArray& KeyValues,
                                          std::string_view ResultFields) override;
  // The engine condition that Locate hands to the cursor for these keys:
  // "$Name='Müller' and $Ort='Köln'", "not $Name" for a null value.
  std::u16string LocateCondition(std::string_view KeyFields, const platform::dataset::TVariantArray& KeyValues,
                                 platform::dataset::TLocateOptions Options) const;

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
  platform::dataset::TFieldClass GetFieldClass(platform::dataset::TFieldType Type) const override;
  std::unique_ptr<platform::Stream> CreateBlobStream(platform::dataset::TField& Field,
                                                     platform::dataset::TBlobStreamMode Mode) override;

  // Shows only the cursor's marked records (an error when refused), or
  // leaves that mode (NvxDataSetFilter.cpp). A filter text and a range show
  // their records this way too.
  void SetMarkedOnly(bool On);
  // True while the cursor walks only its marks.
  bool MarkedOnly() const noexcept { return markedOnly_; }

  static constexpr int32_t kBookkeepingSize = 24;

protected:
  // Opens the engine table and cursor and sets the cursor handle.
  virtual void OpenEngineCursor() {}
  void SetCursorHandle(int16_t Cursor) noexcept {
    cursorHandle_ = Cursor;
    firstStep_ = {};
    markedOnly_ = false;
  }
  void InternalInitFieldDefs() override;
  // After a descendant moved the cursor itself (a key search).
  void SetPositionState(TNvxPositionState State) noexcept {
    positionState_ = State;
    firstStep_ = {};
  }
  void SetFilterText(const std::string& Text) override;
  // Cleared when the cursor was replaced, so that the next application
  // hands the filter to the new one.
  void ResetFilterApplied() noexcept { filterApplied_ = false; }
  // True when a filter text or a word filter is set.
  bool HasFilterTexts() const noexcept { return !filterWide_.empty() || !wordFilter_.empty(); }
  // Leaves or enters the cursor's marked-only mode: the engine's result
  // (leaving a mode the cursor is not in gives -15 and changes nothing).
  int16_t SwitchMarkedOnly(bool On);
  // Finds the first record of the condition for these keys; with Position
  // the cursor goes there.
  bool LocateRecord(std::string_view KeyFields, const platform::dataset::TVariantArray& KeyValues,
                    platform::dataset::TLocateOptions Options, bool Position);
  // Hands the engine's record-moved notices of the cursor to this data set
  // (a descendant that replaces its cursor while open calls it again).
  void WatchRecordMoves();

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
  bool GetCanModify() const override { return canModify_; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorHandle_ > 0; }
  void OpenCursor(bool InfoQuery) override;
  void InternalRefresh() override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;

private:
  // What field access needs of a data column, by field number.
  struct TFieldColumn {
    TNvxDataType Type = TNvxDataType::dtUnknown;
    TNvxFieldPlace Place{};
    int16_t Column = 0;
    int32_t Precision = 0;
    int32_t BlobSlot = -1;                // position among the blob fields
    bool Required = false;
    std::vector<std::string> EnumValues; // dtEnum: the values, ordinal 1 first
  };
  struct TBlobInfo {
    std::vector<uint8_t> Bytes;
    bool Loaded = false;
    bool Modified = false;
  };
  using TRelationSlot = std::unique_ptr<TNvxRelations>;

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
  // What InternalFirst's move to the first record gave, so that fetching the
  // next record right after it takes that record instead of moving (and
  // checking the table for changes) a second time. RecordNumber 0: none.
  struct TFirstStep {
    int32_t Result = 0;
    int32_t RecordNumber = 0;
  };
  // The result of moving to the first record: Step's, when the cursor still
  // stands where that move left it, else a new move.
  int32_t FirstFrom(const TFirstStep& Step);
  void ReleaseDatabase() noexcept;
  int16_t SessionOfDatabase() const noexcept;
  // Field values (NvxDataSetFields.cpp).
  void BuildFieldColumns();
  const TFieldColumn* ColumnOf(const platform::dataset::TField& Field) const noexcept;
  bool ReadFieldValue(const platform::dataset::TField& Field, void* Out, platform::dataset::TRecordBuffer Record) const;
  // Empties the required dates and time stamps of a new record that still
  // hold the engine's start value (1 January of year 1).
  void ClearStartDates(platform::dataset::TRecordBuffer Record) const;
  void ConvertAndStore(const platform::dataset::TField& Field, const TFieldColumn& Column, const void* Value);
  void StoreChecked(platform::dataset::TField& Field, const TFieldColumn& Column, const void* Value);
  // The partner id of a link text; raises EConvertError when none is found.
  int32_t ResolveLink(const platform::dataset::TField& Field, const std::string& Text);
  // Relations (NvxDataSetRelations.cpp).
  std::unique_ptr<TNvxRelations> LoadRelations(const platform::dataset::TField& Field,
                                               platform::dataset::TRecordBuffer Buffer) const;
  void StoreRelationText(const platform::dataset::TField& Field, const std::string& Text);
  int32_t GetRelationKey(platform::dataset::TRecordBuffer Buffer) const;
  void ClearRelationCache(platform::dataset::TRecordBuffer Buffer) const;
  // Editing (NvxDataSetEditing.cpp).
  void CheckNotDeleted() const;
  void WriteEditBuffer();
  void WriteCachedBlobs();
  // Blobs (NvxDataSetBlobs.cpp).
  TBlobInfo& BlobInfoOf(const platform::dataset::TField& Field, platform::dataset::TRecordBuffer Buffer) const;
  std::vector<uint8_t> ReadBlobIntoCache(const platform::dataset::TField& Field,
                                         platform::dataset::TRecordBuffer Buffer);
  void AppendLinkedFile(std::vector<uint8_t>& Bytes) const;
  void ClearBlobCache(platform::dataset::TRecordBuffer Buffer) const;
  void ReleaseCaches(platform::dataset::TRecordBuffer Buffer) const;

  TNvxFieldDefs fieldDefsNvx_;
  TNvxForeignKeyDefs foreignKeyDefs_;
  std::string databaseName_;
  TNvxDatabase* database_ = nullptr;
  int16_t cursorHandle_ = 0;
  int16_t tableLevel_ = 0;
  int32_t recordSize_ = 0;
  TNvxPositionState positionState_ = TNvxPositionState::BeforeFirst;
  TFirstStep firstStep_;
  platform::dataset::TRecordBuffer filterBuffer_ = nullptr;
  std::unique_ptr<uint8_t[]> filterStore_;
  std::unique_ptr<uint8_t[]> keyBuffers_[kKeyBufferCount];
  int32_t keyIndex_ = 0;
  bool alwaysAskLinks_ = false;
  bool canModify_ = false;
  int32_t copySource_ = 0;   // the record AppendFromCurrent's insert copies; 0 otherwise
  int32_t insertReturn_ = 0; // the record a cancelled insert returns to; 0: the last
  std::vector<TFieldColumn> fieldColumns_; // by field number; [0] unused
  int32_t blobFieldCount_ = 0;
  int16_t relationKeyColumn_ = 0; // the auto-number column that keys relation rows; 0 none
  mutable TNvxBufferCache<TBlobInfo> blobCache_;
  mutable TNvxBufferCache<TRelationSlot> relationCache_;
  std::u16string filterWide_;
  std::u16string wordFilter_;
  bool filterApplied_ = false;
  bool markedOnly_ = false;
  platform::dataset::TRecordBuffer lookupBuffer_ = nullptr; // read in dsCalcFields while Lookup reads it
};

} // namespace nvx::dataset
