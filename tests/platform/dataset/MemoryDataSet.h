#pragma once
// Test support: a table held in memory and a data set over it, the fixture
// of the framework's conformance tests and of its benchmark. It implements
// the record-fetch protocol the way an engine data set does: a cursor with a
// position before the first and after the last row, bookmarks that are row
// ids, OnFilterRecord in the filter state, key editing in a key buffer, an
// order by one field, and a master link through a data source. Several data
// sets may show one table; a change through one (or through the table) is
// seen by the others when they next read, as rows another session changed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/NvxVariant.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/MasterDataLink.h"

namespace nvxtest {

namespace ds = platform::dataset;

struct TMemoryColumn {
  std::string Name;
  ds::TFieldType Type = ds::TFieldType::ftUnknown;
  int32_t Size = 0;
  bool Required = false;
};

class TMemoryTable {
public:
  // A row being built: per column a presence byte and the value in Data,
  // and in Blobs the values of blob and memo columns.
  struct Row {
    std::vector<uint8_t> Data;
    std::vector<std::string> Blobs;
  };
  // A stored row as the table holds it (valid until the next change).
  struct RowView {
    int32_t Id;
    const uint8_t* Data;
    const std::vector<std::string>& Blobs;
  };

  explicit TMemoryTable(std::vector<TMemoryColumn> Columns);

  const std::vector<TMemoryColumn>& Columns() const noexcept { return columns_; }
  int32_t ColumnIndex(std::string_view Name) const;
  int32_t RowSize() const noexcept { return rowSize_; }
  // Offset of a column's presence byte within a row's data.
  int32_t ColumnOffset(int32_t Column) const { return offsets_[static_cast<size_t>(Column)]; }
  int32_t ColumnDataSize(int32_t Column) const { return dataSizes_[static_cast<size_t>(Column)]; }
  // The blob and memo columns.
  const std::vector<int32_t>& BlobColumns() const noexcept { return blobColumns_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(ids_.size()); }
  RowView RowAt(int32_t Index) const {
    const auto i = static_cast<size_t>(Index);
    return {ids_[i], data_.data() + i * static_cast<size_t>(rowSize_), blobs_[i]};
  }
  // An empty row of this table to build.
  Row NewRow() const;
  // The row's index, -1 when it is gone.
  int32_t IndexOfId(int32_t Id) const;
  // Grows with every change; data sets read anew when it moved.
  uint64_t Version() const noexcept { return version_; }

  // A row of values in column order (the foundation's tagged values; Null or
  // a missing value leaves the column empty); returns its id.
  int32_t AppendValues(const std::vector<TNvxVariant>& Values);
  int32_t Insert(int32_t At, Row NewRow);
  // Raise EDatabaseError "Datensatz nicht gefunden" for a row that is gone.
  void Update(int32_t Id, const uint8_t* Data, const std::vector<std::string>& Blobs);
  void Remove(int32_t Id);

private:
  void Reindex();

  std::vector<TMemoryColumn> columns_;
  std::vector<int32_t> offsets_;
  std::vector<int32_t> dataSizes_;
  std::vector<int32_t> blobColumns_;
  int32_t rowSize_ = 0;
  // The rows' data one after the other, as a table file holds them.
  std::vector<uint8_t> data_;
  std::vector<int32_t> ids_;
  std::vector<std::vector<std::string>> blobs_;
  std::unordered_map<int32_t, int32_t> indexOfId_;
  int32_t nextId_ = 1;
  uint64_t version_ = 1;
};

class TMemoryDataSet : public ds::TDataSet {
public:
  explicit TMemoryDataSet(TMemoryTable& Table);
  ~TMemoryDataSet() override;

  TMemoryTable& Table() const noexcept { return *table_; }
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool Value);

  // The order: one field, ascending, empty values first; empty: the table's order.
  const std::string& IndexFieldName() const noexcept { return indexFieldName_; }
  void SetIndexFieldName(std::string Name);

  // Key search on the order's field: SetKey enters key editing with an
  // empty key; GotoKey goes to the first record with that value exactly,
  // GotoNearest to the first at or after it.
  void SetKey();
  bool GotoKey();
  void GotoNearest();

  // A master link: the records whose DetailFields equal the master's
  // MasterFields (";"-separated, in pairs).
  void SetMasterSource(ds::TDataSource* Source);
  void SetMasterFields(std::string Names);
  const std::string& DetailFields() const noexcept { return detailFields_; }
  void SetDetailFields(std::string Names);
  ds::TDataSource* GetDataSource() const override;

  bool GetFieldData(const ds::TField& Field, void* Buffer) const override;
  void SetFieldData(ds::TField& Field, const void* Buffer) override;
  std::unique_ptr<platform::Stream> CreateBlobStream(ds::TField& Field, ds::TBlobStreamMode Mode) override;

  int32_t GetRecordCount() const override;
  int32_t GetRecNo() const override;
  void SetRecNo(int32_t Value) override;
  bool IsSequenced() const override;
  bool BookmarkValid(const ds::TBookmark& Bookmark) const override;
  int32_t CompareBookmarks(const ds::TBookmark& A, const ds::TBookmark& B) const override;
  bool Locate(std::string_view KeyFields, const ds::TVariantArray& KeyValues, ds::TLocateOptions Options) override;
  using TDataSet::Locate;
  ds::TVariantArray Lookup(std::string_view KeyFields, const ds::TVariantArray& KeyValues,
                           std::string_view ResultFields) override;
  bool FindRecord(bool Restart, bool GoForward) override;
  void Post() override;
  void Cancel() override;

protected:
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::unique_ptr<uint8_t[]>& Buffer) override;
  ds::TGetResult GetRecord(ds::TRecordBuffer Buffer, ds::TGetMode Mode, bool DoCheck) override;
  int32_t GetRecordSize() const override { return table_->RowSize(); }
  void InternalInitRecord(ds::TRecordBuffer Buffer) override;
  void ClearCalcFields(ds::TRecordBuffer Buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(ds::TRecordBuffer Buffer) override;
  void InternalGotoBookmark(const uint8_t* Bookmark) override;
  void GetBookmarkData(ds::TRecordBuffer Buffer, uint8_t* Data) const override;
  void SetBookmarkData(ds::TRecordBuffer Buffer, const uint8_t* Data) override;
  ds::TBookmarkFlag GetBookmarkFlag(ds::TRecordBuffer Buffer) const override;
  void SetBookmarkFlag(ds::TRecordBuffer Buffer, ds::TBookmarkFlag Flag) override;
  bool GetCanModify() const override { return !readOnly_; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalDelete() override;

private:
  struct RecordInfo;
  class BlobStream;
  class ReadingScope;

  RecordInfo& Info(ds::TRecordBuffer Buffer) const;
  // The buffer field access uses in the present state.
  ds::TRecordBuffer ActiveRecBuf() const;
  // Rebuilds the view when the table, the order or the master link changed;
  // the cursor stays on its row (or where the row was, when it is gone).
  void Sync() const {
    if (viewStale_ || viewVersion_ != table_->Version()) Rebuild();
  }
  void Rebuild() const;
  void Fill(ds::TRecordBuffer Buffer, int32_t ViewPosition);
  bool Accepted(ds::TRecordBuffer Buffer);
  void PositionOn(int32_t Id);
  int32_t ViewPositionOf(int32_t Id) const;
  // The first view position from Start on (in Step direction) whose record
  // matches, -1 when none; reads rows into the lookup buffer.
  int32_t FindMatch(const std::vector<ds::TField*>& Fields, const ds::TVariantArray& Values,
                    ds::TLocateOptions Options, int32_t Start, int32_t Step);
  void EndKeyMode();
  void MasterChanged();
  // The view shows the records whose detail fields hold the master's values.
  void ApplyMasterRange();
  void MasterDisabled();

  TMemoryTable* table_;
  // Where a record buffer's bookkeeping starts (after the row and the calculated fields).
  size_t infoOffset_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> extraStore_;
  ds::TRecordBuffer keyBuffer_ = nullptr;
  ds::TRecordBuffer filterBuffer_ = nullptr;
  ds::TRecordBuffer lookupBuffer_ = nullptr;
  mutable ds::TRecordBuffer readBuffer_ = nullptr;
  // Blob values per buffer: a slot per buffer, a string per column.
  std::vector<std::vector<std::string>> blobSlots_;
  std::vector<int32_t> freeSlots_;

  // The view: table row indexes in the order shown, and the cursor in it
  // (-1 before the first, size after the last).
  mutable std::vector<int32_t> view_;
  mutable std::unordered_map<int32_t, int32_t> viewPos_;
  mutable uint64_t viewVersion_ = 0;
  mutable int32_t pos_ = -1;
  mutable int32_t cursorId_ = 0;
  mutable bool gone_ = false;
  mutable bool viewStale_ = true;
  std::string noValue_;

  std::string indexFieldName_;
  bool readOnly_ = false;
  bool open_ = false;
  bool findMode_ = false;

  ds::TMasterDataLink masterLink_;
  std::string detailFields_;
  std::vector<std::pair<int32_t, TNvxVariant>> range_;
};

} // namespace nvxtest
