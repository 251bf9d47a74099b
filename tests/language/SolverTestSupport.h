/*
 * Runs compiled expressions through TNvxCoreSolver against table files. EvaluatorTest moves a
 * solver into the services and attaches the session to it; Eval compiles a text and hands the code
 * to Execute. The session and its context give out accessors by slot, and each accessor keeps its
 * own position, access path, key range and edit buffer. A table has to be added to the session
 * before its slot is used, because the session starts without tables.
 */
#pragma once
// The evaluator's tests: the compilers' small database of real table files
// (tests/language/ParseTestSupport.h) with the real evaluator in place of the
// check-pass stand-in, and the session's tables as the evaluator sees them:
// a record navigator per slot over the real data and index files (physical
// and index order, key ranges, saved states, editing and inserting through
// the relation), an evaluation context of all open slots, and the session.
// Each navigator counts the records it reaches, so that tests see how many
// records a scan visited.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvMemory.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxSolverTables.h"
#include "tests/language/ParseTestSupport.h"

namespace nvxtest {

// A record navigator of one slot over a table of real files.
class TableAccessor final : public INvxSolverAccessor {
public:
  // Solver is bound as a reference to the caller's pointer, so the accessor sees the pointer's
  // value at the time of use and not the one it had here; the caller's variable must outlive the
  // accessor.
  TableAccessor(FileRelation& Relation, TNvxRltnIdx Slot, TNvxCoreSolver*& Solver)
      : relation_(Relation), slot_(Slot), solver_(Solver) {}

  // Records reached by First and Next.
  int32_t Visits = 0;

  TNvxRelation& Relation() override { return relation_; }
  TNvxRltnIdx Slot() const override { return slot_; }
  int32_t RecordNo() override { return recordNo_; }

  int16_t First() override {
    const int16_t result = path_ == kNvxIndexPath ? IndexFirst() : Moved(relation_.FirstRecord());
    if (result == 0) ++Visits;
    return result;
  }
  // From -1, before the first record, this is First, which counts the visit itself; position 0 has
  // no successor. A failed step returns -19 and leaves the position where it was.
  int16_t Next() override {
    if (recordNo_ < 0) return First();
    if (recordNo_ == 0) return -19;
    int16_t result = -19;
    if (path_ == kNvxIndexPath) {
      const TNvxRelationLock lock(relation_, TNvxRelationLock::TKind::Read);
      // The step works on a copy, because NextAfter writes the found key over the one passed in;
      // at the end of the index or range key_ still belongs to the current record.
      std::vector<uint8_t> key = key_;
      if (relation_.EnsureIndexOpen(index_) && relation_.GetIndex(index_)->NextAfter(key.data()) == 0 &&
          !AfterEnd(key.data())) {
        key_ = key;
        // The key begins with its record number, so no further lookup is needed to reach the
        // record.
        result = Moved(TNvxNumberResult::Value(ThvMemory::ReadInteger(key_.data(), 0)));
      }
    } else {
      result = Moved(relation_.NextRecord(recordNo_));
    }
    if (result == 0) ++Visits;
    return result;
  }
  // Takes -1 (before the first record) and 0 (no record) as well as real numbers: with 10 records,
  // 10 is accepted and 11 gives -19. On an index path the key is rebuilt, since Next continues
  // from key_ and not from the record number.
  int16_t GoToRecord(int32_t N) override {
    if (N < -1 || N > relation_.GetRecordCount()) return -19;
    recordNo_ = N;
    loaded_ = false;
    if (path_ == kNvxIndexPath && N > 0) BuildCurrentKey();
    return 0;
  }
  // While the edited record is current, readers get the edit buffer and so see unposted changes.
  // Otherwise the record is read on first use and kept until loaded_ is cleared; at positions 0
  // and -1 that read buffer is all zeros.
  uint8_t* RecordBuffer() override {
    if (editing_ && recordNo_ == editRecordNo_) return edit_.data();
    if (!loaded_) {
      read_.assign(size_t(relation_.GetRecordSize()), 0);
      if (recordNo_ > 0) {
        EXPECT_TRUE(relation_.ReadRecord(recordNo_, read_.data()).Ok());
      }
      loaded_ = true;
    }
    return read_.data();
  }
  void PushState() override { saved_.push_back({recordNo_, path_, index_, key_, start_, end_}); }
  void PopState() override {
    ASSERT_FALSE(saved_.empty()) << "a state put back that was not saved";
    const TState& state = saved_.back();
    recordNo_ = state.RecordNo;
    path_ = state.Path;
    index_ = state.Index;
    key_ = state.Key;
    start_ = state.Start;
    end_ = state.End;
    // read_ may hold a record reached since the save, so it must be read again.
    loaded_ = false;
    saved_.pop_back();
  }
  size_t SavedStates() const { return saved_.size(); }

  uint8_t PathKind() override { return path_; }
  uint8_t IndexNo() override { return index_; }
  void SetAccessPath(uint8_t Kind, uint8_t Index) override {
    // The bounds are keys in the layout of the old index and mean nothing in another one.
    ClearRange();
    // Index 255 stands for no index, so an index path with 255 becomes the physical path.
    path_ = Kind == kNvxIndexPath && Index != 255 ? kNvxIndexPath : kNvxPhysicalPath;
    index_ = path_ == kNvxIndexPath ? Index : uint8_t{255};
    key_.clear();
    if (path_ == kNvxIndexPath && recordNo_ > 0) BuildCurrentKey();
  }
  // A null bound leaves that side open. The bytes to copy are counted by the key length of the
  // current path, so SetAccessPath has to come first.
  void SetKeyRange(const uint8_t* Start, const uint8_t* End) override {
    const size_t length = KeyLength();
    start_ = Start != nullptr ? std::vector<uint8_t>(Start, Start + length) : std::vector<uint8_t>{};
    end_ = End != nullptr ? std::vector<uint8_t>(End, End + length) : std::vector<uint8_t>{};
  }
  void ClearRange() override {
    start_.clear();
    end_.clear();
  }
  bool HasRange() const { return !start_.empty() || !end_.empty(); }
  const std::vector<uint8_t>& RangeStart() const { return start_; }
  const std::vector<uint8_t>& RangeEnd() const { return end_; }

  // Tries each open index with the condition under range derivation and
  // keeps the one whose range rates best (the session layer's rule).
  void ChooseIndexForCondition(std::string& Code) override {
    if (HasRange() || solver_ == nullptr) return;
    const uint8_t savedPath = path_, savedIndex = index_;
    // With the flag set, TestCondition is run for the range it puts on this accessor, not for its
    // truth value, which is ignored here.
    solver_->SetRangeFlag(true);
    uint8_t best = 255, bestRating = 0;
    for (int16_t slot = relation_.FirstIndexSlot(); slot <= relation_.LastIndexSlot(); ++slot) {
      const auto index = static_cast<uint8_t>(slot);
      if (!relation_.EnsureIndexOpen(index)) continue;
      SetAccessPath(kNvxIndexPath, index);
      solver_->ResetStateFlag();
      solver_->TestCondition(0, Code, 0);
      // The comparison is strict and starts at 0, so an unrated range is not taken and a tie stays
      // with the earlier slot: ratings 2, 5, 5 choose the second index.
      if (HasRange() && solver_->GetStateFlag() > bestRating) {
        bestRating = solver_->GetStateFlag();
        best = index;
      }
    }
    if (best != 255) {
      // The tries after the best one have cleared its range, so the condition is tested once more
      // to set it again.
      SetAccessPath(kNvxIndexPath, best);
      solver_->ResetStateFlag();
      solver_->TestCondition(0, Code, 0);
    } else {
      SetAccessPath(savedPath, savedIndex);
    }
    solver_->SetRangeFlag(false);
  }

  // Runs before each field read; a test makes it fail the read with an exception.
  std::function<void()> BeforeRead;

  int16_t GetFieldValue(uint8_t, int16_t Column, TNvxVariant& Value) override {
    if (BeforeRead) BeforeRead();
    if (Column < 1 || Column > relation_.ColumnCount()) return -83;
    relation_.GetFieldAsVariant(RecordBuffer(), Column, Value);
    return 0;
  }
  int16_t SetColumnValue(int16_t Column, const TNvxVariant& Value) override {
    if (!editing_ || recordNo_ != editRecordNo_) return -181;
    const TNvxResult stored = relation_.SetFieldFromVariant(edit_.data(), Column, Value);
    return stored.Failed() ? stored.Raw() : int16_t{0};
  }
  std::u16string FormatColumn(int16_t Column) override {
    std::u16string text;
    relation_.GetFieldAsWideString(RecordBuffer(), Column, text);
    return text;
  }

  // The new record has number 0 until Post appends it. The old position is kept for Cancel; if
  // InitNewRecord fails, neither the position nor the editing state has changed.
  int16_t BeginInsert() override {
    edit_.assign(size_t(relation_.GetRecordSize()), 0);
    if (const TNvxResult made = relation_.InitNewRecord(edit_.data()); made.Failed()) return made.Raw();
    savedRecordNo_ = recordNo_;
    recordNo_ = editRecordNo_ = 0;
    editing_ = true;
    return 0;
  }
  int16_t Edit() override {
    if (recordNo_ < 1) return -182;
    edit_.assign(RecordBuffer(), RecordBuffer() + relation_.GetRecordSize());
    editRecordNo_ = recordNo_;
    editing_ = true;
    ++Edits;
    return 0;
  }
  int16_t Post() override {
    if (!editing_) return -181;
    editing_ = false;
    if (editRecordNo_ == 0) {
      const TNvxNumberResult appended = relation_.AppendRecord(edit_.data(), {});
      if (appended.Failed()) return appended.Status().Raw();
      recordNo_ = appended.Value();
    } else {
      // The record and its index entries change under one write lock, which is held until both are
      // done.
      const TNvxRelationLock lock(relation_, TNvxRelationLock::TKind::Write);
      // UpdateKeys is given the old and the new record, so the old one must be read before
      // WriteRecord replaces it.
      std::vector<uint8_t> old(edit_.size());
      if (const TNvxResult read = relation_.ReadRecord(editRecordNo_, old.data()); read.Failed()) return read.Raw();
      if (const int16_t written = relation_.Data().WriteRecord(editRecordNo_, edit_.data()); written < 0)
        return written;
      if (const TNvxResult keys = relation_.UpdateKeys(edit_.data(), old.data(), editRecordNo_); keys.Failed())
        return keys.Raw();
    }
    editRecordNo_ = -1;
    loaded_ = false;
    ++Posts;
    return 0;
  }
  void Cancel() override {
    // An abandoned insert goes back to the record that was current at BeginInsert; an abandoned
    // edit stays where it is.
    if (editing_ && editRecordNo_ == 0) recordNo_ = savedRecordNo_;
    editing_ = false;
    editRecordNo_ = -1;
    ++Cancels;
  }
  int32_t Edits = 0, Posts = 0, Cancels = 0;

private:
  // PushState fills this by position, so the order of the fields must match its list.
  struct TState {
    int32_t RecordNo;
    uint8_t Path, Index;
    std::vector<uint8_t> Key, Start, End;
  };

  // Opens the index if needed. Without one the length is 4, the size of a record number.
  size_t KeyLength() {
    return path_ == kNvxIndexPath && relation_.EnsureIndexOpen(index_)
               ? size_t(relation_.GetIndex(index_)->KeyLength())
               : size_t{4};
  }
  // Expects an index path. The key comes from RecordBuffer, so while the current record is being
  // edited it is built from the unposted values.
  void BuildCurrentKey() {
    key_.assign(KeyLength(), 0);
    EXPECT_TRUE(relation_.BuildKey(RecordBuffer(), relation_.GetIndex(index_)->Description(), key_.data(), recordNo_)
                    .Ok());
  }
  // The common end of First and Next: a failure or a number below 1 becomes -19 and changes
  // nothing, while success drops the loaded record.
  int16_t Moved(TNvxNumberResult Found) {
    if (Found.Failed() || Found.Value() < 1) return -19;
    recordNo_ = Found.Value();
    loaded_ = false;
    return 0;
  }
  // A key after the range's end.
  bool AfterEnd(const uint8_t* Key) {
    uint8_t distinct = 0;
    return !end_.empty() && relation_.CompareKeys(end_.data(), Key, distinct, relation_.GetIndex(index_)->Description());
  }
  int16_t IndexFirst() {
    const TNvxRelationLock lock(relation_, TNvxRelationLock::TKind::Read);
    if (relation_.GetRecordCount() == 0 || !relation_.EnsureIndexOpen(index_)) return -19;
    TNvxIndexFile& index = *relation_.GetIndex(index_);
    std::vector<uint8_t> key(size_t(index.KeyLength()), 0);
    int16_t found = 0;
    if (!start_.empty()) {
      key = start_;
      found = index.FindNearest(key.data());
    } else {
      found = index.First(key.data());
    }
    // The key found can already be past the end: if a range from 20 to 30 lands on key 40, it
    // holds no record.
    if (found != 0 || AfterEnd(key.data())) return -19;
    key_ = key;
    return Moved(TNvxNumberResult::Value(ThvMemory::ReadInteger(key_.data(), 0)));
  }

  FileRelation& relation_;
  TNvxRltnIdx slot_;
  TNvxCoreSolver*& solver_;
  // -1 is before the first record, 0 the new record of an insert or no record, and 1 up to the
  // record count a real one.
  int32_t recordNo_ = -1;
  uint8_t path_ = kNvxPhysicalPath;
  uint8_t index_ = 255;
  std::vector<uint8_t> key_, start_, end_;
  std::vector<uint8_t> read_, edit_;
  bool loaded_ = false;
  bool editing_ = false;
  int32_t editRecordNo_ = -1;
  int32_t savedRecordNo_ = -1;
  std::vector<TState> saved_;
};

// Slots in ascending order with an accessor each; the first is the primary
// one unless another is set.
class SlotContext final : public INvxSolverContext {
public:
  void Add(TNvxRltnIdx Slot, INvxSolverAccessor* Accessor) {
    // Inserting before the first greater slot keeps the order that SlotPosition and PrimarySlot
    // rely on: 2 added to 1 and 4 goes between them.
    const auto at = std::find_if(entries_.begin(), entries_.end(), [Slot](const TEntry& E) { return E.Slot > Slot; });
    entries_.insert(at, {Slot, Accessor});
  }
  void SetPrimarySlot(TNvxRltnIdx Slot) { primary_ = Slot; }
  TNvxRltnIdx PrimarySlot() override { return primary_ != 0 ? primary_ : entries_.empty() ? 0 : entries_[0].Slot; }
  INvxSolverAccessor* AccessorBySlot(TNvxRltnIdx Slot) override {
    for (const auto& entry : entries_)
      if (entry.Slot == Slot) return entry.Accessor;
    return nullptr;
  }
  // Positions count from 1, and 0 means the slot is not in the context: with slots 2 and 5, slot 5
  // is at 2.
  uint16_t SlotPosition(TNvxRltnIdx Slot) override {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].Slot == Slot) return static_cast<uint16_t>(i + 1);
    return 0;
  }
  TNvxRltnSet SlotSet() override {
    TNvxRltnSet set;
    for (const auto& entry : entries_) RltnSetInclude(set, entry.Slot);
    return set;
  }

private:
  struct TEntry {
    TNvxRltnIdx Slot;
    INvxSolverAccessor* Accessor;
  };
  std::vector<TEntry> entries_;
  TNvxRltnIdx primary_ = 0;
};

// The session of the small database: its tables by slot, an accessor each,
// and a default context of every slot.
class TableSession final : public INvxSolverSession {
public:
  explicit TableSession(TNvxServices& Services) : services_(Services) {}

  // The session owns the accessors but not the tables, which must live as long as they are used.
  // Add each slot once: the context keeps a plain pointer to the accessor, and a second one for
  // the slot would replace the object behind it.
  void AddTable(TNvxRltnIdx Slot, FileRelation& Table, TNvxCoreSolver*& Solver) {
    tables_[Slot] = &Table;
    accessors_[Slot] = std::make_unique<TableAccessor>(Table, Slot, Solver);
    context_.Add(Slot, accessors_[Slot].get());
  }
  TableAccessor& Accessor(TNvxRltnIdx Slot) { return *accessors_.at(Slot); }
  SlotContext& Context() { return context_; }
  bool Cancel = false;

  TNvxServices& Services() override { return services_; }
  TNvxRelation* RelationBySlot(TNvxRltnIdx Slot) override {
    const auto found = tables_.find(Slot);
    return found != tables_.end() ? found->second : nullptr;
  }
  INvxSolverAccessor* DefaultAccessor(TNvxRltnIdx Slot) override {
    const auto found = accessors_.find(Slot);
    return found != accessors_.end() ? found->second.get() : nullptr;
  }
  INvxSolverContext& DefaultContext() override { return context_; }
  INvxSolverContext* ContextOf(TNvxDbContext*) override { return nullptr; }
  bool CancelFlag() override { return Cancel; }
  void SetHaltFlag(uint8_t Flag) override { Halt = Flag; }
  uint8_t Halt = 0xFF;

private:
  TNvxServices& services_;
  std::map<TNvxRltnIdx, FileRelation*> tables_;
  std::map<TNvxRltnIdx, std::unique_ptr<TableAccessor>> accessors_;
  SlotContext context_;
};

// The evaluator's passes by their short names.
inline constexpr uint8_t kRun = TNvxCoreSolver::kModeRun;
inline constexpr uint8_t kCheck = TNvxCoreSolver::kModeCheck;

// The compilers' database with the real evaluator as the session's evaluator.
class EvaluatorTest : public CompilerTest {
protected:
  EvaluatorTest() {
    auto real = std::make_unique<TNvxCoreSolver>(kCompileSession);
    // The plain pointer is taken before the move, since the services own the solver afterwards.
    evaluator = real.get();
    evaluator->AttachSession(&session);
    services->SetSolver(std::move(real));
    solver = nullptr; // the compilers' stand-in is gone
    store->SetOwner(evaluator);
  }

  // The small database in the session's slots (the tables of CompilerTest).
  void MakeTables(int16_t Level = 5) {
    MakeDatabase(Level);
    for (auto& [slot, table] : tables) session.AddTable(slot, *table, evaluator);
  }
  FileRelation& Table(TNvxRltnIdx Slot) { return dynamic_cast<FileRelation&>(*session.RelationBySlot(Slot)); }

  // Appends a record of the values given by column number: its number.
  int32_t AddRecord(TNvxRltnIdx Slot, const std::map<int16_t, TNvxVariant>& Values) {
    FileRelation& table = Table(Slot);
    std::vector<uint8_t> record = table.NewRecord();
    EXPECT_TRUE(table.InitNewRecord(record.data()).Ok());
    for (const auto& [column, value] : Values)
      EXPECT_TRUE(table.SetFieldFromVariant(record.data(), column, value).Ok()) << "column " << column;
    return table.Append(record);
  }

  // Compiles with the free-form compiler in Slot; the test fails unless it compiles.
  std::string Compiled(std::u16string_view Text, TNvxRltnIdx Slot = kKunden) { return FreeForm(Text, Slot); }

  struct TResult {
    int16_t Error = 0;
    TNvxVariant Value;
  };
  // Runs compiled code in a pass with actions allowed.
  TResult Run(std::string Code, uint8_t Mode = TNvxCoreSolver::kModeRun) {
    TResult result;
    uint16_t level = 0;
    int32_t position = 1;
    // Actions are allowed for this one run and forbidden again afterwards, so evaluations made in
    // other ways do not inherit the permission.
    evaluator->SetActionsAllowed(true);
    result.Error = evaluator->Execute(0, Code, level, result.Value, Mode, position);
    evaluator->SetActionsAllowed(false);
    return result;
  }
  TResult Eval(std::u16string_view Text, uint8_t Mode = TNvxCoreSolver::kModeRun, TNvxRltnIdx Slot = kKunden) {
    return Run(Compiled(Text, Slot), Mode);
  }
  // A condition's flag in a truth mode, with its error.
  bool Holds(std::string& Code, uint8_t TruthMode, int16_t* Error = nullptr, uint16_t* Levels = nullptr) {
    uint16_t levels = 0;
    int16_t error = 0;
    const bool flag = evaluator->EvaluateCondition(0, Code, levels, error, TruthMode);
    if (Error != nullptr) *Error = error;
    if (Levels != nullptr) *Levels = levels;
    return flag;
  }

  TableSession session{*services};
  TNvxCoreSolver* evaluator = nullptr;
};

} // namespace nvxtest
