// The cursor's condition and full-text filters and the recomputation of its
// view (Requery, Refresh). Every filter lands in a mark list that the
// accessor walks; nothing tests a condition while navigating.

#include <algorithm>
#include <numeric>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxCoder.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxSolver.h"

namespace {

constexpr uint8_t kFullTest = 3;
constexpr uint8_t kIndexPreTest = 2;
constexpr int16_t kFulltextMatches = 1;
constexpr int16_t kKeepMatches = 6;
// The bytes of records a walk reads in one run.
constexpr int32_t kRunBytes = 64 * 1024;
// The records of an index walk decided together in data-file order.
constexpr size_t kStretchRecords = 16 * 1024;

// The evaluator's context, the services' compare flags and the session's
// Cancel flag as a marking found them, put back when it ends; the evaluator
// knows a record walk runs meanwhile (it finds each slot's accessor once).
class TMarkingScope {
public:
  TMarkingScope(TNvxLocalSession& Session, TNvxSolver& Solver, uint16_t Flags)
      : session_(Session),
        solver_(Solver),
        savedFlags_(std::exchange(Session.Services().CompareFlags, NvxConditionCompareFlags(Flags))),
        savedContext_(Solver.SwapContext(&Session.DefaultContext())) {
    solver_.BeginRecordWalk();
  }
  ~TMarkingScope() {
    solver_.EndRecordWalk();
    solver_.SwapContext(savedContext_);
    session_.Services().CompareFlags = savedFlags_;
    session_.Cancel = false;
  }
  TMarkingScope(const TMarkingScope&) = delete;
  TMarkingScope& operator=(const TMarkingScope&) = delete;

private:
  TNvxLocalSession& session_;
  TNvxSolver& solver_;
  TNvxCollateFlags savedFlags_;
  TNvxDbContext* savedContext_;
};

// The session's accessor of the slot walks the records of a marking; its
// position, path and range come back afterwards, and so does its marked list
// when it walked the cursor's.
class TWalkerScope {
public:
  TWalkerScope(TNvxAccessor& Walker, TNvxAccessor* Lender) : walker_(Walker), lender_(Lender) {
    walker_.PushState();
    if (lender_ != nullptr)
      own_ = walker_.SwapMarks(lender_->SwapMarks(std::make_unique<TNvxBookmarkList>(TNvxCursor::kMarksCapacity)));
  }
  ~TWalkerScope() {
    if (lender_ != nullptr) lender_->SetMarks(walker_.SwapMarks(std::move(own_)));
    walker_.PopState();
  }
  TWalkerScope(const TWalkerScope&) = delete;
  TWalkerScope& operator=(const TWalkerScope&) = delete;

private:
  TNvxAccessor& walker_;
  TNvxAccessor* lender_;
  std::unique_ptr<TNvxBookmarkList> own_;
};

void ApplyAction(uint16_t Action, bool WasFilled, int32_t Record, TNvxBookmarkList& List) {
  switch (Action) {
  case TNvxCursor::kMarkAdd:
    if (!WasFilled || List.IndexOf(Record) < 0) List.Add(Record);
    break;
  case TNvxCursor::kMarkToggle: List.Toggle(Record); break;
  case TNvxCursor::kMarkRemove: List.Remove(Record); break;
  default: break;
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Refresh and Requery

void TNvxCursor::CheckForChanges() {
  TNvxRltnSet slots = ownSlots_;
  RltnSetAdd(slots, watchedSlots_);
  for (int32_t slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    if (!RltnSetContains(slots, slot)) continue;
    if (TNvxRelation* relation = session_.RelationBySlot(static_cast<TNvxRltnIdx>(slot)); relation != nullptr)
      (void)relation->CheckForChanges();
  }
}

int16_t TNvxCursor::Refresh(bool CheckOthers) {
  if (CheckOthers) CheckForChanges();
  accessor_->Invalidate();
  if (!dirty_) return 0;
  (void)Requery();
  return 1;
}

TNvxCursorNumber TNvxCursor::ReapplyFulltext() {
  TNvxRelation& relation = Relation();
  TNvxFulltextResult found(fulltextIndex_, relation.GetRecordCount(), fulltextText_);
  if (relation.FulltextSearch(fulltextIndex_, fulltextText_, kFulltextMatches, found).Failed())
    return TNvxCursorNumber::Failure(TNvxCursorResult::Unspecified);
  found.ApplyToBookmarks(*marks_, kKeepMatches);
  return TNvxCursorNumber::Value(0);
}

TNvxCursorNumber TNvxCursor::Requery() {
  const auto done = [this](TNvxCursorNumber Result) {
    dirty_ = false;
    return Result;
  };
  if (linkMaster_ >= 1) {
    // A link that cannot be followed any more is reported, not shown as an empty view.
    const TNvxResult linked = LinkFilter(linkMaster_, masterRecordNo_, orderText_, linkText_);
    return done(linked.Failed() ? TNvxCursorNumber::Failure(TNvxCursorResult::Unspecified)
                                : TNvxCursorNumber::Value(0));
  }
  if (FixedRange) return done(TNvxCursorNumber::Value(0));
  TNvxRelation& relation = Relation();
  const bool hadRange = accessor_->HasRange();
  const std::vector<uint8_t> rangeStart(accessor_->RangeStart().begin(), accessor_->RangeStart().end());
  const std::vector<uint8_t> rangeEnd(accessor_->RangeEnd().begin(), accessor_->RangeEnd().end());

  TNvxCursorNumber result = TNvxCursorNumber::Value(0);
  if (!filterCode_.empty()) {
    marks_->Clear();
    result = MarkByCondition(filterCode_, {}, *marks_, false, filterFlags_);
  }
  if (result.Ok() && !fulltextText_.empty()) result = ReapplyFulltext();
  if (!orderText_.empty() && result.Ok()) {
    if (relation.SortBookmarks(orderText_, accessor_->Marks()).Failed() ||
        relation.SortBookmarks(orderText_, *marks_).Failed())
      result = TNvxCursorNumber::Failure(TNvxCursorResult::Unspecified);
  }

  if (marksFilter_) {
    (void)accessor_->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
  } else if (orderText_.empty()) {
    // An index order chosen by name (SetIndexByName) stays; only the marked path gives way.
    if (accessor_->PathKind() != kNvxIndexPath) (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
  } else {
    const int16_t index = relation.FindIndexForFields(orderText_, true);
    if (index >= 0 && accessor_->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(index)).Ok()) {
      if (hadRange && rangeStart.size() == static_cast<size_t>(accessor_->KeySize()) &&
          rangeEnd.size() == rangeStart.size())
        accessor_->SetKeyRange(rangeStart.data(), rangeEnd.data());
    } else {
      (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
    }
  }
  ReturnToPath(false);
  return done(result);
}

// ---------------------------------------------------------------------------
// Condition filters

TNvxResult TNvxCursor::CompileCondition(std::string& Code, std::u16string_view Text, const TNvxRltnSet& Slots) {
  Code.clear();
  TNvxCoder* coder = session_.Coder();
  TNvxSolver* solver = session_.Solver();
  if (coder == nullptr || solver == nullptr) return TNvxResult::Error(NvxErr::IncompleteExpression);
  int32_t position = 1;
  TNvxRltnSet used{};
  const int16_t compiled = coder->Compile(0, slot_, position, Text, used, Code, Slots);
  if (compiled < 0) {
    Code.clear();
    return TNvxResult::FromRaw(compiled);
  }
  const int16_t tested = solver->TestCondition(0, Code, 0);
  if (tested < 0) {
    Code.clear();
    return TNvxResult::FromRaw(tested);
  }
  return TNvxResult::Success();
}

TNvxCursorResult TNvxCursor::SetFilterText(std::u16string_view Text, uint16_t Flags) {
  std::string code;
  if (CompileCondition(code, Text, ownSlots_).Failed()) {
    filterCode_.clear();
    return TNvxCursorResult::InvalidCondition;
  }
  filterCode_ = std::move(code);
  filterFlags_ = Flags;
  marks_->Clear();
  const TNvxCursorNumber marked =
      MarkByCondition(filterCode_, {}, *marks_, accessor_->PathKind() == kNvxMarkedPath, Flags);
  return marked.Failed() ? marked.Code() : TNvxCursorResult::Ok;
}

TNvxCursorNumber TNvxCursor::MarkByConditionText(std::u16string_view Text, const TNvxCursorProgress& Progress,
                                                 uint16_t Flags) {
  TNvxRltnSet open{};
  session_.GetOpenSlots(open);
  std::string code;
  if (CompileCondition(code, Text, open).Failed()) return TNvxCursorNumber::Failure(TNvxCursorResult::InvalidCondition);
  return MarkByCondition(code, Progress, *marks_, accessor_->PathKind() == kNvxMarkedPath, Flags);
}

TNvxCursorNumber TNvxCursor::MarkByCondition(std::string& Code, const TNvxCursorProgress& Progress,
                                             TNvxBookmarkList& List, bool OverMarkedPath, uint16_t Flags) {
  hvPrecondition(&List != &accessor_->Marks(), "a marking does not write into the list it walks");
  TNvxSolver* solver = session_.Solver();
  TNvxAccessor* walker = session_.DefaultAccessor(slot_);
  if (solver == nullptr || walker == nullptr) return TNvxCursorNumber::Failure(TNvxCursorResult::Unspecified);
  const uint16_t action = Flags & 0x0F;
  const bool wasFilled = List.Top() > 0;
  int16_t error = 0;
  int32_t matches = 0;
  bool stopped = false;
  {
    const TMarkingScope marking(session_, *solver, Flags);
    const TWalkerScope walking(*walker, OverMarkedPath ? accessor_.get() : nullptr);
    uint8_t mode = kFullTest;
    if (OverMarkedPath) {
      (void)walker->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
    } else {
      (void)walker->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
      walker->ClearRange();
      walker->ChooseIndexForCondition(Code);
      // The cheaper pre-test pays only on the index path the choice took.
      if (walker->PathKind() == kNvxIndexPath) mode = kIndexPreTest;
    }
    TNvxRelation& relation = Relation();
    const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
    if (!lock.Held()) return TNvxCursorNumber::Failure(TNvxCursorResult::TableLocked);
    const TNvxWalkLockLoan loan(*walker, lock);
    // A ranged index path is counted by stepping through it: only a progress
    // report pays for that; the stop checks go by the table's count.
    const int32_t total = Progress ? walker->RecordCount().Value() : relation.GetRecordCount();
    const int32_t step = NvxProgressStep(total);
    int32_t examined = 0;
    int32_t untilReport = step; // records left before the next progress report and stop check
    // After the first record (whose run gives the condition its markers),
    // the records are decided on their images where the evaluator allows.
    std::unique_ptr<TNvxRecordTest> recordTest;
    bool recordTestAsked = false;
    // One record, false when the walk ends with it: settle takes the test's
    // decision (-1: left to the evaluator) and applies it; examine asks the
    // test first. Image is the record's image read in a run or in place, or
    // nullptr for the walker's buffer.
    const auto settle = [&](int32_t Decided, const uint8_t* Image, int32_t RecordNo) {
      uint16_t levels = 0;
      bool satisfied = true;
      if (Decided >= 0) {
        satisfied = Decided == 1;
      } else {
        // The evaluator reads the walker's record.
        if (Image != nullptr) (void)walker->GoToRecord(RecordNo);
        if (mode == kIndexPreTest) satisfied = solver->EvaluateCondition(0, Code, levels, error, kIndexPreTest);
        if (satisfied && error == 0) satisfied = solver->EvaluateCondition(0, Code, levels, error, kFullTest);
      }
      if (error != 0) return false;
      if (!recordTestAsked) {
        recordTestAsked = true;
        // The test reads the images of the walker, so the evaluator's accessor of the slot must be it.
        if (solver->AccessorOfSlot(slot_) == walker) recordTest = solver->MakeRecordTest(Code, slot_);
      }
      if (satisfied) {
        ++matches;
        if (action == kMarkGoTo || action == kMarkGoToToo) {
          (void)accessor_->GoToRecord(RecordNo);
          return false;
        }
        ApplyAction(action, wasFilled, RecordNo, List);
      }
      ++examined;
      if (--untilReport == 0) {
        untilReport = step;
        if (Progress && Progress(examined, total) != 0) session_.Cancel = true;
        if (session_.UserAborted()) {
          stopped = true;
          return false;
        }
      }
      return true;
    };
    const auto examine = [&](const uint8_t* Image, int32_t RecordNo) {
      const int32_t decided =
          recordTest != nullptr ? recordTest->Decide(Image != nullptr ? Image : walker->RecordBuffer()) : -1;
      return settle(decided, Image, RecordNo);
    };
    // Runs of records in physical order, read together, while the test
    // decides them; false when the walk ends, true when it must step on
    // from the walker's record (a run the relation does not read).
    std::vector<uint8_t> run;
    std::vector<int8_t> runDecisions;
    const auto examineRuns = [&] {
      const int32_t size = walker->RecordSize();
      const int32_t perRun = std::max(1, kRunBytes / std::max(size, 1));
      run.resize(static_cast<size_t>(perRun) * static_cast<size_t>(size));
      runDecisions.resize(static_cast<size_t>(perRun));
      for (int32_t next = walker->RecordNo() + 1;;) {
        const int32_t read = relation.ReadRecordRunHeld(next, perRun, run.data(), lock);
        if (read <= 0) {
          if (next > walker->RecordCount().Value()) {
            error = NvxErr::RecordNotFound;
            return false;
          }
          (void)walker->GoToRecord(next - 1);
          return true;
        }
        // The test decides the whole run first: settling a record never changes the test's decisions.
        recordTest->DecideRun(run.data(), read, size, runDecisions.data());
        for (int32_t i = 0; i < read; ++i) {
          const int8_t decided = runDecisions[static_cast<size_t>(i)];
          // What settle does with a decided record that is not the last before
          // a report and that, if it matches, a plain add takes in.
          if (decided >= 0 && untilReport > 1 && (decided == 0 || (action == kMarkAdd && !wasFilled))) {
            if (decided == 1) {
              ++matches;
              List.Add(next + i);
            }
            ++examined;
            --untilReport;
            continue;
          }
          const uint8_t* image = run.data() + static_cast<size_t>(i) * static_cast<size_t>(size);
          if (!settle(decided, image, next + i)) return false;
        }
        next += read;
      }
    };
    // Runs fit a walk over all records in physical order with no edit or insert pending in the walker.
    const auto runsFit = [&] {
      return recordTest != nullptr && walker->PathKind() == kNvxPhysicalPath && !walker->HasRange() &&
             walker->EditRecordNo() < 0;
    };
    // The walker's record as stored, in place, for the test to decide; nullptr
    // where the walker's own buffer must serve (no test, an edit pending).
    const auto storedImage = [&]() -> const uint8_t* {
      if (recordTest == nullptr || walker->EditRecordNo() >= 0) return nullptr;
      return relation.RecordImageHeld(walker->RecordNo(), lock);
    };
    // An index walk reaches the records all over the data file: a stretch of
    // its records is decided on their images in data-file order (each page
    // read once), then taken in index order. A record the test leaves open is
    // decided by the evaluator on the walker, put there and back. Not for a
    // go-to action, which ends at its first match.
    const auto stretchesFit = [&] {
      return recordTest != nullptr && walker->PathKind() == kNvxIndexPath && walker->EditRecordNo() < 0 &&
             action != kMarkGoTo && action != kMarkGoToToo;
    };
    std::vector<int32_t> stretch, inFileOrder;
    std::vector<int8_t> decisions;
    const auto examineStretches = [&] {
      int32_t stepError = 0;
      while (stepError == 0) {
        stretch.clear();
        while (stretch.size() < kStretchRecords) {
          stepError = walker->Next().ErrorNumber();
          if (stepError != 0) break;
          stretch.push_back(walker->RecordNo());
        }
        inFileOrder.resize(stretch.size());
        std::iota(inFileOrder.begin(), inFileOrder.end(), 0);
        std::sort(inFileOrder.begin(), inFileOrder.end(), [&](int32_t A, int32_t B) {
          return stretch[static_cast<size_t>(A)] < stretch[static_cast<size_t>(B)];
        });
        decisions.assign(stretch.size(), -1);
        for (const int32_t at : inFileOrder) {
          const uint8_t* image = relation.RecordImageHeld(stretch[static_cast<size_t>(at)], lock);
          if (image != nullptr) decisions[static_cast<size_t>(at)] = static_cast<int8_t>(recordTest->Decide(image));
        }
        for (size_t at = 0; at < stretch.size(); ++at) {
          const int32_t recordNo = stretch[at];
          if (decisions[at] >= 0) {
            if (!settle(decisions[at], nullptr, recordNo)) return;
            continue;
          }
          walker->PushState();
          (void)walker->GoToRecord(recordNo);
          const bool goOn = examine(nullptr, recordNo);
          walker->PopState();
          if (!goOn) return;
        }
      }
      error = stepError;
    };
    bool first = true;
    error = walker->First().ErrorNumber();
    while (error == 0) {
      if (!examine(storedImage(), walker->RecordNo())) break;
      // The first record's run made the test, if any.
      if (std::exchange(first, false)) {
        if (runsFit() && !examineRuns()) break;
        if (stretchesFit()) {
          examineStretches();
          break;
        }
      }
      error = walker->Next().ErrorNumber();
    }
    if (action == kMarkToggle || action == kMarkRemove) List.Pack();
  }
  // A stopped walk is no failure: the records found so far are counted and
  // marked; the stop stays recorded for the caller.
  if (stopped) {
    session_.Services().SetError(NvxErr::OperationAborted, {});
    return TNvxCursorNumber::Value(matches);
  }
  if (error != 0 && error != NvxErr::RecordNotFound) return TNvxCursorNumber::Failure(TNvxCursorResult::Unspecified);
  return TNvxCursorNumber::Value(matches);
}

// ---------------------------------------------------------------------------
// Full-text filter

TNvxResult TNvxCursor::SetFulltextFilter(std::string_view IndexName, std::u16string_view Text, int16_t Mode) {
  TNvxRelation& relation = Relation();
  // Under the table's read lock, whose grant takes in what other sessions
  // changed: the result has room for the records they added, and no writer
  // comes between the count and the search.
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  TNvxFulltextResult found(IndexName, relation.GetRecordCount(), Text);
  const TNvxResult searched = relation.FulltextSearch(IndexName, Text, kFulltextMatches, found);
  // A failed search changes nothing: applied, it would empty the view.
  if (searched.Failed()) return searched;
  found.ApplyToBookmarks(FilterList(), Mode);
  fulltextText_ = Text;
  fulltextIndex_ = IndexName;
  return searched;
}
