// Data loops (op 8): the body runs once for every record of the loop's
// tables that meets the loop's condition, through a nested run.
//
// The main loop walks its table's accessor in the job's context, along the
// access path, range and sort index that setaccess, filter and sortby gave
// it. A nested loop (a sub-report) walks the records linked to the current
// record of the primary table (runtime/printline/NvxLinkedRecords.h); each
// of its rows is made current in the job's context, so the body reads it
// like any record. A sorted loop collects its rows first and visits them in
// the order of the record's sort key.
//
// The loop's tables are read-locked for the walk; a refused lock ends the
// run with the lock's error, never a walk without it.

#include <algorithm>
#include <utility>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/Nvx02Values.h"
#include "runtime/interpreter/NvxJobReportPages.h"
#include "runtime/interpreter/NvxJobRun.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/printline/NvxLinkedRecords.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printline/NvxRecordFormula.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

// Read locks on a set of tables for one walk: all or none.
class TReadLocks {
public:
  TReadLocks(TNvxLocalSession& Session, const TNvxRltnSet& Tables)
      : session_(Session), tables_(Tables), result_(Session.ReadLockSet(Tables)) {}
  ~TReadLocks() {
    if (result_.Ok()) (void)session_.ReadUnlockSet(tables_);
  }
  TReadLocks(const TReadLocks&) = delete;
  TReadLocks& operator=(const TReadLocks&) = delete;
  const TNvxResult& Result() const noexcept { return result_; }

private:
  TNvxLocalSession& session_;
  TNvxRltnSet tables_;
  TNvxResult result_;
};

// The records of a sorted walk: each row's sort key and the record numbers
// that make it current again.
struct TSortedRow {
  std::vector<uint8_t> Key;
  std::vector<int32_t> Records; // by the walk's slots, in ascending slot order
};

// True when a loop record (read from a program file, say) names only slots
// that can hold a table: its loop slot (0 for the job's primary table) and
// every member of its table sets.
bool NamesOnlySlots(const TNvxDataLoopRecord& Record) {
  if (Record.LoopSlot < 0 || Record.LoopSlot > kNvxLastSlot) return false;
  for (const TNvxRltnSet* set : {&Record.BodyTables, &Record.ConditionTables})
    for (const int32_t never : {kNvxFirstSlot - 1, kNvxLastSlot + 1})
      if (RltnSetContains(*set, never)) return false;
  return true;
}

std::vector<TNvxRltnIdx> SlotsOf(const TNvxRltnSet& Set) {
  std::vector<TNvxRltnIdx> slots;
  for (TNvxRltnIdx slot = 1; slot <= kNvxLastSlot; ++slot)
    if (RltnSetContains(Set, slot)) slots.push_back(slot);
  return slots;
}

// Orders rows by the key of Relation's sort description, stable for equal keys.
void SortRows(std::vector<TSortedRow>& Rows, TNvxRelation& Relation, std::span<const uint8_t> Description) {
  std::stable_sort(Rows.begin(), Rows.end(), [&](const TSortedRow& A, const TSortedRow& B) {
    uint8_t distinct = 0;
    return Relation.CompareKeys(A.Key.data(), B.Key.data(), distinct, Description);
  });
}

// Module code runs outside a report run (ModuleCode). A module's
// first-level loop whose body reads other tables than the primary one walks
// only the records linked to the primary table's current record, as a
// sub-report does.
// The records a record's formulas share (runtime/printline/NvxRecordFormula.h)
// for a scope, the ones shared before put back after it.
class TSharedRecordsScope {
public:
  TSharedRecordsScope(TNvxPrintOutLine& Lines, TNvxRecordFormula::TRecords* Records)
      : lines_(Lines), outer_(Lines.ShareRecords(Records)) {}
  ~TSharedRecordsScope() { (void)lines_.ShareRecords(outer_); }
  TSharedRecordsScope(const TSharedRecordsScope&) = delete;
  TSharedRecordsScope& operator=(const TSharedRecordsScope&) = delete;

private:
  TNvxPrintOutLine& lines_;
  TNvxRecordFormula::TRecords* outer_;
};

// The places of a walk's fields as the run's for a scope, the outer ones put back after it.
class TWalkPlacesScope {
public:
  TWalkPlacesScope(TNvxRecordFormula::TPlaces*& Current, TNvxRecordFormula::TPlaces& Places)
      : current_(Current), outer_(std::exchange(Current, &Places)) {}
  ~TWalkPlacesScope() { current_ = outer_; }
  TWalkPlacesScope(const TWalkPlacesScope&) = delete;
  TWalkPlacesScope& operator=(const TWalkPlacesScope&) = delete;

private:
  TNvxRecordFormula::TPlaces*& current_;
  TNvxRecordFormula::TPlaces* outer_;
};

bool WalksLinkedRecords(const TNvxDataLoopRecord& Record, TNvxRltnIdx Primary, bool ModuleCode) {
  return ModuleCode && Primary != 0 && !RltnSetIsEmpty(Record.BodyTables) &&
         !RltnSetContains(Record.BodyTables, Primary);
}

} // namespace

void TNvxJobRun::DataLoop() {
  TNvxDataLoopRecord record;
  if (!TNvxDataLoopRecord::Decode(reader_.Bytes(pos_, reader_.Size() - pos_ + 1), record) ||
      !reader_.Contains(record.ContinuePosition) || !reader_.Contains(pos_ + record.Length()) ||
      !NamesOnlySlots(record))
    return FailBadCode();
  const int32_t bodyStart = pos_ + record.Length();
  if (owner_.loopDepth_ >= kNvxMaxDataLoopDepth) return Fail(NvxErr::OutOfMemory, "");
  ++owner_.loopDepth_;
  const bool savedExit = owner_.exit_;
  owner_.exit_ = false;
  RunDataLoop(record, bodyStart);
  owner_.exit_ = savedExit;
  --owner_.loopDepth_;
  if (error_ == 0) pos_ = record.ContinuePosition;
}

void TNvxJobRun::RunDataLoop(const TNvxDataLoopRecord& Record, int32_t BodyStart) {
  std::string condition;
  if (!LoopCondition(Record, condition)) return;
  TNvxRltnSet tables{};
  RltnSetUnion(Record.BodyTables, Record.ConditionTables, tables);
  const TNvxRltnIdx primary = m_.Context.PrimarySlot();
  const bool mainLoop = Record.MainLoop && !WalksLinkedRecords(Record, primary, m_.Report == nullptr);
  if (mainLoop) {
    const TNvxRltnIdx slot = Record.LoopSlot != 0 ? static_cast<TNvxRltnIdx>(Record.LoopSlot) : primary;
    if (slot == 0) return;
    RltnSetInclude(tables, slot);
  } else {
    RltnSetExclude(tables, primary); // the master stands; its linked records are walked
  }
  if (RltnSetIsEmpty(tables) || !CheckLoopTables(tables)) return;
  TNvxRltnSet locked = tables;
  if (primary != 0) RltnSetInclude(locked, primary);
  const TReadLocks locks(session_, locked);
  if (locks.Result().Failed()) return Fail(locks.Result().ErrorNumber(), "");
  if (solver_ != nullptr) solver_->ResetStatistics(0, tables, false);
  // The fields' places hold while the walk holds its tables.
  TNvxRecordFormula::TPlaces places;
  const TWalkPlacesScope walkPlaces(walkPlaces_, places);
  if (mainLoop) WalkMainLoop(Record, tables, condition, BodyStart);
  else WalkLinkedLoop(Record, tables, condition, BodyStart);
  if (mainLoop && error_ == 0 && session_.Aborted == 0 && m_.Report != nullptr) m_.Report->AfterMainLoop();
}

bool TNvxJobRun::LoopCondition(const TNvxDataLoopRecord& Record, std::string& Code) {
  if (!Record.DynamicCondition) {
    Code = Record.Condition;
    return true;
  }
  std::string text;
  if (Record.JobSelection) {
    const TNvxUnitBlock& page = m_.PrintOut.PageSettings();
    text.assign(reinterpret_cast<const char*>(page.data()) + NvxPageSetting::Selection + 1,
                page[NvxPageSetting::Selection]);
  } else {
    TNvxVariant value;
    ExecuteCode(Record.Condition, value);
    if (error_ != 0) return false;
    if (value.Kind() != kEasyTypeString) {
      Fail(NvxErr::TypeMismatch,
           NvxWideToAnsi(EasyTypeName(value.Kind()) + u"->" + EasyTypeName(kEasyTypeString)));
      return false;
    }
    text = NvxWideToAnsi(value.Text());
  }
  if (text.find_first_not_of(' ') == std::string::npos) {
    Code.clear();
    return true;
  }
  auto* coder = dynamic_cast<TNvxCoreCoder*>(session_.Coder());
  if (coder == nullptr) {
    Fail(NvxErr::CommandNotAllowedHere, "");
    return false;
  }
  int16_t result = coder->BeginScan(m_.Context.PrimarySlot(), 1, NvxAnsiToWide(text));
  if (result == 0) result = coder->CodeCondition();
  if (result == 0 && coder->Scanner.TokenKind != kTokEnd) result = -NvxErr::TextNotAllowedHere;
  if (result < 0) {
    Fail(static_cast<int16_t>(-result), text);
    return false;
  }
  Code = coder->Code;
  return true;
}

bool TNvxJobRun::CheckLoopTables(const TNvxRltnSet& Tables) {
  for (const TNvxRltnIdx slot : SlotsOf(Tables)) {
    if (session_.RelationBySlot(slot) != nullptr && m_.Context.AccessorBySlot(slot) != nullptr) continue;
    Fail(NvxErr::InvalidTableNameOrNumber, std::to_string(slot));
    return false;
  }
  return true;
}

bool TNvxJobRun::PassesCondition(const std::string& Condition) {
  if (Condition.empty()) return true;
  c_ = true;
  TestCondition(Condition);
  // The condition's code ran: the next record's formulas find their slot anew.
  if (walkPlaces_ != nullptr) walkPlaces_->ForgetWalkSlot();
  return error_ == 0 && c_;
}

bool TNvxJobRun::VisitRecord(bool MainLoop, const TNvxRltnSet& Tables, int32_t BodyStart) {
  if (session_.Aborted != 0) return false;
  int32_t at = BodyStart;
  uint8_t first = 0;
  const bool countsOnly = reader_.Byte(at, first) && first == NvxJobOp::Stop;
  // A record that its body only counts: its group value and its statistics
  // find its fields once, in the slot the walk's record before found while
  // no code ran since; the report forgets them whenever its own code (a
  // section) ran. A body of code shares nothing.
  TNvxRecordFormula::TRecords records(walkPlaces_);
  const TSharedRecordsScope shared(m_.Lines, countsOnly ? &records : nullptr);
  if (m_.Report != nullptr) {
    m_.Report->DeferredPageStart();
    if (MainLoop) m_.Report->BeforeMainRecord();
    if (session_.Aborted != 0) return false;
  }
  m_.PrintOut.BeginRecordLines(Tables);
  int16_t failed = 0;
  if (countsOnly) {
    // A body without lines only counts its record into the aggregates.
    if (!MustStop()) AccumulateAggregates();
  } else {
    TNvxVariant ignored;
    failed = owner_.Execute(code_, BodyStart, ignored);
  }
  m_.PrintOut.EndRecordLines();
  if (error_ != 0) return false;
  if (failed < 0) {
    // The nested run reported its error and set the aborted flag.
    error_ = static_cast<int16_t>(-failed);
    errorArgument_ = Services().ErrorArg();
    return false;
  }
  return !owner_.exit_;
}

void TNvxJobRun::WalkMainLoop(const TNvxDataLoopRecord& Record, const TNvxRltnSet& Tables,
                              const std::string& Condition, int32_t BodyStart) {
  const TNvxRltnIdx slot =
      Record.LoopSlot != 0 ? static_cast<TNvxRltnIdx>(Record.LoopSlot) : m_.Context.PrimarySlot();
  TNvxAccessor& accessor = *m_.Context.AccessorBySlot(slot);
  // The walk's read lock, lent to the accessor: its records are read
  // without a lock of their own each.
  const TNvxRelationLock lock(accessor.Relation(), TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return Fail(lock.Result().ErrorNumber(), "");
  const TNvxWalkLockLoan loan(accessor, lock);
  // A move that fails other than past the last record ends the run with its error.
  const auto failedMove = [this](TNvxResult At) {
    if (At.Failed() && At.ErrorNumber() != NvxErr::RecordNotFound) Fail(At.ErrorNumber(), "");
    return error_ != 0;
  };
  TNvxResult at = accessor.First();
  if (!Record.Sorted) {
    for (; at.Ok(); at = accessor.Next()) {
      if (!PassesCondition(Condition)) {
        if (error_ != 0) return;
        continue;
      }
      if (!VisitRecord(true, Tables, BodyStart)) return;
    }
    (void)failedMove(at);
    return;
  }
  TNvxIndexFieldList description{};
  TNvxShortIndexFieldList shortKey{};
  std::copy(Record.SortKey.begin(), Record.SortKey.end(), shortKey.begin());
  IndexFieldsFromShort(description, shortKey);
  const int32_t keyLength = NvxIndexKeyLength(description);
  std::vector<TSortedRow> rows;
  for (; at.Ok(); at = accessor.Next()) {
    if (!PassesCondition(Condition)) {
      if (error_ != 0) return;
      continue;
    }
    TSortedRow row{std::vector<uint8_t>(static_cast<size_t>(keyLength)), {accessor.RecordNo()}};
    if (const TNvxResult key = accessor.GetKey(description, row.Key.data()); key.Failed())
      return Fail(key.ErrorNumber(), "");
    rows.push_back(std::move(row));
  }
  if (failedMove(at)) return;
  SortRows(rows, accessor.Relation(), description);
  for (const TSortedRow& row : rows) {
    if (accessor.GoToRecord(row.Records.front()).Failed()) continue;
    if (!VisitRecord(true, Tables, BodyStart)) return;
  }
}

void TNvxJobRun::WalkLinkedLoop(const TNvxDataLoopRecord& Record, const TNvxRltnSet& Tables,
                                const std::string& Condition, int32_t BodyStart) {
  const std::vector<TNvxRltnIdx> slots = SlotsOf(Tables);
  const TNvxRltnIdx master = m_.Context.PrimarySlot();
  const TNvxRltnIdx loopSlot = Record.LoopSlot != 0 && RltnSetContains(Tables, Record.LoopSlot)
                                   ? static_cast<TNvxRltnIdx>(Record.LoopSlot)
                                   : slots.front();
  // The context's records of the walked tables, put back afterwards.
  std::vector<int32_t> saved;
  for (const TNvxRltnIdx slot : slots) saved.push_back(m_.Context.AccessorBySlot(slot)->RecordNo());
  const auto makeCurrent = [&](const std::vector<int32_t>& Records) {
    for (size_t i = 0; i < slots.size(); ++i) {
      TNvxAccessor& accessor = *m_.Context.AccessorBySlot(slots[i]);
      if (Records[i] > 0) (void)accessor.GoToRecord(Records[i]);
      else accessor.Reset();
    }
  };

  std::vector<TSortedRow> rows;
  {
    TNvxLinkedRecords linked(m_.Context, Tables);
    linked.SetCondition(Condition);
    TNvxIndexFieldList description{};
    int32_t keyLength = 0;
    if (Record.Sorted) {
      TNvxShortIndexFieldList shortKey{};
      std::copy(Record.SortKey.begin(), Record.SortKey.end(), shortKey.begin());
      IndexFieldsFromShort(description, shortKey);
      keyLength = NvxIndexKeyLength(description);
    }
    int16_t walkError = 0;
    for (bool row = linked.First(walkError); row; row = linked.Next(walkError)) {
      TSortedRow entry;
      for (const TNvxRltnIdx slot : slots) {
        TNvxAccessor* planned = linked.RowContext().AccessorBySlot(slot);
        entry.Records.push_back(planned != nullptr ? planned->RecordNo() : 0);
      }
      if (Record.Sorted) {
        entry.Key.resize(static_cast<size_t>(keyLength));
        TNvxAccessor* planned = linked.RowContext().AccessorBySlot(loopSlot);
        if (planned == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber, std::to_string(loopSlot));
        if (const TNvxResult key = planned->GetKey(description, entry.Key.data()); key.Failed())
          return Fail(key.ErrorNumber(), "");
      }
      rows.push_back(std::move(entry));
    }
    if (walkError > 0) return Fail(walkError, Services().ErrorArg());
    if (Record.Sorted && !rows.empty())
      SortRows(rows, *session_.RelationBySlot(loopSlot), description);
  }

  m_.Context.SetPrimarySlot(loopSlot);
  for (const TSortedRow& row : rows) {
    makeCurrent(row.Records);
    if (!VisitRecord(false, Tables, BodyStart)) break;
  }
  m_.Context.SetPrimarySlot(master);
  makeCurrent(saved);
}
