// The cursor's bulk operations: each runs under one lock of the relation it
// changes, reports progress every hundredth of its records and stops on any
// answer but 0, on the session's Cancel flag or on the host's abort hook;
// a stopped operation records 114.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxCoder.h"
#include "storage/NvxSolver.h"

namespace {

constexpr uint8_t kCheckOnly = 1;

// A write lock taken without waiting, released when the scope ends.
class TTriedWriteLock {
public:
  explicit TTriedWriteLock(TNvxRelation& Relation) : relation_(Relation), result_(Relation.TryWriteLock()) {}
  ~TTriedWriteLock() {
    if (result_.Ok()) (void)relation_.WriteUnlock();
  }
  TTriedWriteLock(const TTriedWriteLock&) = delete;
  TTriedWriteLock& operator=(const TTriedWriteLock&) = delete;
  TNvxResult Result() const noexcept { return result_; }

private:
  TNvxRelation& relation_;
  TNvxResult result_;
};

// Reports progress every Step-th position and says whether the work must stop.
class TProgressGate {
public:
  TProgressGate(TNvxLocalSession& Session, const TNvxCursorProgress& Progress, int32_t Total)
      : session_(Session), progress_(Progress), total_(Total), step_(NvxProgressStep(Total)) {}
  bool Stop(int32_t Position) {
    if (Position % step_ != 0) return false;
    if (progress_ && progress_(Position, total_) != 0) session_.Cancel = true;
    return session_.UserAborted();
  }
  // Whether Stop(Position) hands control to the progress routine.
  bool Calls(int32_t Position) const { return progress_ && Position % step_ == 0; }

private:
  TNvxLocalSession& session_;
  const TNvxCursorProgress& progress_;
  int32_t total_;
  int32_t step_;
};

// The evaluator's context while an update runs: one that holds the cursor's
// accessor; the previous one and a clear Cancel flag come back afterwards.
class TUpdateScope {
public:
  TUpdateScope(TNvxLocalSession& Session, TNvxSolver& Solver, TNvxAccessor& Accessor)
      : session_(Session), solver_(Solver), context_(Session, 0) {
    context_.AddBorrowedAccessor(Accessor);
    previous_ = solver_.SwapContext(&context_);
    session_.Cancel = false;
  }
  ~TUpdateScope() {
    solver_.SwapContext(previous_);
    context_.Detach();
    session_.Cancel = false;
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;
  TNvxDbContext& Context() noexcept { return context_; }

private:
  TNvxLocalSession& session_;
  TNvxSolver& solver_;
  TNvxDbContext context_;
  TNvxDbContext* previous_ = nullptr;
};

// The marking's flags that compare as the session does now.
uint16_t MarkingFlagsOf(TNvxCollateFlags Compare) noexcept {
  uint16_t flags = TNvxCursor::kMarkAdd;
  if (!NvxHasAny(Compare, TNvxCollateFlags::CaseSensitive)) flags |= TNvxCursor::kIgnoreCase;
  if (NvxHasAny(Compare, TNvxCollateFlags::Prefix)) flags |= TNvxCursor::kPrefixMatch;
  return flags;
}

// The numbers of the records that satisfy Condition (over the cursor's
// marked records only with OverMarkedPath), ascending and each once, found
// as a marking finds them (through an index that serves the condition, on
// the records' images): 0 or the error that ended the search (114: stopped).
int16_t SelectRecords(TNvxCursor& Cursor, std::string& Condition, bool OverMarkedPath, std::vector<int32_t>& Records) {
  TNvxServices& services = Cursor.Session().Services();
  TNvxBookmarkList found(TNvxCursor::kMarksCapacity);
  services.ClearError();
  const TNvxCursorNumber marked =
      Cursor.MarkByCondition(Condition, {}, found, OverMarkedPath, MarkingFlagsOf(services.CompareFlags));
  // A stopped marking counts what it found and records its stop.
  if (services.ErrorCode() == -NvxErr::OperationAborted) return NvxErr::OperationAborted;
  if (marked.Failed())
    return services.ErrorCode() != 0 ? static_cast<int16_t>(std::abs(services.ErrorCode())) : NvxErr::UnknownError;
  Records.resize(static_cast<size_t>(found.LiveCount()));
  Records.resize(static_cast<size_t>(found.CopyLiveTo(Records)));
  std::sort(Records.begin(), Records.end());
  Records.erase(std::unique(Records.begin(), Records.end()), Records.end());
  return 0;
}

// Edits RecordNo through Accessor with the assignments of Assignment: 0 or the error.
int16_t EditRecord(TNvxAccessor& Accessor, TNvxSolver& Solver, int32_t RecordNo, std::string& Assignment) {
  int16_t error = Accessor.GoToRecord(RecordNo).ErrorNumber();
  if (error == 0) error = Accessor.Edit().ErrorNumber();
  if (error != 0) return error;
  Solver.AssignFields(Assignment, false, error, false);
  if (error != 0) {
    Accessor.Cancel();
    return error;
  }
  return Accessor.Post().ErrorNumber();
}

} // namespace

// ---------------------------------------------------------------------------
// DeleteMarked

TNvxResult TNvxCursor::DeleteMarked(const TNvxCursorProgress& Progress) {
  TNvxRelation& relation = Relation();
  TNvxServices& services = session_.Services();
  // A relation that cannot count its records (a negative count) has no
  // record numbers to delete by: the cursor's -19, as a walk that finds none.
  if (relation.GetRecordCount() < 0) return TNvxResult::Error(NvxErr::RecordNotFound);
  const TTriedWriteLock lock(relation);
  if (lock.Result().Failed()) return lock.Result();
  session_.Cancel = false;
  marks_->DropRepeats(relation.GetRecordCount());
  // The highest record first: the record that moves into a gap is then the
  // last one, never a marked one still to go, so the numbers taken here stay
  // valid; and the files are met in order, not all over.
  std::vector<int32_t> records(static_cast<size_t>(marks_->LiveCount()));
  records.resize(static_cast<size_t>(marks_->CopyLiveTo(records)));
  std::sort(records.begin(), records.end(), std::greater<>());
  const auto total = static_cast<int32_t>(records.size());
  TProgressGate gate(session_, Progress, total);
  if (Progress) (void)Progress(0, total);
  TNvxResult result = TNvxResult::Success();
  int32_t examined = 0;
  bool stopped = false;
  // One run: the relation may make the index changes of all its deletions at its end.
  struct TDeleteRun {
    TNvxRelation& Relation;
    bool Open = true;
    explicit TDeleteRun(TNvxRelation& R) : Relation(R) { Relation.BeginDeleteRun(); }
    void Resume() { Relation.ResumeDeleteRun(); }
    ~TDeleteRun() {
      if (Open) (void)Relation.EndDeleteRun();
    }
    TNvxResult End() {
      Open = false;
      return Relation.EndDeleteRun();
    }
  } run(relation);
  for (const int32_t record : records) {
    // A rule that deleted a marked record took its mark with it (the move
    // into its place renumbered no mark: the last record is none still to go).
    if (marks_->IndexOf(record) < 0) continue;
    if (gate.Stop(++examined)) {
      stopped = true;
      break;
    }
    // The progress routine may have opened or changed a child table.
    if (gate.Calls(examined)) run.Resume();
    // The relation reads the record itself.
    if ((result = relation.DeleteRecord(nullptr, record)).Failed()) break;
  }
  if (const TNvxResult ended = run.End(); ended.Failed() && result.Ok()) result = ended;
  session_.Cancel = false;
  if (stopped) return services.Fail(NvxErr::OperationAborted, {});
  return result;
}

// ---------------------------------------------------------------------------
// UpdateWhere

TNvxCursorNumber TNvxCursor::UpdateWhere(std::u16string_view ConditionText, std::u16string_view AssignmentText,
                                         const TNvxCursorProgress& Progress) {
  TNvxCoder* coder = session_.Coder();
  TNvxSolver* solver = session_.Solver();
  if (coder == nullptr || solver == nullptr) return TNvxCursorNumber::Failure(TNvxCursorResult::CannotExecute);
  TNvxServices& services = session_.Services();
  TUpdateScope scope(session_, *solver, *accessor_);

  std::string condition;
  std::string assignment;
  TNvxRltnSet conditionSlots{};
  TNvxRltnSet assignmentSlots{};
  // The condition runs once in check mode, as a filter's does, so that a text
  // that compiles but cannot run is refused before any record changes.
  if (coder->CompileInSession(0, slot_, ConditionText, conditionSlots, condition) < 0 ||
      solver->TestCondition(0, condition, 0) < 0)
    return TNvxCursorNumber::Failure(TNvxCursorResult::InvalidCondition);
  if (coder->CompileInSession(0, slot_, AssignmentText, assignmentSlots, assignment) < 0)
    return TNvxCursorNumber::Failure(TNvxCursorResult::InvalidExpression);
  int16_t checked = 0;
  if (assignmentSlots == RltnSetOf(slot_)) solver->ModifyRecord(assignment, kCheckOnly, checked, &scope.Context());
  if (assignmentSlots != RltnSetOf(slot_) || checked != 0) {
    services.SetError(NvxErr::SyntaxError,
                      NvxWideToAnsi(std::u16string(ConditionText) + u"->" + std::u16string(AssignmentText)));
    return TNvxCursorNumber::Failure(TNvxCursorResult::InvalidExpression);
  }

  TNvxRelation& relation = Relation();
  int16_t error = 0;
  int32_t count = 0;
  bool stopped = false;
  {
    const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Write);
    if (!lock.Held()) return TNvxCursorNumber::Failure(TNvxCursorResult::TableBusy);
    const int32_t savedRecord = accessor_->RecordNo();
    const uint8_t savedKind = accessor_->PathKind();
    const uint8_t savedIndex = accessor_->IndexNo();
    // The records are chosen before the first one changes, so that an
    // assignment to a column the choice went by meets no record twice.
    std::vector<int32_t> records;
    error = SelectRecords(*this, condition, savedKind == kNvxMarkedPath, records);
    if (error == 0) {
      if (savedKind != kNvxMarkedPath) (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
      TProgressGate gate(session_, Progress, static_cast<int32_t>(records.size()));
      for (size_t i = 0; i < records.size() && error == 0; ++i) {
        if ((stopped = gate.Stop(static_cast<int32_t>(i)))) break;
        error = EditRecord(*accessor_, *solver, records[i], assignment);
        if (error == 0) ++count;
      }
    }
    (void)relation.Flush(false);
    (void)accessor_->SetAccessPath(savedKind, savedIndex);
    (void)accessor_->GoToRecord(savedRecord);
    dirty_ = true;
  }
  if (error == 0 && !stopped) return TNvxCursorNumber::Value(count);
  services.SetError(stopped ? NvxErr::OperationAborted : error, {});
  return TNvxCursorNumber::Failure(TNvxCursorResult::CannotExecute);
}

// ---------------------------------------------------------------------------
// AppendFrom

namespace {

// Copies one column as a tagged value (NULL kept); a value of another kind is
// converted by the evaluator first.
TNvxResult CopyValue(TNvxAccessor& Target, int16_t TargetColumn, TNvxAccessor& Source, int16_t SourceColumn,
                     TNvxSolver* Solver) {
  const TNvxResult copied = Target.CopyColumnFrom(TargetColumn, Source, SourceColumn);
  if (copied.ErrorNumber() != NvxErr::TypeMismatch || Solver == nullptr) return copied;
  TNvxVariant value;
  if (const TNvxResult read = Source.GetColumnValue(SourceColumn, value); read.Failed()) return read;
  const uint16_t kind = NvxColumnValueKind(Target.Relation().GetColumnType(TargetColumn));
  if (const int16_t converted = Solver->ConvertValue(value, value, true, kind); converted < 0)
    return TNvxResult::FromRaw(converted);
  return Target.SetColumnValue(TargetColumn, value);
}

} // namespace

TNvxNumberResult TNvxCursor::AppendFrom(TNvxAccessor& Target, const TNvxCursorProgress& Progress, int16_t Mode,
                                        const TNvxAppendColumnMap& ColumnMap) {
  TNvxServices& services = session_.Services();
  TNvxSolver* solver = session_.Solver();
  session_.Cancel = false;
  const int32_t total = RecordCount();
  if (Progress) (void)Progress(0, total);
  TNvxRelation& target = Target.Relation();
  TNvxRelation& source = Relation();
  // Rows appended to the relation being read are not read again.
  const int32_t rowLimit = &target == &source ? PathRecordCount().Value() : INT32_MAX;
  TNvxResult error = TNvxResult::Success();
  int32_t count = 0;
  bool stopped = false;
  {
    const TNvxRelationLock write(target, TNvxRelationLock::TKind::Write);
    if (!write.Held()) return TNvxNumberResult::From(write.Result());
    const TNvxRelationLock read(source, TNvxRelationLock::TKind::Read);
    if (!read.Held()) return TNvxNumberResult::From(read.Result());
    TProgressGate gate(session_, Progress, total);
    int32_t rows = 0;
    for (TNvxCursorResult moved = MoveFirst(); !NvxCursorFailed(moved) && rows < rowLimit; moved = MoveNext()) {
      ++rows;
      if (Mode == kNvxAppendByColumns) {
        if ((error = Target.BeginInsert()).Failed()) break;
        for (size_t i = 0; i < ColumnMap.size() && error.Ok(); ++i) {
          const auto column = static_cast<int16_t>(i + 1);
          if (ColumnMap[i] <= 0 || target.GetColumnType(column) == ctRecordId) continue;
          error = CopyValue(Target, column, *accessor_, ColumnMap[i], solver);
        }
        if (error.Ok())
          error = NvxComputeRecordColumns(Target.SessionHandle(), Target.Slot(), Target.RecordBuffer(),
                                          kNvxCalcOnPost | kNvxCalcOnWrite);
        if (error.Ok()) error = Target.Post();
        if (error.Failed()) {
          if (Target.State() == kNvxInsert) Target.Cancel();
          break;
        }
        ++count;
      }
      if (gate.Stop(rows)) {
        stopped = true;
        break;
      }
    }
    (void)target.Flush(true);
  }
  session_.Cancel = false;
  if (stopped) return TNvxNumberResult::From(services.Fail(NvxErr::OperationAborted, {}));
  if (error.Failed()) {
    // The failing step recorded its error; the evaluator's text adds what it knows.
    if (services.ErrorCode() != error.Raw())
      services.SetError(error.ErrorNumber(), solver != nullptr ? NvxWideToAnsi(solver->ErrorText) : std::string());
    return TNvxNumberResult::From(error);
  }
  if (Progress) (void)Progress(100, 100);
  return TNvxNumberResult::Value(count);
}
