// The cursor's moves and counts. A missing record is NoRecord; MoveFirst and
// MoveLast report any other failure as ReadFailed.

#include <utility>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxIndexFile.h"

namespace {

bool IsMissingRecord(TNvxResult Result) { return Result.ErrorNumber() == NvxErr::RecordNotFound; }

// Shared by MoveFirst and MoveLast, so that an empty path and a failed read stay distinct for the
// caller.
TNvxCursorResult EndMove(TNvxResult Moved) {
  if (Moved.Ok()) return TNvxCursorResult::Positioned;
  return IsMissingRecord(Moved) ? TNvxCursorResult::NoRecord : TNvxCursorResult::ReadFailed;
}

} // namespace

bool TNvxCursor::ReadsAhead() {
  // The flag is taken and cleared in a step of its own, ahead of the path test. Reading ahead thus
  // needs a read since the last of these moves, and a move on another path uses the flag up as
  // well.
  const bool read = std::exchange(readSinceMove_, false);
  return read && accessor_->PathKind() == kNvxIndexPath;
}

TNvxCursorResult TNvxCursor::MoveFirst() {
  (void)Refresh(true);
  // ReadsAhead comes after the refresh, because it judges the access path that the refresh may
  // have changed.
  return EndMove(ReadsAhead() ? accessor_->First(TNvxReadAhead::Record) : accessor_->First());
}

TNvxCursorResult TNvxCursor::MoveLast() {
  (void)Refresh(true);
  const TNvxResult moved = ReadsAhead() ? accessor_->Last(TNvxReadAhead::Record) : accessor_->Last();
  // Unlike MoveFirst, this records the error in the session's services, a missing record included.
  if (moved.Failed()) session_.Services().SetError(moved.ErrorNumber(), {});
  return EndMove(moved);
}

TNvxCursorResult TNvxCursor::MoveBy(int32_t Count) {
  // Moves from the current position without a refresh, and reports success as Ok where the end
  // moves report Positioned.
  const TNvxResult moved = ReadsAhead() ? accessor_->MoveBy(Count, TNvxReadAhead::Record) : accessor_->MoveBy(Count);
  if (moved.Ok()) return TNvxCursorResult::Ok;
  return IsMissingRecord(moved) ? TNvxCursorResult::NoRecord : TNvxCursorResult::ReadFailed;
}

TNvxCursorResult TNvxCursor::GotoMark(int32_t Direction, bool FromEnd) {
  // An empty list is answered before the lock is taken. Otherwise the read lock is held for the
  // whole walk, as it may pass many unmarked records.
  if (marks_->Top() == 0) return TNvxCursorResult::NoRecord;
  const TNvxRelationLock lock(Relation(), TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxCursorResult::TableBusy;
  const bool backwards = Direction < 0;
  // FromEnd starts at the end the direction comes from: -1 begins with the last record and goes
  // back. A Direction of 0 counts as forward.
  TNvxResult moved = FromEnd ? (backwards ? accessor_->Last() : accessor_->First())
                             : (backwards ? accessor_->Prior() : accessor_->Next());
  while (moved.Ok() && marks_->IndexOf(accessor_->RecordNo()) < 0)
    moved = backwards ? accessor_->Prior() : accessor_->Next();
  // Here a read error ends as NoRecord too, just like running off the path.
  return moved.Ok() ? TNvxCursorResult::Positioned : TNvxCursorResult::NoRecord;
}

TNvxCursorNumber TNvxCursor::GotoRecordNumber(int32_t N) {
  if (N < 0 || accessor_->GoToRecordOnPath(N).Failed()) return TNvxCursorNumber::Failure(TNvxCursorResult::NoRecord);
  return TNvxCursorNumber::Value(N);
}

TNvxCursorNumber TNvxCursor::GotoPosition(int32_t N) {
  const TNvxNumberResult reached = accessor_->GoToPosition(N);
  if (reached.Ok() && reached.Value() > 0) return TNvxCursorNumber::Value(N);
  return TNvxCursorNumber::Failure(TNvxCursorResult::NoRecord);
}

int32_t TNvxCursor::RecordNo() const noexcept { return accessor_->RecordNo(); }

int32_t TNvxCursor::Position() { return accessor_->GetPosition(); }

TNvxNumberResult TNvxCursor::PathRecordCount() { return accessor_->RecordCount(); }

// Counts the whole table, while PathRecordCount counts what the current path shows.
int32_t TNvxCursor::RecordCount() {
  TNvxRelation& relation = Relation();
  const int32_t count = relation.GetRecordCount();
  // A negative count means the relation does not know it. With an index at hand, the number of
  // keys in the id display index takes its place, or 0 if that index cannot be used.
  if (count >= 0 || relation.LastIndexSlot() <= 0) return count;
  const uint8_t index = relation.IdDisplayIndexSlot();
  if (index == kNvxNoIndexSlot || !relation.EnsureIndexOpen(index)) return 0;
  return relation.GetIndex(index)->GetKeyCount();
}
