#pragma once
// TNvxResultSet: the rows of a query as a relation (level 5) that accessors,
// cursors and the language read like a table.
//
// A row is a row entry: for every slot of its plan, in the plan's slot order,
// the record number that slot stood on when the plan delivered the row (0:
// none, the missing side of an outer join). Reading row n moves each slot's
// accessor to its record and builds the row: stored columns are copied from
// their origin slot's record, calculated columns are evaluated in the plan's
// context. Refresh runs the plan anew into the row list, under read locks of
// every slot, sorted by the order set (through the session's sorter) and cut
// to the maximum row count (after sorting when sorted). A Refresh that fails
// returns the error and leaves no rows and the result closed.
//
// A result over one slot writes through to its table: updates, deletions and
// new rows reach the table's records (when the table allows them). A result
// over several slots is read-only. Operations a result set cannot offer
// (indexes, auto-numbers, full-text search, synchronisation) fail with engine
// error 117.
//
// Record numbers, row counts and positions are 32-bit.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/NvxRelation.h"

class TNvxAccessor;
class TNvxContextCalculation;
class TNvxDbContext;
class TNvxExpression;
class TNvxLocalSession;
class TNvxQueryExecutionPlan;

// Where a column's value comes from: a column of a slot (stored), or a
// calculation in the plan's context: an SQL expression bound to the context,
// or a native calculation.
class TNvxColumnOrigin {
public:
  static std::unique_ptr<TNvxColumnOrigin> Stored();
  static std::unique_ptr<TNvxColumnOrigin> Calculated(std::unique_ptr<TNvxExpression> Expression);
  static std::unique_ptr<TNvxColumnOrigin> Calculated(std::unique_ptr<TNvxContextCalculation> Calculation);
  ~TNvxColumnOrigin();

  bool IsCalculated() const noexcept { return expression_ != nullptr || calculation_ != nullptr; }
  // The calculated value in Context.
  void Evaluate(TNvxDbContext& Context, TNvxVariant& Value) const;

private:
  TNvxColumnOrigin() = default;
  std::unique_ptr<TNvxExpression> expression_;
  std::unique_ptr<TNvxContextCalculation> calculation_;
};

class TNvxResultSet final : public TNvxRelation {
public:
  TNvxResultSet(TNvxLocalSession& Session, std::string_view Name);
  ~TNvxResultSet() override;

  // ---- set up (before Open)

  // Takes the definitions (each column's SourceSlot and SourceColumn name a
  // stored column's origin) and one origin per column.
  void SetColumns(std::vector<std::unique_ptr<TNvxColumnDef>> Definitions,
                  std::vector<std::unique_ptr<TNvxColumnOrigin>> Origins);
  // Takes the context whose accessors the plan moves.
  void SetContext(std::unique_ptr<TNvxDbContext> Context);
  // Takes the plan (built over the context); the context's accessors keep
  // the row list in step with deletions of the primary slot.
  void SetPlan(std::unique_ptr<TNvxQueryExecutionPlan> Plan);
  // The order of Refresh from a field list of the result's own columns
  // ("Name, -Datum"), compiled for the result's slot: 0, or the compiler's
  // negative result. An empty text: no order.
  TNvxResult SetOrder(std::string_view Text);
  // The order as result columns (bit 15 of a column: descending).
  void SetOrderColumns(const std::vector<int16_t>& Columns);
  // At most N rows (0: all).
  void SetMaxRows(int32_t N) noexcept { maxRows_ = N; }
  // No rows at all, whatever the plan finds (TOP 0).
  void KeepNoRows() noexcept { keepsNoRows_ = true; }
  int32_t MaxRows() const noexcept { return maxRows_; }

  // ---- rows

  // Runs the plan into the row list: 0, or minus the engine error.
  TNvxResult Refresh();
  // The primary record of row N (1-based); -1 when there is no row N.
  int32_t RecordNumberOfRow(int32_t N) const noexcept;
  // The record number of a slot position in row N (0: none).
  int32_t RecordOfRow(int32_t N, int32_t Position) const noexcept;
  TNvxDbContext& Context() const noexcept { return *context_; }
  TNvxQueryExecutionPlan& Plan() const noexcept { return *plan_; }
  TNvxAccessor* AccessorOfSlot(TNvxRltnIdx Slot) const;
  const TNvxColumnOrigin* ColumnOrigin(int16_t Column) const;
  // A stored column's origin slot and column; false for a calculated one.
  bool OriginOf(int16_t Column, TNvxRltnIdx& Slot, int16_t& OriginColumn) const;
  TNvxRelation* OriginRelation(int16_t Column) const;
  // The row of the slots' current records into Buffer: 0, or minus the
  // first error of a calculated column (whose value is then NULL).
  TNvxResult BuildRow(uint8_t* Buffer);
  // Writes the stored columns of Buffer and the long values into the primary
  // accessor's current record.
  TNvxResult WriteRow(const uint8_t* Buffer, const TNvxBlobDataList& BlobData);

  // ==== TNvxRelation
  void ClearColumnDefs() override;
  void PrepareColumns() override;
  bool IsOpen() override { return open_; }
  bool IsReadOnly() override { return (OpenFlags() & (kNvxOpenInsert | kNvxOpenModify | kNvxOpenDelete)) == 0; }
  bool IsExclusive() override { return (OpenFlags() & kNvxOpenExclusive) != 0; }
  void GetFileName(std::string& Name) override { Name = name_; }
  void GetName(std::string& Name) override { Name = name_; }
  int16_t GetLevel() override { return 5; }
  int32_t GetRecordSize() override;
  int32_t GetRecordCount() override { return RowCount(); }
  int32_t GetCheckCount() override;
  TNvxCheckDef* GetCheck(int32_t Index) override;
  int32_t GetForeignKeyCount() override { return 0; }
  TNvxForeignKeyDef* GetForeignKey(int32_t) override { return nullptr; }
  TNvxResult DoOpen(bool Tolerant) override;
  TNvxResult CloseStorage() override;
  TNvxIndexFile* GetIndex(uint8_t) override { return nullptr; }
  void AttachIndex(uint8_t Slot, std::string_view Name) override;
  int16_t DetachIndex(uint8_t Slot) override;
  TNvxResult VerifyIndexes(TNvxRelation&) override { return TNvxResult::Success(); }
  bool IsQueryResult() override { return true; }
  TNvxResult UpdateName() override { return TNvxResult::Success(); }
  TNvxResult AfterCreate() override { return TNvxResult::Success(); }
  TNvxNumberResult GetBlobSize(int16_t Column, int32_t FirstBlock) override;
  TNvxNumberResult GetMemoSize(int16_t Column, int32_t FirstBlock) override;
  TNvxResult ReadMemo(int16_t Column, int32_t FirstBlock, std::string& Text, bool SingleLine,
                      int32_t MaxLength) override;
  int32_t GetBlobTag(int16_t Column, int32_t FirstBlock) override;
  TNvxResult ReadBlob(int16_t Column, int32_t FirstBlock, std::string& Data) override;
  TNvxResult ReadBlobWide(int16_t Column, int32_t FirstBlock, std::u16string& Text) override;
  TNvxNumberResult DeleteAll() override;
  TNvxResult Flush(bool Force) override;
  void InvalidateBuffers() override;
  void GetDatabasePath(std::string& Path) override;
  TNvxResult GetColumnOrigin(int16_t Column, std::string& TableName, std::string& ColumnName) override;
  int32_t GetCapacity() override { return 100000; }
  void GetQualifiedColumnName(int16_t Column, std::string& Name) override;
  int16_t ColumnNumberOf(std::string_view Name) override;
  TNvxResult GetIdDisplayDesc(TNvxIndexFieldList& Desc) override;
  TNvxNumberResult FirstRecord() override;
  TNvxNumberResult NextRecord(int32_t RecordNo) override;
  TNvxNumberResult PriorRecord(int32_t RecordNo) override;
  TNvxNumberResult LastRecord() override;
  TNvxResult AssignRecordId(uint8_t* Record) override;
  TNvxResult NoteRecordId(const uint8_t* Record) override;
  void ReleaseRecordId(int32_t Id) override;
  TNvxResult ReadRecord(int32_t RecordNo, uint8_t* Record) override;
  TNvxResult InitNewRecord(uint8_t* Record) override;
  TNvxNumberResult AppendRecord(uint8_t* Record, const TNvxBlobDataList& BlobData) override;
  TNvxResult ModifyRecord(uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                          const TNvxBlobDataList& BlobData) override;
  TNvxResult DeleteRecord(const uint8_t* Record, int32_t RecordNo) override;
  TNvxResult ComputeColumns(uint8_t*, uint8_t) override { return TNvxResult::Success(); }
  int32_t GetLastRecordId() override { return 0; }
  TNvxResult WriteMemo(uint8_t* Record, int16_t Column, std::string_view Text) override;
  TNvxResult WriteBlob(uint8_t* Record, int16_t Column, std::string_view Data) override;
  TNvxResult WriteBlobWide(uint8_t* Record, int16_t Column, std::u16string_view Text) override;
  TNvxResult GetIdDisplayText(int32_t Id, std::u16string& Text) override;
  int16_t FulltextIndexOf(std::string_view) override { return 0; }
  TNvxResult FulltextSearch(std::string_view IndexName, std::u16string_view SearchText, int16_t Mode,
                            TNvxFulltextResult& Result) override;
  int16_t GetSessionCount() override;
  int16_t ReadLockCount() override;
  int16_t WriteLockCount() override;
  bool CheckForChanges() override;
  TNvxResult TryReadLock() override;
  TNvxResult TryWriteLock() override;
  TNvxResult LockExclusive() override;
  TNvxResult ReadLock() override;
  TNvxResult WriteLock() override;
  TNvxResult ReadUnlock() override;
  TNvxResult WriteUnlock() override;
  TNvxResult UnlockExclusive() override;
  TNvxResult LockRecord(int32_t RecordNo, IRelationListener* Requester) override;
  TNvxResult RecordMoved(int32_t From, int32_t To) override;
  TNvxResult UnlockRecord(int32_t RecordNo) override;
  void Synchronize(int16_t IndexCount, int64_t ChangeCounter) override;

private:
  int32_t SlotCount() const noexcept { return static_cast<int32_t>(slots_.size()); }
  int32_t RowCount() const noexcept;
  const int32_t* Row(int32_t N) const noexcept;
  TNvxRelation* PrimaryRelation() const;
  TNvxAccessor* PrimaryAccessor() const;
  // The primary accessor on the primary record of row N: 0 or a failure.
  TNvxResult ShowPrimary(int32_t N);
  // Error 117 recorded: the result set cannot do this.
  TNvxResult NotSupported();
  // Error 117 for a result over several slots.
  TNvxResult RefuseWhenReadOnly();
  // The rows of the plan into rows_, sorted and cut: 0 or a failure.
  TNvxResult RunPlan();
  // Runs the plan and hands each row (its record buffer and record numbers)
  // to Sink; the first failure ends it.
  using TRowSink = std::function<TNvxResult(const uint8_t* Record, std::span<const int32_t> RecordNos)>;
  TNvxResult RunPlanRows(const TRowSink& Sink);
  void AppendRowOfCurrentRecords(std::vector<int32_t>& Rows);
  // Keeps the rows in step when the primary table deletes record A and moves
  // record B into its place.
  void PrimaryRecordMoved(int32_t A, int32_t B);
  // A long value written into the primary table; its first block into Record's Column.
  template <class TWrite>
  TNvxResult WriteLongValue(uint8_t* Record, int16_t Column, TWrite Write);

  TNvxLocalSession& session_;
  std::string name_;
  int32_t maxRows_ = 0;
  bool keepsNoRows_ = false;
  std::vector<std::unique_ptr<TNvxColumnOrigin>> origins_;
  std::unique_ptr<TNvxDbContext> context_;
  std::unique_ptr<TNvxQueryExecutionPlan> plan_;
  std::vector<TNvxRltnIdx> slots_; // the plan's slots in its order; the first is the primary
  TNvxRltnSet lockSet_{};
  TNvxIndexFieldList order_{};
  std::vector<int16_t> orderColumns_; // as SetOrderColumns took them
  bool open_ = false;
  bool followMoves_ = true;
  std::vector<int32_t> rows_; // RowCount() entries of SlotCount() record numbers
};
