// The cursor's bulk operations: each runs under one lock of the relation it
// changes, reports progress every hundredth of its records and stops on any
// answer but 0, on the session's Cancel flag or on the host's abort hook;
// a stopped operation records 114.

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxCoder.h"
#include "storage/NvxSolver.h"

namespace {

constexpr uint8_t kUpdateFullTest = 3;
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
  const int32_t total = marks_->Top();
  TProgressGate gate(session_, Progress, total);
  if (Progress) (void)Progress(0, total);
  std::vector<uint8_t> buffer(static_cast<size_t>(relation.GetRecordSize()));
  TNvxResult result = TNvxResult::Success();
  int32_t examined = 0;
  bool stopped = false;
  // Each deletion moves the last record into the gap, and the move renumbers
  // that record's entry in Marks, so the walk meets only valid numbers.
  for (int32_t i = 0; i < marks_->Top() && result.Ok(); ++i) {
    const int32_t record = marks_->Items(i);
    if (record <= 0) continue;
    if (gate.Stop(++examined)) {
      stopped = true;
      break;
    }
    result = relation.ReadRecord(record, buffer.data());
    if (result.Ok()) result = relation.DeleteRecord(buffer.data(), record);
  }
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
  {
    const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Write);
    if (!lock.Held()) return TNvxCursorNumber::Failure(TNvxCursorResult::TableBusy);
    const int32_t savedRecord = accessor_->RecordNo();
    const uint8_t savedKind = accessor_->PathKind();
    const uint8_t savedIndex = accessor_->IndexNo();
    if (savedKind != kNvxMarkedPath) (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
    const int32_t total = accessor_->RecordCount().Value();
    TProgressGate gate(session_, Progress, total);
    error = accessor_->First().ErrorNumber();
    for (int32_t i = 0; error == 0; ++i) {
      if (gate.Stop(i)) break;
      uint16_t levels = 0;
      const bool satisfied = solver->EvaluateCondition(0, condition, levels, error, kUpdateFullTest);
      if (error != 0) break;
      if (satisfied) {
        if ((error = accessor_->Edit().ErrorNumber()) != 0) break;
        solver->AssignFields(assignment, false, error, false);
        if (error != 0) {
          accessor_->Cancel();
          break;
        }
        if ((error = accessor_->Post().ErrorNumber()) != 0) break;
        ++count;
      }
      error = accessor_->Next().ErrorNumber();
    }
    (void)relation.Flush(false);
    (void)accessor_->SetAccessPath(savedKind, savedIndex);
    (void)accessor_->GoToRecord(savedRecord);
    dirty_ = true;
  }
  if (error == NvxErr::RecordNotFound) return TNvxCursorNumber::Value(count);
  services.SetError(error != 0 ? error : NvxErr::OperationAborted, {});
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
