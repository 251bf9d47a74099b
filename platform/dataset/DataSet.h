#pragma once
// TDataSet: the base of every data set. It shows the records of a source
// (an engine cursor, a table held in memory) through a ring of record
// buffers, keeps the data set's state, sends the before/after events of every
// operation and tells its data sources (and through them the data links of
// controls) what changed. A descendant supplies the source through the
// record-fetch protocol below; doc/design/dataset.md is the contract: the
// states and their transitions, the ring, the event order of each operation.
//
// The ring. BufferCount buffers (the largest BufferCount of the data links
// attached through the data sources, at least 1) plus one spare hold up to
// BufferCount consecutive records of the source; BufferedCount of them are
// filled, ActiveRecord is the one field access and editing see, and
// CurrentRecord the one the source's cursor stands on (-1: unknown). The
// data set moves the source's cursor only through InternalFirst,
// InternalLast, InternalSetToRecord, InternalGotoBookmark and GetRecord.
//
// The record-fetch protocol. GetRecord(Buffer, Mode, DoCheck) fills Buffer
// with the record at the cursor (gmCurrent), after it (gmNext) or before it
// (gmPrior) and moves the cursor there; it answers grOK, grBOF or grEOF when
// there is none, or grError (raising instead when DoCheck is set). A filled
// buffer carries its bookmark and a bookmark flag (bfCurrent; bfBOF / bfEOF
// for a buffer that stands before the first / after the last record;
// bfInserted for a record being inserted, which carries the bookmark of the
// record it was inserted at). InternalSetToRecord puts the cursor on a
// buffer's record.
//
// Lifetime: a concrete data set closes itself in its destructor (Close; this
// base cannot call its descendant's InternalClose once that has gone). That
// close runs no event handler (their objects may be gone): an edit is dropped
// and the links hear that the data set is inactive. Data sources,
// connections and fields that refer to a data set are told when it goes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "platform/Component.h"
#include "platform/Stream.h"
#include "platform/dataset/CheckConstraint.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDef.h"
#include "platform/dataset/Fields.h"
#include "platform/dataset/ListenerList.h"

namespace platform::dataset {

class TDataSource;
class TDataLink;
class TDefCollection;

class TDataSet : public platform::Component {
public:
  TDataSet();
  ~TDataSet() override;

  // ---- opening and state

  bool Active() const noexcept { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  // An edit or insert in progress is cancelled first (with its events).
  void Close() { SetActive(false); }
  TDataSetState State() const noexcept { return state_; }
  // A field value changed since the record was taken into editing.
  bool Modified() const noexcept { return modified_; }
  // Before the first / after the last record (EOF is a C macro, hence the case).
  bool Bof() const noexcept { return bof_; }
  bool Eof() const noexcept { return eof_; }
  bool IsEmpty() const noexcept { return Active() && recordCount_ == 0; }
  bool Found() const noexcept { return found_; }
  bool CanModify() const { return GetCanModify(); }
  // Block read: above 0 the data set reads fast for a walk and tells its
  // links nothing until it ends (0 again), then one deDataSetChange.
  int32_t BlockReadSize() const noexcept { return blockReadSize_; }
  void SetBlockReadSize(int32_t Size);

  void CheckActive() const;
  void CheckInactive() const;
  // Finishes an edit, insert (posting it when modified, else cancelling)
  // or key editing (posting the key), so that the data set browses.
  void CheckBrowseMode();

  // ---- fields and definitions

  TFields& Fields() noexcept { return fields_; }
  const TFields& Fields() const noexcept { return fields_; }
  int32_t FieldCount() const noexcept { return fields_.Count(); }
  TField* FindField(std::string_view Name) const { return fields_.FindField(Name); }
  TField& FieldByName(std::string_view Name) const { return fields_.FieldByName(Name); }
  TField* FieldByNumber(int32_t FieldNo) const { return fields_.FieldByNumber(FieldNo); }
  // The fields named in a ";"-separated list (blanks around names ignored);
  // an unknown name raises.
  std::vector<TField*> GetFieldList(std::string_view Names) const;
  TFieldDefs& FieldDefs() noexcept { return *fieldDefs_; }
  const TFieldDefs& FieldDefs() const noexcept { return *fieldDefs_; }
  // Reads the field definitions from the source (opening it for the purpose
  // when it is closed); TFieldDefs::Update calls it.
  void InitFieldDefs();
  TCheckConstraints& Constraints() noexcept { return constraints_; }
  // Recompute calculated fields whenever a data field changes while editing.
  bool AutoCalcFields() const noexcept { return autoCalcFields_; }
  void SetAutoCalcFields(bool Value) noexcept { autoCalcFields_ = Value; }
  // The field class of a type; none for a type without one.
  virtual TFieldClass GetFieldClass(TFieldType Type) const;
  // Field value access for TField (see Field.h for the buffer formats).
  virtual bool GetFieldData(const TField& Field, void* Buffer) const = 0;
  virtual void SetFieldData(TField& Field, const void* Buffer) = 0;
  virtual std::unique_ptr<platform::Stream> CreateBlobStream(TField& Field, TBlobStreamMode Mode);
  // Reads the index definitions of the source into the data set's own
  // collection (TIndexDefs::Update); the base has none.
  virtual void UpdateIndexDefs() {}
  // A definition collection of this data set was changed by its user.
  virtual void DefChanged(TDefCollection& Defs);

  // ---- navigation

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by Distance records; returns how far it got (less at BOF or EOF).
  int32_t MoveBy(int32_t Distance);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  // Moves to the next (or first) record the current filter accepts; the base has none.
  virtual bool FindRecord(bool Restart, bool GoForward);
  // Puts the source's cursor on the active record.
  void UpdateCursorPos();
  // Forgets where the cursor stands (the source moved it).
  void CursorPosChanged() noexcept { currentRecord_ = -1; }
  // Refills the ring from the cursor's record: rmExact raises when that
  // record is gone (else the next or prior one takes its place); rmCenter
  // puts it in the middle of the ring (else at its old index).
  virtual void Resync(TResyncMode Mode);
  // Reads the records anew from the source.
  void Refresh();

  virtual int32_t GetRecordCount() const { return -1; }
  int32_t RecordCount() const { return GetRecordCount(); }
  // The active record's position in the source's order, 1-based; -1 when unknown.
  virtual int32_t GetRecNo() const { return -1; }
  virtual void SetRecNo(int32_t Value);
  int32_t RecNo() const { return GetRecNo(); }
  virtual bool IsSequenced() const { return false; }

  // ---- bookmarks

  // The active record's bookmark; empty when it has none (empty data set, inserting).
  TBookmark GetBookmark() const;
  // Goes to the bookmarked record and centres it; an empty bookmark does nothing.
  void GotoBookmark(const TBookmark& Bookmark);
  virtual bool BookmarkValid(const TBookmark& Bookmark) const;
  // -1, 0 or 1 by the records' order; a missing bookmark sorts after a
  // present one. The base knows no order: it compares the bytes.
  virtual int32_t CompareBookmarks(const TBookmark& A, const TBookmark& B) const;

  // ---- editing

  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Writes the controls' pending values into the record (deUpdateRecord);
  // outside edit, insert and key editing raises "Dataset not in edit or insert mode".
  void UpdateRecord();
  // Empties every field of the record being edited.
  void ClearFields();

  // ---- searching and filters

  virtual bool Locate(std::string_view KeyFields, const TVariantArray& KeyValues, TLocateOptions Options);
  bool Locate(std::string_view KeyFields, const TNvxVariant& KeyValue, TLocateOptions Options) {
    return Locate(KeyFields, TVariantArray{KeyValue}, Options);
  }
  // The values of ResultFields (";"-separated) in the record whose KeyFields
  // equal KeyValues, one per result field, all Null when there is none; the
  // active record stays.
  virtual TVariantArray Lookup(std::string_view KeyFields, const TVariantArray& KeyValues,
                               std::string_view ResultFields);

  const std::string& Filter() const noexcept { return filterText_; }
  void SetFilter(const std::string& Text) { SetFilterText(Text); }
  bool Filtered() const noexcept { return filtered_; }
  virtual void SetFiltered(bool Value);
  TFilterOptions FilterOptions() const noexcept { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions Options);
  const TFilterRecordEvent& OnFilterRecord() const noexcept { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent Handler);

  // ---- data sources, links and controls

  // The master source of a detail data set; the base has none.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when Source's data set is this one or one of its masters' chain leads here.
  bool IsLinkedTo(const TDataSource* Source) const;
  void DisableControls() noexcept;
  void EnableControls();
  bool ControlsDisabled() const noexcept { return disableCount_ > 0; }
  // Tells the data sources (and their links); deFieldChange also marks the
  // record modified and recalculates. Held back while controls are disabled,
  // except deUpdateRecord, deCheckBrowseMode and deFocusControl.
  virtual void DataEvent(TDataEvent Event, const TDataEventInfo& Info = {});

  // The ring as links see it.
  int32_t BufferCount() const noexcept { return bufferCount_; }
  int32_t BufferedCount() const noexcept { return recordCount_; }
  int32_t ActiveRecord() const noexcept { return activeRecord_; }
  int32_t CurrentRecord() const noexcept { return currentRecord_; }

  // ---- events (run in the order doc/design/dataset.md gives)

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

protected:
  // ---- the source (record-fetch protocol, see above)

  virtual std::unique_ptr<uint8_t[]> AllocRecordBuffer() = 0;
  // Releases what the data set keeps for Buffer; the base frees it.
  virtual void FreeRecordBuffer(std::unique_ptr<uint8_t[]>& Buffer);
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) = 0;
  virtual int32_t GetRecordSize() const { return 0; }
  // A new, empty record: InternalInitRecord, calculated fields cleared, bfInserted.
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  virtual void ClearCalcFields(TRecordBuffer Buffer);
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalGotoBookmark(const uint8_t* Bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer Buffer, uint8_t* Data) const = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const uint8_t* Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) const = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) = 0;
  virtual bool GetCurrentRecord(TRecordBuffer Buffer);
  virtual bool GetCanModify() const { return true; }

  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  // InfoQuery: only the field definitions are wanted (the source may be
  // opened just for them); else the whole open.
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  virtual void InternalInitFieldDefs() {}
  virtual void InternalRefresh() {}

  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  // The base checks the required fields.
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;

  // ---- helpers for descendants

  int32_t BookmarkSize() const noexcept { return bookmarkSize_; }
  void SetBookmarkSize(int32_t Size) noexcept { bookmarkSize_ = Size; }
  TRecordBuffer ActiveBuffer() const noexcept { return ring_.empty() ? nullptr : Slot(activeRecord_); }
  // The buffer whose calculated fields are being computed.
  TRecordBuffer CalcBuffer() const noexcept { return calcBuffer_; }
  // A buffer that holds no record of the ring.
  TRecordBuffer TempBuffer() const noexcept { return ring_.empty() ? nullptr : Slot(recordCount_); }
  TRecordBuffer Buffers(int32_t Index) const noexcept { return Slot(Index); }
  int32_t CalcFieldsSize() const noexcept { return calcFieldsSize_; }
  bool DefaultFields() const noexcept { return defaultFields_; }
  // Makes a default field for every field definition (owned by the data set).
  void CreateFields();
  // Binds the fields to the field definitions (field numbers, calculated-field
  // offsets) or undoes it.
  void BindFields(bool Binding);
  void DestroyFields();
  // Calculated and lookup fields of Buffer; descendants call it after filling one.
  void GetCalcFields(TRecordBuffer Buffer) {
    if (calcFieldsSize_ != 0 || OnCalcFields) CalculateFields(Buffer);
  }
  // Copies a calculated or lookup field's value between the calculated-field
  // area CalcArea (one presence byte, then the value, at the field's offset) and Value.
  static bool ReadCalcField(const TField& Field, const uint8_t* CalcArea, void* Value);
  static void WriteCalcField(const TField& Field, uint8_t* CalcArea, const void* Value);

  void SetState(TDataSetState Value);
  // Switches the state for a moment without telling anyone (calculating,
  // filtering); RestoreState puts the old one back.
  TDataSetState SetTempState(TDataSetState Value) noexcept;
  void RestoreState(TDataSetState Value) noexcept;
  void SetModified(bool Value) noexcept { modified_ = Value; }
  void SetFound(bool Value) noexcept { found_ = Value; }
  void CheckCanModify() const;
  void CheckRequiredFields() const;
  // The field-change handling of DataEvent(deFieldChange): modified flag,
  // recalculation, the field's OnChange.
  void FieldChanged(TField& Field);

  // The filter text setter (descendants hand the text to their source), and
  // the filter settings stored as they are, for descendants' own setters.
  virtual void SetFilterText(const std::string& Text);
  void StoreFilterText(const std::string& Text) { filterText_ = Text; }
  void StoreFiltered(bool Value) noexcept { filtered_ = Value; }
  void StoreFilterOptions(TFilterOptions Options) noexcept { filterOptions_ = Options; }
  void StoreOnFilterRecord(TFilterRecordEvent Handler) { onFilterRecord_ = std::move(Handler); }

  void DoBeforeScroll() { Fire(BeforeScroll); }
  void DoAfterScroll() { Fire(AfterScroll); }
  void Fire(const TDataSetNotifyEvent& Event) {
    if (Event) Event(*this);
  }
  void Loaded() override;

private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;

  // Ring.
  void AllocateRing(int32_t Count);
  void ReleaseRing();
  void SetBufferCount(int32_t Count);
  void UpdateBufferCount();
  // The largest buffer count of the links, at least 1.
  int32_t WantedBufferCount() const;
  // Some link of some source hears the browse check while browsing.
  bool ChecksWhileBrowsing() const;
  void ClearBuffers() noexcept;
  void ActivateBuffers() noexcept;
  void SetCurrentRecord(int32_t Index);
  void MoveBuffer(int32_t From, int32_t To);
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void SetActiveRecordIndex(int32_t Index) noexcept { activeRecord_ = Index; }
  TRecordBuffer& Slot(int32_t Index) noexcept {
    size_t at = head_ + static_cast<size_t>(Index);
    if (at >= ring_.size()) at -= ring_.size();
    return ring_[at];
  }
  TRecordBuffer Slot(int32_t Index) const noexcept { return const_cast<TDataSet*>(this)->Slot(Index); }
  // Puts the ring's first buffer at ring_[0].
  void StraightenRing();

  // Open and close.
  void DoInternalOpen();
  void CalculateFields(TRecordBuffer Buffer);
  void CalcLookupValue(TField& Field);

  // Editing.
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckOperation(void (TDataSet::*Op)(), const TDataSetErrorEvent& ErrorEvent);

  // Data sources and fields.
  void AddDataSource(TDataSource& Source);
  void RemoveDataSource(TDataSource& Source) noexcept;
  void NotifySources(TDataEvent Event, const TDataEventInfo& Info);
  void AddField(TField& Field);
  void RemoveField(TField& Field) noexcept;

  TDataSetState state_ = TDataSetState::dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool autoCalcFields_ = true;
  bool defaultFields_ = false;
  bool streamedActive_ = false;

  // The ring: ring_ holds the buffers in order from head_ on (wrapping), so
  // that moving the whole ring by one record moves only head_; store_ owns them.
  std::vector<TRecordBuffer> ring_;
  size_t head_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> store_;
  int32_t bufferCount_ = 0;
  int32_t recordCount_ = 0;
  int32_t activeRecord_ = 0;
  int32_t currentRecord_ = -1;
  TRecordBuffer calcBuffer_ = nullptr;
  int32_t calcFieldsSize_ = 0;
  int32_t bookmarkSize_ = 0;
  int32_t blockReadSize_ = 0;

  // Controls.
  int32_t disableCount_ = 0;
  int32_t tempStateDepth_ = 0;
  TDataSetState disableState_ = TDataSetState::dsInactive;
  bool heldDataChange_ = false;
  TListenerList<TDataSource> dataSources_;

  TFields fields_;
  std::vector<std::unique_ptr<TField>> ownedFields_;
  std::unique_ptr<TFieldDefs> fieldDefs_;
  TCheckConstraints constraints_;

  std::string filterText_;
  bool filtered_ = false;
  TFilterOptions filterOptions_;
  TFilterRecordEvent onFilterRecord_;
};

} // namespace platform::dataset
