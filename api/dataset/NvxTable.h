#pragma once
// TNvxTable: the data set of one engine table. It says which table to open
// and how (exclusive, read-only, flush mode), the order (IndexName), key
// searches on that order, the master/detail link to another data set, and
// reads the table's index, full-text, check and foreign-key definitions into
// the framework's collections. Creating, restructuring, emptying and
// deleting the table and its indexes is table maintenance
// (NvxTableMaintenance.cpp).
//
// A table that cannot be opened with write rights is opened read-only once
// more, unless ReadOnly is asked for: the component then says so
// (OpenedReadOnly, GetCanModify false) and the session's engine log gets a
// note, so that a later edit does not fail without a reason in sight.
//
// Engine failures raise ENorvexError (NvxDataSetErrors.h) with the action
// texts of NvxTableMessages.h; wrong use raises the framework's
// EDatabaseError. Names are code page 1252, as the engine keeps them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFulltextIndexDefs.h"
#include "api/dataset/NvxTableMasterLink.h"
#include "api/dataset/NvxTableUsage.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/IndexDef.h"

namespace nvx::dataset {

class TNvxTable : public TNvxDataSet {
public:
  TNvxTable();
  ~TNvxTable() override;

  void Assign(const platform::dataset::TDataSet& Source);

  // ---- which table, and how it opens
  const std::string& TableName() const noexcept { return tableName_; }
  // Refused while active; ".dat" is the default extension.
  void SetTableName(std::string Name);
  bool Exclusive() const noexcept { return exclusive_; }
  void SetExclusive(bool Value);
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool Value);
  TNvxFlushMode FlushMode() const noexcept { return flushMode_; }
  void SetFlushMode(TNvxFlushMode Mode) noexcept { flushMode_ = Mode; }
  // True while the open table refuses changes although neither the
  // component nor its database asked for ReadOnly: it could only be opened
  // without write rights.
  bool OpenedReadOnly() const noexcept { return openedReadOnly_; }
  std::u16string TableKey;
  uint8_t EncryptionByte = 0;
  uint8_t OpenLinkedFlag = 0;

  // ---- settings for creating; after open the table's own
  int16_t TableLevel() const noexcept { return tableLevel_; }
  // "Gültige Tabellen-Level sind 1 bis 5" outside 1..5.
  void SetTableLevel(int16_t Level);
  const std::string& LangDriver() const noexcept { return langDriver_; }
  void SetLangDriver(std::string Code) { langDriver_ = std::move(Code); }
  int32_t Capacity() const noexcept { return capacity_; }
  void SetCapacity(int32_t Records) noexcept { capacity_ = Records; }
  bool StoreDefs() const noexcept { return storeDefs_; }
  void SetStoreDefs(bool Value) noexcept { storeDefs_ = Value; }

  // ---- definitions
  platform::dataset::TIndexDefs& IndexDefs() noexcept { return indexDefs_; }
  void SetIndexDefs(const platform::dataset::TIndexDefs& Defs) { indexDefs_.Assign(Defs); }
  TNvxFulltextIndexDefs& FulltextIndexDefs() noexcept { return fulltextIndexDefs_; }
  void SetFulltextIndexDefs(const TNvxFulltextIndexDefs& Defs) { fulltextIndexDefs_.Assign(Defs); }
  void UpdateIndexDefs() override;
  void UpdateFulltextIndexDefs();
  void UpdateForeignKeyDefs();

  // ---- order and key search
  const std::string& IndexName() const noexcept { return indexName_; }
  // With an open cursor the order changes at once and the record stays.
  void SetIndexName(std::string Name);
  // The index name as the engine files it: ".ind" dropped above level 3,
  // added to a name without extension at level 3 and below.
  std::string NormalizeIndexName(std::string_view Name) const;
  std::string GetAccessPathName() const override;
  // Clears the key buffer, the record from which GotoKey and GotoNearest
  // build the key of IndexName, and edits it: the fields show and take its
  // values (the key state) until Post, Cancel or the search that uses it.
  void SetKey();
  // The same for the first and the last key of a range (ApplyRange).
  void SetRangeStart();
  void SetRangeEnd();
  // Edit the key or a bound of the range as it stands, without clearing it.
  void EditKey();
  void EditRangeStart();
  void EditRangeEnd();
  // The engine record of the buffer the last of these chose, for callers
  // that fill it with bytes.
  std::span<uint8_t> KeyBuffer() noexcept;
  // To the first record whose key equals the key buffer's: true; false, and
  // the position kept, when there is none. Needs IndexName.
  bool GotoKey();
  // To the first record whose key is at least the key buffer's; to the last
  // record when there is none.
  void GotoNearest();
  // Shows only the records whose key of IndexName lies between the range's
  // first and last key (both included), in the index's order; refused
  // without IndexName. On a detail, of the records its link shows, for every
  // master record.
  void ApplyRange();
  // Shows every record again, from the first.
  void CancelRange();
  bool RangeApplied() const noexcept { return rangeApplied_; }

  // ---- the word filter (NvxDataSetFilterWords.cpp)
  // The full-text index the word filter searches (level 4 and above; empty:
  // the first one).
  const std::string& FulltextIndexName() const noexcept { return fulltextIndexName_; }
  void SetFulltextIndexName(std::string Name) { fulltextIndexName_ = std::move(Name); }
  // The keyword table of the word filter and of keyword indexes below level 4.
  TNvxTable* FullTextTable() const noexcept { return fullTextTable_; }
  void SetFullTextTable(TNvxTable* Table);
  // The inherited filter, then the word filter: the full-text index's hits
  // (level 4 and above) or the keyword table's (below), within the filter
  // text's matches when there is one. A detail of a master of another kind
  // filters among the children of the master's record.
  void ApplyFilter(const std::u16string& Text, const std::u16string& WordFilter,
                   platform::dataset::TFilterOptions Options) override;
  // Switching the filter off shows a detail of a master of another kind all
  // the children of the master's record again.
  void SetFiltered(bool Value) override;
  // Builds the keyword index of Fields (";" or "," between them) below level
  // 4: the words go into FullTextTable, linked through RelationColumn; words
  // held by more than FrequencyLimit records and those of StopWordFile are
  // left out.
  void CreateKeywordIndex(std::string_view Fields, std::string_view RelationColumn, int32_t FrequencyLimit,
                          std::string_view StopWordFile);

  // ---- master and detail
  platform::dataset::TDataSource* MasterSource() const noexcept { return masterSource_; }
  // "Zirkuläre Datenverknüpfung ist nicht erlaubt" when the source's data
  // set is this table or hangs from it.
  void SetMasterSource(platform::dataset::TDataSource* Source);
  // Inactive: as set; active: empty for an automatic link.
  std::string MasterFields() const;
  void SetMasterFields(std::string Fields);
  const std::string& DetailFields() const noexcept { return detailFields_; }
  void SetDetailFields(std::string Fields);
  // True while the link follows the table-link model without field lists.
  bool AutomaticLink() const noexcept { return masterLink_.AutomaticLink; }
  // The link text handed to the engine: "$Detail[$f]=$Master[$g]", or empty
  // when the link model decides.
  std::string BuildMasterLinkText();
  platform::dataset::TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }

  // ---- the table as a file
  int16_t TableHandle() const noexcept { return tableHandle_; }
  // Opens the table in the database's session (once; it stays open there).
  void OpenTableHandle();
  // The file name without folder and ".dat", upper-cased.
  std::string GetTableIdent() const;
  std::string GetTablePath();
  bool GetExists();
  // A new name without folder; refused while active.
  void RenameTable(std::string_view NewName);
  // The lock state of the open table (who uses it, and which locks).
  TNvxTableUsage GetTableUsage();
  // The fields (";"-list) of the first unique index all of whose fields the
  // data set has (any unique index while it has no fields); empty when none
  // or when the table does not exist.
  std::string PSGetKeyFields();

  // ---- maintenance (NvxTableMaintenance.cpp). A failure or a stop through
  // OnProgress (the data set's) leaves the table as it was.
  // Creates the table from FieldDefsNvx, the primary IndexDefs (keys),
  // Constraints and ForeignKeyDefs, then its other indexes and its full-text
  // indexes; the component stays inactive. An index that cannot be made
  // takes the new table away again.
  void CreateTable();
  // Restructures the open table to the definitions; the component is open on
  // the table afterwards in every case, with its definitions read anew.
  void AlterTable();
  void AddIndex(std::string_view Name, std::string_view Fields, std::string_view DescFields,
                platform::dataset::TIndexOptions Options);
  void DeleteIndex(std::string_view Name);
  void RebuildIndex(std::string_view Name);
  // Deletes every record; opens the component for it when it is closed.
  void EmptyTable();
  void DeleteTable();
  void CreateFulltextIndex(std::string_view Name, std::string_view Fields, std::string_view Dictionary);

protected:
  void OpenEngineCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  // A new record of a detail takes the link values of the master's record:
  // the engine copies them from a master data set's cursor, and a master of
  // another kind hands MasterFields' values to DetailFields.
  void InternalInsert() override;
  bool GetCanModify() const override;
  void DefChanged(platform::dataset::TDefCollection& Defs) override;
  void Notification(platform::Component& Other, platform::Component::Operation Op) override;
  int16_t SessionHandle();

private:
  void ApplyIndexName();
  // The filter text, then the word filter; the word filter's hits replace
  // the marks unless KeepMarks or a filter text asks to keep only the hits
  // among them.
  void ApplyFilterTexts(const std::u16string& Text, const std::u16string& WordFilter,
                        platform::dataset::TFilterOptions Options, bool KeepMarks);
  void ApplyKeywordFilter(const std::u16string& WordFilter, bool KeepMarks);
  // The relation column that links the keyword table FullTextTable.
  std::string KeywordColumn();
  // Where a range starts (the first record whose key is at least the first
  // key) and the first record whose key is at least the last key; 0 none.
  struct TRangeBounds {
    int32_t Start = 0;
    int32_t Bound = 0;
    bool EndIsEqual = false; // the bound's key equals the last key
  };
  TRangeBounds FindRangeBounds(int16_t Cursor);
  bool BeforeRangeEnd(int16_t Cursor, int32_t Record, const TRangeBounds& Bounds);
  std::vector<int32_t> RecordsInRange();
  // The records of a detail's link whose key lies in the range.
  std::vector<int32_t> LinkedRecordsInRange();
  void ShowOnlyMarked(const std::vector<int32_t>& Records);
  void NarrowLinkToRange();
  std::string GetKeyIndexDescription();
  // The master data set when it is a table component.
  TNvxTable* MasterTable() const;
  void UpdateMasterLink();
  void LinkToMaster();
  // A master of another kind: the records whose DetailFields equal the
  // master's MasterFields, as the marked records, narrowed by the filter
  // while Filtered.
  void LinkToFieldValues(platform::dataset::TDataSet& Master);
  void MarkMasterChildren(platform::dataset::TDataSet& Master);
  // The active master of another kind whose record the marks follow; none
  // while the link is disabled.
  platform::dataset::TDataSet* FieldValueMaster() const;
  // Each MasterFields value into its DetailFields field of the new record.
  void CopyMasterValues(const platform::dataset::TDataSet& Master);
  void MasterChanged();
  void MasterDisabled();
  void CloseEngineCursor() noexcept;
  std::string FindAutoIncColumn(std::string_view TableName);
  int16_t OpenWithMode(uint16_t Flags);
  void NoteReadOnlyFallback();
  void CreateIndexFromDef(std::string_view Name, std::string_view Fields, std::string_view DescFields,
                          platform::dataset::TIndexOptions Options);
  void CreateTableIndexes();
  struct TTableSpecs;
  TTableSpecs BuildTableSpecs();
  void ReadIndexDefs();
  void ReadFulltextIndexDefs();
  void ReadConstraints();
  void ReadForeignKeyDefs();

  std::string tableName_;
  std::string indexName_;
  std::string langDriver_;
  std::string detailFields_;
  std::string masterFields_;
  std::string fulltextIndexName_;
  TNvxTable* fullTextTable_ = nullptr;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool openedReadOnly_ = false;
  bool storeDefs_ = false;
  TNvxFlushMode flushMode_ = TNvxFlushMode::tfmDefault;
  int16_t tableLevel_ = 4;
  int32_t capacity_ = 10000000;
  int16_t tableHandle_ = 0;
  platform::dataset::TIndexDefs indexDefs_;
  TNvxFulltextIndexDefs fulltextIndexDefs_;
  platform::dataset::TDataSource* masterSource_ = nullptr;
  TNvxMasterDataLink masterLink_;
  bool rangeApplied_ = false;
};

} // namespace nvx::dataset
